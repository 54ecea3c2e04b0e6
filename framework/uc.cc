/*
 * Models a microcontroller core: it holds the memories, hardware elements, time counters,
 * interrupt levels, breakpoints and errors, and moves PC through fetched code. The constructor
 * builds the lists, init then makes the variables, memories, breakpoint collections and hardware
 * in that order, and reset returns the run state to its start. An instruction is fetched through
 * fetch_or_break, charged by tick_opcode and run by a handler from a table; a handler that
 * declines has PC put back to instPC. Errors and breakpoint hits are collected in lists and
 * reported later by finish_reports. The tick plan and the list of ticking elements are caches
 * keyed by the shared counter step_setting_changes.
 */
#include "framework/uc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/decoders.h"
#include "framework/errors.h"
#include "framework/memory.h"
#include "framework/sim.h"
#include "framework/vars.h"

// ------------------------------------------------------------------ cl_itab

int cl_itab::invalid_op(t_mem) { return resINV_INST; }

// Gives each opcode default handlers that decline it. The cl_itab ones return the member result,
// which the cl_uc constructor sets to resNOT_DONE, so a code without a real handler makes
// run_from_member_table put PC back.
#define UC_DEFINE_OP(n)                                                                         \
  int cl_itab::exec_op_##n(t_mem) { return result; }                                          \
  int cl_itab::exec_op1_##n(t_mem) { return result; }                                         \
  int cl_itab::exec_op2_##n(t_mem) { return result; }                                         \
  int cl_uc::exec_op_##n(t_mem) { return resNOT_DONE; }
UC_HEX256(UC_DEFINE_OP)
#undef UC_DEFINE_OP

// ---------------------------------------------------------------- cl_ticker

cl_ticker::cl_ticker(int adir, int atype, const char *aname)
  : type(atype), time(0), ticks(0), dir(adir), run(true), user(false)
{
  set_name(aname);
}

// --------------------------------------------------------- time measurers

cl_time_measurer::cl_time_measurer(cl_uc *auc, const char *unit) : target(0), uc(auc)
{
  set_name(unit);
}

uint32_t cl_time_clk::now() { return uc ? uc->tick_count() : 0; }

// The sum is returned in 32 bits, so it wraps modulo 2^32; without a controller the measurers in
// this group read 0.
uint32_t cl_time_vclk::now() { return uc ? uc->fetches + uc->reads + uc->writes : 0; }

uint32_t cl_time_fclk::now() { return uc ? uc->fetches : 0; }

uint32_t cl_time_rclk::now() { return uc ? uc->reads : 0; }

uint32_t cl_time_wclk::now() { return uc ? uc->writes : 0; }

// ------------------------------------------------------------- cl_exec_hist

cl_exec_hist::cl_exec_hist(cl_uc *auc) : uc(auc), hist(new entry[slots]())
{
  set_name("exec_hist");
}

cl_exec_hist::~cl_exec_hist() { delete[] hist; }

int cl_exec_hist::used() { return used_now(); }

// The entries beyond count are given up: the newest count stay.
void cl_exec_hist::keep(int count)
{
  if (count < 0)
    count = 0;
  // Old entries are given up by moving the dropped mark, not by clearing slots. With 10 entries
  // added and a count of 3, dropped becomes 7 and the last three remain.
  if (used_now() > count)
    dropped = added - uint64_t(count);
  if (used_now() == 0)
    newest = no_entry;
}

uint64_t cl_exec_hist::instructions()
{
  // An entry stands for one or more executions at its address, so the repeat counts are added up
  // instead of counting entries.
  uint64_t sum = 0;
  for (int i = 0, n = used(); i < n; i++)
    sum += nr_at(i);
  return sum;
}

void cl_exec_hist::print(cl_console_base *con, bool forward, int count)
{
  if (!con || used() == 0)
    return;
  print_entries(con, forward, count);
}

void cl_exec_hist::print_entries(cl_console_base *con, bool forward, int count)
{
  if (count > capacity())
    count = capacity();
  if (count < 1 || !con)
    return;
  int n = used();
  // Going forward, the listing starts so that it ends with the last entry: with 10 entries and a
  // count of 3 it starts at index 7. A count larger than the history starts at 0.
  int first = forward ? (count < n ? n - count : 0) : n - 1;
  int step = forward ? 1 : -1;
  for (int i = first, k = 0; i >= 0 && i < n; i += step, k++) {
    if (k)
      con->set_color("answer");
    t_addr a = addr_at(i);
    int printed = uc ? uc->print_disassembly(a, con, false)
                     : con->color_printf("dump_address", "0x%06x", unsigned(a));
    // The repeat count begins at the next multiple of 8 columns. A width of 21 gets 3 spaces and a
    // width of 24 gets 8, so at least one space separates the two texts.
    if (nr_at(i) > 1) {
      int pad = 8 - printed % 8;
      con->printf("%*s", pad, "");
      con->printf("(%d times)", int(nr_at(i)));
    }
    con->printf("\n");
  }
}

// ----------------------------------------------------------- option refs

cl_xtal_option::cl_xtal_option(cl_uc *auc) : cl_optref(auc), uc(auc) {}

// A frequency of 0 means the core's default, as at initialisation.
void cl_xtal_option::option_changed()
{
  if (!uc)
    return;
  // The zero case is replaced before the division below, since the period is the reciprocal of the
  // frequency.
  double v = get_double();
  if (v == 0)
    v = uc->default_xtal();
  // Frequency and period must change together: time_to_clocks multiplies by xtal, while
  // tick_rounds multiplies by xtal_period.
  uc->xtal = v;
  uc->xtal_period = 1 / v;
}

cl_stop_selfjump_option::cl_stop_selfjump_option(cl_uc *auc) : cl_optref(auc), uc(auc)
{
  create(auc, opt_bool, "selfjump_stop", "Stop when jump branches to itself");
}

void cl_stop_selfjump_option::option_changed()
{
  if (uc)
    uc->stop_selfjump = get_bool();
}

// ---------------------------------------------------- cl_error_unknown_code

cl_error_unknown_code::cl_error_unknown_code(cl_uc *auc) : uc(auc)
{
  // The class matters for the run too: report_errors stops the simulation for an error that has
  // none.
  classification = find_error_class("unknown_code");
}

void cl_error_unknown_code::print(cl_commander_base *commander)
{
  if (!commander)
    return;
  commander->printf("%s: unknown instruction code at ", get_type_name());
  // The ROM's own formats give address and code their proper widths; without a ROM only the
  // address can be shown. The address is the one record_error copied from instPC while an
  // instruction was executing.
  cl_address_space *r = uc ? uc->rom() : nullptr;
  if (r) {
    commander->printf(r->get_addr_format(), instruction_address);
    commander->printf(" (");
    commander->printf(r->get_data_format(), r->get(instruction_address));
    commander->printf(")");
  } else
    commander->printf("0x%06x", instruction_address);
  commander->printf("\n");
}

// -------------------------------------------------------------------- cl_uc

namespace {

cl_option *app_option(const char *aname)
{
  cl_options *o = application_options();
  return o ? o->get_option(aname) : nullptr;
}

bool app_bool_option(const char *aname)
{
  // A missing option, or no option list at all, counts as false.
  bool v = false;
  if (cl_option *o = app_option(aname))
    o->get_bool(&v);
  return v;
}

void debug_print(cl_commander_base *c, const char *format, ...) __attribute__((format(printf, 2, 3)));

void debug_print(cl_commander_base *c, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  c->debug_vprintf(format, ap);
  va_end(ap);
}

}  // namespace

cl_uc::cl_uc(cl_sim *asim)
  : xtal(0), xtal_period(0), type(nullptr), state(stGO), xtal_option(nullptr),
    selfjump_option(nullptr), PC(0), instPC(0), PC_mask(0xFFFF), executing(false),
    jump_mark(false), inst_ticks(0), inst_exec(0), fetches(0), reads(0), writes(0),
    stop_selfjump(false), last_brk_nr(0), fbrk(nullptr), ebrk(nullptr), displays(nullptr),
    sim(asim), stop_timer(nullptr), cpu(nullptr), rom_space(nullptr), variables(nullptr),
    vars(nullptr), irq_pending(false), break_request(false), sp_max(0), reg_dummy(0),
    trace_file(nullptr)
{
  // The default cl_itab handlers return this value, so it must mean that the instruction was not
  // handled.
  result = resNOT_DONE;
  int i = 0;
// The table is filled in three blocks of 256: exec_op handlers first, then exec_op1, then
// exec_op2. The exec_op1 handler of code 0x12 thus sits at 256 + 18 = 274, and
// run_from_member_table uses the first block only.
#define UC_FILL(n) member_table[i++] = &cl_itab::exec_op_##n;
  UC_HEX256(UC_FILL)
#undef UC_FILL
#define UC_FILL(n) member_table[i++] = &cl_itab::exec_op1_##n;
  UC_HEX256(UC_FILL)
#undef UC_FILL
#define UC_FILL(n) member_table[i++] = &cl_itab::exec_op2_##n;
  UC_HEX256(UC_FILL)
#undef UC_FILL
  PC_cell.decode_ptr(&reg_dummy);
  // Until init registers it on PC, this cell stands on the dummy word, so it has valid storage
  // from the start.
  PC_cell.set_flag(NDC, true);

  memchips = new cl_memory_list(this, "memchips");
  address_spaces = new cl_memory_list(this, "address_spaces");
  hws = new cl_hws();
  // Lists whose contents affect a step are given the shared change counter, so that a change to
  // them can outdate the cached tick plan and ticking list.
  hws->watch = &step_setting_changes;
  xtal_option = new cl_xtal_option(this);
  selfjump_option = new cl_stop_selfjump_option(this);

  counters = new cl_list(2, 2, "counters");
  counters->watch = &step_setting_changes;
  ticks = new cl_ticker(+1, 0, "time");
  isr_ticks = new cl_ticker(+1, 1, "isr");
  idle_ticks = new cl_ticker(+1, 2, "idle");
  halt_ticks = new cl_ticker(+1, 3, "halt");
  // Slot 0 of the counters stays empty, so the built-in tickers land at indexes 1 to 4 in this
  // order.
  add_ticker(ticks, "time");
  add_ticker(isr_ticks, "isr");
  add_ticker(idle_ticks, "idle");
  add_ticker(halt_ticks, "halt");

  it_levels = new cl_list(2, 2, "it levels");
  it_levels->watch = &step_setting_changes;
  // The bottom entry with level -1 stands for the main program. reset leaves it in place, and
  // select_interrupt relies on it when it reads the first level without a null check.
  it_levels->add(new it_level(-1, 0, 0, nullptr));
  it_sources = new cl_irqs(2, 2);
  it_sources->watch = &step_setting_changes;
  st_ops = new cl_list(2, 2, "stack operations");
  errors = new cl_list(2, 2, "errors in uc");
  errors->watch = &step_setting_changes;
  events = new cl_list(2, 2, "events in uc");
  events->watch = &step_setting_changes;
  reg_cells = new cl_list(8, 8, "register cells");
  hist = new cl_exec_hist(this);

  // This space and its chip are not entered in address_spaces or memchips, so lookups by name do
  // not find them and the destructor deletes them separately.
  hw8msg = new cl_address_space("hw8msg", 0, 1024, 8);
  hw8msg->init();
  hw8msg_chip = new_memory_chip("hw8msg_chip", 1024, 8, 0);
  cl_address_decoder *d = new cl_address_decoder(hw8msg, hw8msg_chip, 0, 1023, 0);
  hw8msg->get_decoders()->add(d);
  d->activate(nullptr);
  // A key the counter does not have now: the first step makes both.
  plan.setting_changes = ticking.setting_changes = step_setting_changes.load(std::memory_order_relaxed) - 1;
}

cl_uc::~cl_uc()
{
  // This needs the register cells and PC_cell still in place, so it comes before any of the lists
  // is torn down.
  drop_register_cell_operators();
  hws->free_all();
  delete hws;
  counters->free_all();
  delete counters;
  delete stop_timer;
  if (fbrk) {
    fbrk->free_all();
    delete fbrk;
  }
  if (ebrk) {
    ebrk->free_all();
    delete ebrk;
  }
  if (displays) {
    displays->free_all();
    delete displays;
  }
  it_levels->free_all();
  delete it_levels;
  it_sources->free_all();
  delete it_sources;
  st_ops->free_all();
  delete st_ops;
  errors->free_all();
  delete errors;
  // The events are breakpoints, which fbrk and ebrk own and have freed above. Emptying the list
  // first keeps its deletion away from those pointers.
  events->count = 0;
  delete events;
  delete xtal_option;
  delete selfjump_option;
  // Spaces go before chips because their decoders point into the chips.
  address_spaces->free_all();
  delete address_spaces;
  memchips->free_all();
  delete memchips;
  delete hw8msg;
  delete hw8msg_chip;
  if (vars) {
    vars->free_all();
    delete vars;
  }
  delete hist;
  delete reg_cells;
  if (trace_file)
    fclose(trace_file);
}

void cl_uc::drop_register_cell_operators()
{
  // The list only refers to the cells and does not own them, so the entries are forgotten here,
  // not freed. PC_cell is handled by itself as well, since it enters the list only once init has
  // registered it.
  for (int i = 0; i < reg_cells->count; i++)
    drop_cell_operators(static_cast<cl_memory_cell *>(reg_cells->at(i)));
  reg_cells->count = 0;
  drop_cell_operators(&PC_cell);
}

void cl_uc::make_command_set(cl_cmdset *set)
{
  if (set && current_application)
    current_application->make_uc_command_set(this, set);
}

int cl_uc::init()
{
  set_name("controller");
  // The option may be absent or 0; both lead to the core's default frequency, so the period is
  // computed from a real value.
  xtal_option->rebind("xtal");
  double x = xtal_option->get_option() ? xtal_option->get_double() : 0;
  xtal = x != 0 ? x : default_xtal();
  xtal_period = 1 / xtal;
  // The self-jump stop starts switched off, and the option is set to match so that the two do not
  // disagree.
  stop_selfjump = false;
  if (cl_option *o = selfjump_option->get_option())
    o->set_bool(false);
  // The list must exist before the cells below are registered, because register_cell_var makes no
  // named variable without it.
  if (!vars)
    vars = new cl_var_list();
  make_variables();
  if (current_application) {
    register_cell_var(&current_application->period_cell, &current_application->period, "cperiod",
                      "Cycles between input checks");
    register_cell_var(&current_application->cyc_cell, &current_application->cyc, "ccyc",
                      "Nr of cycles executed during simulation");
  }
  register_cell_var(&PC_cell, &PC, "PC", "Program counter");
  // The breakpoint collections below are built on rom(), so the memories have to come first, with
  // the space named "rom" as the fallback for rom_space.
  make_memories();
  if (!rom_space)
    rom_space = address_space("rom");
  ebrk = new brk_coll(2, 2, rom());
  fbrk = new brk_coll(2, 2, rom());
  displays = new cl_display_list();
  last_brk_nr = 0;
  set_stop_timer(nullptr);
  // The CPU element is made before the other hardware, and the command set after both, so that it
  // is built for a controller whose elements are in place.
  make_cpu_hw();
  create_hw_elements();
  cl_commander_base *c = current_application ? current_application->commander : nullptr;
  make_command_set(c ? c->cmdset : nullptr);
  irq_pending = false;
  break_request = false;
  return 0;
}

void cl_uc::reset()
{
  irq_pending = false;
  PC = instPC = 0;
  state = stGO;
  // A built-in ticker may have been deleted, which leaves its pointer null. Tickers other than
  // these four keep their counts over a reset.
  for (cl_ticker *t : { ticks, isr_ticks, idle_ticks, halt_ticks })
    if (t) {
      t->ticks = 0;
      t->time = 0;
    }
  inst_exec = fetches = reads = writes = 0;
  // Active interrupt levels are taken off from the front until the bottom entry with its negative
  // level is reached, which stays.
  while (it_levels->count > 0) {
    it_level *il = static_cast<it_level *>(it_levels->at(0));
    if (!il || il->level < 0)
      break;
    it_levels->remove_at(0);
    delete il;
  }
  sp_max = 0;
  st_ops->free_all();
  for (int i = 0; i < hws->count; i++)
    hws->hw_at(i)->reset();
}

// ---------------------------------------------------------------- variables

void cl_uc::register_cell_var(cl_memory_cell *cell, void *storage, const char *aname,
                              const char *help)
{
  if (!cell)
    return;
  // The cell is put on the dummy word first, so a register registered without storage still has
  // somewhere to read and write.
  cell->decode_ptr(&reg_dummy);
  cell->set_flag(NDC, true);
  if (storage)
    cell->decode_ptr(storage);
  // Registering a cell again does not list it twice, though a name given each time still adds a
  // variable.
  if (!reg_cells->find_index(cell, nullptr))
    reg_cells->add(cell);
  if (aname && *aname && vars) {
    cl_cvar *v = new cl_cvar(aname, cell, help);
    vars->add(v);
    v->init();
    v->set_type('p');
  }
}

cl_cvar *cl_uc::make_cell_var(cl_memory_cell *cell, const char *aname, const char *help, int kind)
{
  // Without a variable list nothing is made, so the caller gets null and must allow for it.
  if (!vars)
    return nullptr;
  cl_cvar *v = new cl_cvar(aname, cell, help);
  vars->add(v);
  v->init();
  v->set_type(kind);
  return v;
}

cl_var *cl_uc::make_memory_var(cl_memory *mem, t_addr addr, const char *aname, const char *help,
                               int kind)
{
  if (!vars)
    return nullptr;
  cl_var *v = new cl_var(aname, mem, addr, help, -1, -1);
  vars->add(v);
  v->init();
  v->set_type(kind);
  return v;
}

void cl_uc::make_variables()
{
  // The option var_size overrides the default of 256 cells. A size below 1 leaves variables null
  // and makes neither space nor chip.
  int size = 256;
  if (cl_option *o = app_option("var_size"))
    o->get_int(&size);
  if (size < 1)
    return;
  variables = new cl_address_space("variables", 0, t_addr(size), 32);
  variables->init();
  address_spaces->add_memory(variables);
  // All ones as the chip's initial value is the negative one: a random fill.
  cl_memory_chip *chip = new_memory_chip("variable_storage", t_addr(size), 32, int(0xFFFFFFFFu));
  memchips->add_memory(chip);
  cl_address_decoder *d = new cl_address_decoder(variables, chip, 0, t_addr(size - 1), 0);
  variables->get_decoders()->add(d);
  d->activate(nullptr);
  // The chip's random fill is overwritten, so the variables start at 0.
  for (t_addr a = 0; a < t_addr(size); a++)
    variables->set(a, 0);
}

// ----------------------------------------------------------------- memories

t_mem cl_uc::read_mem(const char *space_name, t_addr addr)
{
  // In these four accessors an unknown space name is not an error: reads give 0 and writes are
  // dropped.
  cl_address_space *s = address_space(space_name);
  return s ? s->read(addr) : 0;
}

t_mem cl_uc::get_mem(const char *space_name, t_addr addr)
{
  cl_address_space *s = address_space(space_name);
  return s ? s->get(addr) : 0;
}

void cl_uc::write_mem(const char *space_name, t_addr addr, t_mem val)
{
  if (cl_address_space *s = address_space(space_name))
    s->write(addr, val);
}

void cl_uc::set_mem(const char *space_name, t_addr addr, t_mem val)
{
  if (cl_address_space *s = address_space(space_name))
    s->set(addr, val);
}

cl_address_space *cl_uc::address_space(const char *aname)
{
  // Names are compared without regard to case, and the first space that matches wins. A null or
  // empty name finds nothing.
  if (!aname || !*aname)
    return nullptr;
  for (int i = 0; i < address_spaces->count; i++) {
    cl_memory *m = static_cast<cl_memory *>(address_spaces->at(i));
    if (m && m->name_is_nocase(aname))
      return static_cast<cl_address_space *>(m);
  }
  return nullptr;
}

cl_address_space *cl_uc::address_space_of(cl_memory_cell *cell) { return locate_cell(cell, nullptr); }

cl_address_space *cl_uc::locate_cell(cl_memory_cell *cell, t_addr *addr)
{
  // The address is handed out only when a space owns the cell; on failure *addr keeps its old
  // value.
  for (int i = 0; i < address_spaces->count; i++) {
    cl_address_space *s = static_cast<cl_address_space *>(address_spaces->at(i));
    t_addr a;
    if (s && s->is_own_cell(cell, &a)) {
      if (addr)
        *addr = a;
      return s;
    }
  }
  return nullptr;
}

cl_memory *cl_uc::find_memory(const char *aname)
{
  // An address space hides a chip of the same name, since spaces are searched first.
  if (cl_address_space *s = address_space(aname))
    return s;
  if (!aname || !*aname)
    return nullptr;
  for (int i = 0; i < memchips->count; i++) {
    cl_memory *m = static_cast<cl_memory *>(memchips->at(i));
    if (m && m->name_is_nocase(aname))
      return m;
  }
  return nullptr;
}

void cl_uc::remove_chip(cl_memory_chip *chip)
{
  // A chip that is not in memchips is neither unmapped nor deleted. For a listed one, the decoders
  // go first, in every space, so that none is left pointing to the chip when it is deleted at the
  // end.
  int index;
  if (!chip || !memchips->find_index(chip, &index))
    return;
  for (int i = 0; i < address_spaces->count; i++) {
    cl_address_space *s = static_cast<cl_address_space *>(address_spaces->at(i));
    cl_decoder_list *dl = s->get_decoders();
    // Undecoding the whole range of a decoder removes it: look again from
    // the start each time.
    for (bool again = true; again;) {
      again = false;
      for (int k = 0; k < dl->count; k++) {
        cl_address_decoder *d = dl->decoder_at(k);
        if (d && d->memchip == chip && !d->is_banker()) {
          s->undecode_area(nullptr, d->as_begin, d->as_end, nullptr);
          again = true;
          break;
        }
      }
    }
    // Bank-switching decoders that use the chip are removed whole, even if they use other chips
    // too. Going from the end keeps the indexes still to be visited valid while entries are taken
    // out.
    for (int k = dl->count - 1; k >= 0; k--) {
      cl_address_decoder *d = dl->decoder_at(k);
      if (d && d->is_banker() && d->uses_chip(chip)) {
        dl->remove_at(k);
        delete d;
      }
    }
  }
  memchips->remove_at(index);
  delete chip;
}

// ------------------------------------------------------- hardware elements

void cl_uc::add_hw(cl_hw *hw)
{
  if (hw)
    hws->add(hw);
}

void cl_uc::init_and_add_hw(cl_hw *hw)
{
  if (!hw)
    return;
  // Initialisation comes first, so the element is ready before loops over hws can reach it.
  hw->init();
  add_hw(hw);
}

int cl_uc::hw_count() { return hws->count; }

cl_hw *cl_uc::hw_at(int i) { return i >= hws->count ? nullptr : hws->hw_at(i); }

cl_hw *cl_uc::find_hw_by_id(int aid, int *pos)
{
  // pos is both start and result: the search begins at *pos and leaves the index of the match
  // there. To find the next one, call again with *pos + 1; a failed search leaves it unchanged.
  for (int i = pos ? *pos : 0; i >= 0 && i < hws->count; i++)
    if (hws->hw_at(i)->id == aid) {
      if (pos)
        *pos = i;
      return hws->hw_at(i);
    }
  return nullptr;
}

void cl_uc::refresh_hw_displays()
{
  for (int i = 0; hws && i < hws->count; i++)
    hws->hw_at(i)->refresh_display();
}

cl_hw *cl_uc::find_hw_by_name(const char *aname, int *pos)
{
  if (!aname)
    return nullptr;
  // The CPU element is kept outside hws, so it is answered here whatever pos says, and pos is not
  // changed.
  if (strcmp(aname, "cpu") == 0)
    return cpu;
  size_t n = strlen(aname);
  // Only the first n characters are compared, so a prefix is enough: "tim" finds an element named
  // "timer0".
  for (int i = pos ? *pos : 0; i >= 0 && i < hws->count; i++)
    if (strncmp(hws->hw_at(i)->get_hw_name(), aname, n) == 0) {
      if (pos)
        *pos = i;
      return hws->hw_at(i);
    }
  return nullptr;
}

cl_hw *cl_uc::find_hw(int aid, int anumber, int *pos)
{
  int p = pos ? *pos : 0;
  while (cl_hw *h = find_hw_by_id(aid, &p)) {
    if (h->number == anumber) {
      if (pos)
        *pos = p;
      return h;
    }
    // Stepping past the element with the wrong number is what ends the loop; otherwise the same
    // one would be found again.
    p++;
  }
  return nullptr;
}

cl_hw *cl_uc::find_named_hw(const char *aname, int anumber, int *pos)
{
  // "cpu" needs its own answer here. find_hw_by_name returns the CPU element for any start index,
  // so the loop below would never end if its number did not match.
  if (aname && strcmp(aname, "cpu") == 0)
    return cpu && cpu->number == anumber ? cpu : nullptr;
  int p = pos ? *pos : 0;
  while (cl_hw *h = find_hw_by_name(aname, &p)) {
    if (h->number == anumber) {
      if (pos)
        *pos = p;
      return h;
    }
    p++;
  }
  return nullptr;
}

int cl_uc::highest_hw_number()
{
  // With no hardware, or only negative numbers below this, the result is -1.
  int n = -1;
  for (int i = 0; i < hws->count; i++)
    if (hws->hw_at(i)->number > n)
      n = hws->hw_at(i)->number;
  return n;
}

cl_hw *cl_uc::new_hw_element(const char *kind)
{
  // The simulator's own application is asked first and the current one is the fallback. Null tells
  // the caller that no element of this kind was made.
  cl_app_base *a = sim && sim->app ? sim->app : current_application;
  return a && a->hw_maker ? a->hw_maker(this, kind) : nullptr;
}

void cl_uc::create_hw_elements()
{
  cl_hw *h = new_hw_element("simif");
  init_and_add_hw(h ? h : new cl_simif_standin(this));
  h = new_hw_element("vcd");
  init_and_add_hw(h ? h : new cl_vcd_standin(this, 0, 0, "vcd"));
}

// ------------------------------------------------------------ time, tickers

void cl_uc::tick_elements(int cycles)
{
  // Cycles are the outer loop so that elements advance side by side: two cycles with elements A
  // and B run as A, B, A, B. This matters where one element reacts to another.
  for (int c = 0; c < cycles; c++)
    for (int i = 0; i < hws->count; i++) {
      cl_hw *h = hws->hw_at(i);
      if (h->on)
        h->tick(1);
    }
}

void cl_uc::find_ticking_elements()
{
  // Elements whose tick does nothing are left out of the list, so stepping can skip them. The
  // counter value stored at the end tells later steps whether the list still fits.
  ticking.elements.clear();
  for (int i = 0; i < hws->count; i++)
    if (!hws->hw_at(i)->tick_is_empty())
      ticking.elements.push_back(hws->hw_at(i));
  ticking.setting_changes = step_setting_changes.load(std::memory_order_relaxed);
}

// One counter serves all controllers, so a change in one of them also makes the others rebuild
// their caches.
std::atomic<uint32_t> step_setting_changes{ 0 };

void cl_uc::make_tick_plan()
{
  plan.tickers.clear();
  // The index is the ticker's type: 0 counts always, 1 in an interrupt, 2 while idle and 3 in
  // power-down. Added tickers follow the same rule as the built-in ones of their type.
  const bool applies[4] = { true, in_interrupt(), state == stIDLE, state == stPD };
  for (int kind = 0; kind < 4; kind++) {
    if (!applies[kind])
      continue;
    for (int i = 0; i < counters->count; i++) {
      cl_ticker *tk = static_cast<cl_ticker *>(counters->item_array()[i]);
      if (tk && tk->run && tk->type == kind)
        plan.tickers.push_back(tk);
    }
  }
  // A lone upward ticker is noted separately, which is the usual case of a main program with just
  // the built-in "time" ticker. With two tickers, or a downward one, this is null.
  plan.single_up = plan.tickers.size() == 1 && plan.tickers[0]->dir >= 0 ? plan.tickers[0] : nullptr;
  plan.setting_changes = step_setting_changes.load(std::memory_order_relaxed);
}

void cl_uc::tick_rounds(const int *cycles, int n, uint64_t rounds)
{
  if (n <= 0 || rounds == 0)
    return;
  // The plan must fit the present state before the loop below, as that loop no longer checks type
  // or run flag.
  if (!tick_plan_current())
    make_tick_plan();
  // The arrays hold four cycle counts; entries beyond the fourth are not counted.
  constexpr int most = 4;
  n = n < most ? n : most;
  uint32_t t[most];
  double seconds[most];
  for (int i = 0; i < n; i++) {
    // The product is taken in 64 bits, so the time stays right even where the tick count wraps in
    // 32 bits.
    const int64_t clocks = int64_t(cycles[i]) * clocks_per_cycle();
    t[i] = uint32_t(clocks);
    seconds[i] = double(clocks) * xtal_period;
  }
  // The plan holds the tickers that count now, whatever their kind.
  for (cl_ticker *ticker : plan.tickers) {
    // count()'s sums, the time in a register: the ticks wrap modulo 2^32,
    // so their sum may be taken at once; the time is added in order.
    const bool down = ticker->dir < 0;
    // For cycles 1 and 2 at 12 clocks per cycle, one round is 12 + 24 = 36 ticks, and 100 rounds
    // add 3600.
    uint32_t ticks = 0;
    for (int i = 0; i < n; i++)
      ticks += t[i];
    ticks *= uint32_t(rounds);
    ticker->ticks = down ? ticker->ticks - ticks : ticker->ticks + ticks;
    // x - s is x + (-s) in every rounding.
    double step[most];
    for (int i = 0; i < n; i++)
      step[i] = down ? -seconds[i] : seconds[i];
    double time = ticker->time;
    // The count is a template argument, so the inner loop has a fixed length. The time is not
    // multiplied out, because a floating-point product can round differently from the same steps
    // added one by one.
    const auto add = [&]<int count>() {
      for (uint64_t r = 0; r < rounds; r++)
        for (int i = 0; i < count; i++)
          time += step[i];
    };
    // n is between 1 and 4 here, so the default case is exactly four.
    switch (n) {
    case 1: add.template operator()<1>(); break;
    case 2: add.template operator()<2>(); break;
    case 3: add.template operator()<3>(); break;
    default: add.template operator()<most>(); break;
    }
    ticker->time = time;
  }
}

void cl_uc::tick_opcode(t_mem code)
{
  // Without a cycle table an instruction costs one cycle. With one, the low 8 bits of the code
  // select the entry, and an entry of 0 adds no time here.
  const int8_t *tab = cycle_table();
  if (!tab) {
    tick(1);
    return;
  }
  int8_t e = tab[code & 0xFF];
  if (e)
    tick(e);
}

cl_ticker *cl_uc::ticker_at(int index)
{
  if (index < 0 || index >= counters->count)
    return nullptr;
  return static_cast<cl_ticker *>(counters->at(index));
}

cl_ticker *cl_uc::find_ticker(const char *aname)
{
  if (!aname)
    return nullptr;
  for (int i = 0; i < counters->count; i++) {
    cl_ticker *t = static_cast<cl_ticker *>(counters->at(i));
    if (t && t->name_is(aname))
      return t;
  }
  return nullptr;
}

void cl_uc::put_ticker(cl_ticker *ticker, int index)
{
  if (index < 0)
    return;
  // The list is padded with empty slots until the index exists: with 3 slots and index 5 it grows
  // to 6. If it cannot grow, nothing is placed.
  while (counters->count <= index)
    if (counters->add(nullptr) < 0)
      return;
  // The old occupant is only taken out, not deleted; freeing it is up to the caller.
  counters->remove_at(index);
  counters->add_at(index, ticker);
}

int cl_uc::add_ticker(cl_ticker *ticker, const char *)
{
  // Slot 0 is reserved as empty, and the first free slot from 1 on is reused before the list
  // grows. The result is the index of the ticker, or whatever add reports on failure.
  if (counters->count == 0)
    counters->add(nullptr);
  for (int i = 1; i < counters->count; i++)
    if (!counters->at(i)) {
      put_ticker(ticker, i);
      return i;
    }
  return counters->add(ticker);
}

void cl_uc::delete_ticker(int index)
{
  cl_ticker *t = ticker_at(index);
  if (!t)
    return;
  // The slot is emptied, not removed, so the other tickers keep their indexes.
  put_ticker(nullptr, index);
  // A built-in ticker may go too; the controller then stops counting it.
  for (cl_ticker **own : { &ticks, &isr_ticks, &idle_ticks, &halt_ticks })
    if (*own == t)
      *own = nullptr;
  delete t;
}

void cl_uc::delete_ticker_by_name(const char *aname)
{
  cl_ticker *t = find_ticker(aname);
  if (t)
    delete_ticker(counters->index_of(t));
}

// Truncated; times below zero (or not a number) give 0 and times beyond the
// range the largest count, where a plain conversion would be undefined.
uint64_t cl_uc::time_to_clocks(double seconds)
{
  const double clocks = seconds * xtal;
  // Written as a negated comparison because every comparison with a NaN is false, which sends it
  // to 0 as well.
  if (!(clocks > 0))
    return 0;
  // The limit is 2^64 itself, which a double holds exactly, while the largest 64-bit integer is
  // not representable. At 12 MHz, 0.001 seconds stays far below it and gives about 12000 clocks.
  if (clocks >= 18446744073709551616.0)
    return UINT64_MAX;
  return uint64_t(clocks);
}

void cl_uc::set_stop_timer(cl_time_measurer *t)
{
  // The controller owns the timer and frees the previous one here, so t must be a different object
  // or null.
  delete stop_timer;
  stop_timer = t;
}

// -------------------------------------------------------- instruction cycle

bool cl_uc::fetch_break_at_pc()
{
  cl_address_space *r = rom();
  if (!r)
    return false;
  // A break request is good for one check: it is taken and cleared here, and it still stops the
  // run when no breakpoint is hit.
  bool hit = break_request;
  break_request = false;
  // The flag on the cell is tested before the collection is searched, so an unmarked address costs
  // no lookup. The range check must come first.
  if (!r->valid_address(PC) || !r->get_cell_flag(PC, FBRK))
    return hit;
  cl_brk *b = fbrk ? fbrk->get_bp_at(PC, nullptr) : nullptr;
  if (!b || !b->do_hit())
    return hit;
  // A temporary breakpoint goes after its first accepted hit; b must not be used after this.
  if (b->kind == brk_temporary)
    fbrk->del_bp_at(PC);
  return true;
}

bool cl_uc::quiet_run_possible() const
{
  // True only if nothing has to be printed or run along the way: no tracing, no fetch breaks that
  // may count, and no fetch or event breakpoint that carries commands.
  if ((trace_word & 1) || fetch_breaks_may_count())
    return false;
  for (const brk_coll *breakpoints : { fbrk, ebrk })
    if (breakpoints)
      for (int i = 0; i < breakpoints->count; i++)
        if (const cl_brk *b = static_cast<const cl_brk *>(breakpoints->item_array()[i]); b && !b->commands.empty())
          return false;
  return true;
}

t_mem cl_uc::fetch()
{
  cl_address_space *r = rom();
  if (!r)
    return 0;
  t_mem code = r->read(PC);
  // The mask wraps the program counter: with the initial mask 0xFFFF, the fetch at 0xFFFF leaves
  // PC at 0.
  set_pc((PC + 1) & PC_mask);
  fetches++;
  return code;
}

bool cl_uc::fetch_or_break(t_mem *code)
{
  // The break is checked before the fetch, so when this returns true PC still points at the
  // instruction, no fetch is counted and *code is not written.
  if (fetch_break_hit())
    return true;
  t_mem c = fetch();
  if (code)
    *code = c;
  return false;
}

int cl_uc::do_instruction()
{
  record_pc();
  return instruction_step<true>(this);
}

int cl_uc::do_instruction_fast() { return instruction_step<false>(this); }

int cl_uc::run_from_handler_table(const uc_handler *table)
{
  // instPC must hold the address of this instruction before the call, because it is where PC
  // returns when no handler takes the code. The table needs 256 entries, and a null entry means
  // not handled.
  t_mem code = 0;
  if (fetch_or_break(&code))
    return resBREAKPOINT;
  uc_handler h = table && code < 256 ? table[code] : nullptr;
  if (h) {
    tick_opcode(code);
    int r = h(this, code);
    if (r != resNOT_DONE)
      return r;
  }
  // Putting PC back lets the caller try another way to decode the same instruction from its first
  // byte.
  PC = instPC;
  return resNOT_DONE;
}

int cl_uc::run_from_member_table()
{
  t_mem code = 0;
  if (fetch_or_break(&code))
    return resBREAKPOINT;
  // A wider code word has no entry in the first block of the table, so it counts as not handled.
  if (code < 256) {
    tick_opcode(code);
    int r = (this->*member_table[code])(code);
    if (r != resNOT_DONE)
      return r;
  }
  PC = instPC;
  return resNOT_DONE;
}

int cl_uc::finish_reports()
{
  // Errors are reported before breakpoint events, so their messages come first when one
  // instruction causes both.
  if (errors->count)
    report_errors(errors->count);
  return events->count ? check_events() : 0;
}

void cl_uc::trace_pc()
{
  // The file is opened on first use and closed by the destructor. Each line is flushed, so the
  // trace is complete up to the last instruction even if the program ends abruptly.
  if (!trace_file)
    trace_file = fopen("addr.txt", "w");
  if (trace_file) {
    fprintf(trace_file, "%x 0x%06x\n", unsigned(current_application ? current_application->cyc : 0), unsigned(PC));
    fflush(trace_file);
  }
}

// --------------------------------------------------------------- interrupts

int cl_uc::report_unknown_code(t_mem)
{
  // The new error belongs to the errors list from here on, or is deleted at once if the list is
  // full.
  record_error(new cl_error_unknown_code(this));
  return 0;
}

int cl_uc::select_interrupt()
{
  // The flag is worked out afresh. It is set below for a source that is enabled and requesting,
  // even when its priority is too low now, so that the request is still known as pending.
  irq_pending = false;
  int n = it_sources->count;
  if (!n)
    return 0;
  bool ie = interrupts_enabled();
  it_level *top = static_cast<it_level *>(it_levels->at(0));
  // All sources propagate in a pass of their own, so requests have settled before the first one is
  // judged.
  for (int i = 0; i < n; i++)
    it_sources->src_at(i)->propagate();
  for (int i = 0; i < it_sources->count; i++) {
    cl_it_src *src = it_sources->src_at(i);
    // With interrupts disabled only sources of level 0 are held back; those of other levels are
    // still considered.
    if (src->has_chained() || (!ie && src->get_level() == 0))
      continue;
    if (!src->active || !src->enabled() || !src->requested())
      continue;
    irq_pending = true;
    int pr = irq_priority(src->nuof & 0xFF);
    // At the bottom level of -1 the running priority comes from program_level().
    int current = top->level >= 0 ? top->level : program_level();
    // The new priority must be strictly higher: during an interrupt of level 1, a source of
    // priority 1 waits and one of priority 2 gets in. Among those that qualify, the first in the
    // list is taken, not the highest.
    if (!(current < pr))
      continue;
    if (state == stIDLE)
      state = stGO;
    // The request is cleared before it is accepted, so that the same request is not accepted
    // twice.
    src->clear();
    cl_commander_base *c = current_application ? current_application->commander : nullptr;
    if (c)
      debug_print(c, "%g sec (%d clks): Accepting interrupt `%s' PC= 0x%06x\n",
                  ticks ? ticks->time : 0.0, int32_t(tick_count()), display_name_of(src),
                  unsigned(PC));
    return accept_interrupt(new it_level(pr, src->addr, PC, src));
  }
  return 0;
}

int cl_uc::accept_interrupt(it_level *il)
{
  // The newest level goes to the front, where select_interrupt looks for the running one; the list
  // then owns it.
  if (il)
    it_levels->add_first(il);
  return 0;
}

cl_it_src *cl_uc::find_it_src(int code)
{
  for (int i = 0; i < it_sources->count; i++) {
    cl_it_src *s = it_sources->src_at(i);
    // Letters match in either case, and a source without a letter is matched by nuof alone. The
    // first source that fits either way wins.
    if (s->letter && (s->letter == code || tolower(s->letter) == tolower(code)))
      return s;
    if (s->nuof == code)
      return s;
  }
  return nullptr;
}

// -------------------------------------------------------------- breakpoints

cl_fetch_brk *cl_uc::breakpoint_at(t_addr addr)
{
  return fbrk ? static_cast<cl_fetch_brk *>(fbrk->get_bp_at(addr, nullptr)) : nullptr;
}

cl_ev_brk *cl_uc::find_event_brk(t_addr addr, const char *event_id)
{
  for (int i = 0; ebrk && event_id && i < ebrk->count; i++) {
    cl_ev_brk *b = static_cast<cl_ev_brk *>(ebrk->brk_at(i));
    if (b->addr == addr && strcmp(b->id, event_id) == 0)
      return b;
  }
  return nullptr;
}

cl_brk *cl_uc::find_brk_by_number(int nr)
{
  if (cl_brk *b = find_brk_in(fbrk, nr))
    return b;
  return find_brk_in(ebrk, nr);
}

cl_brk *cl_uc::find_brk_in(brk_coll *coll, int nr) { return coll ? coll->get_bp_nr(nr) : nullptr; }

void cl_uc::remove_event_brk(t_addr addr, const char *event_id)
{
  // Every match is removed, not just the first. The search runs backwards so that freeing an entry
  // does not shift those still to be seen.
  for (int i = ebrk && event_id ? ebrk->count - 1 : -1; i >= 0; i--) {
    cl_ev_brk *b = static_cast<cl_ev_brk *>(ebrk->brk_at(i));
    if (b->addr == addr && strcmp(b->id, event_id) == 0) {
      b->inactivate();
      ebrk->free_at(i);
    }
  }
}

bool cl_uc::remove_brk(int nr)
{
  if (cl_brk *b = find_brk_in(fbrk, nr)) {
    int before = fbrk->count;
    fbrk->del_bp_at(b->addr);
    if (fbrk->count == before) {
      // Its cell lost the mark: the delete by address cannot see it.
      b->inactivate();
      fbrk->free_at(fbrk->index_of(b));
    }
    return true;
  }
  if (cl_brk *b = find_brk_in(ebrk, nr)) {
    // The breakpoint is inactivated while it still exists, and only then freed.
    b->inactivate();
    ebrk->free_at(ebrk->index_of(b));
    return true;
  }
  return false;
}

int cl_uc::remove_all_brk()
{
  while (fbrk && fbrk->count) {
    // The count shows whether the delete by address worked. If it did not, the entry is removed
    // directly, so each round takes at least one away and the loop ends.
    int before = fbrk->count;
    fbrk->del_bp_at(fbrk->brk_at(0)->addr);
    if (fbrk->count == before) {
      fbrk->brk_at(0)->inactivate();
      fbrk->free_at(0);
    }
  }
  while (ebrk && ebrk->count) {
    ebrk->brk_at(ebrk->count - 1)->inactivate();
    ebrk->free_at(ebrk->count - 1);
  }
  return 0;
}

int cl_uc::next_brk_number()
{
  // Numbers rise while any breakpoint exists and start again at 1 once all are gone: after number
  // 7 comes 8, but after removing everything comes 1.
  bool any = (fbrk && fbrk->count) || (ebrk && ebrk->count);
  last_brk_nr = last_brk_nr && any ? last_brk_nr + 1 : 1;
  return last_brk_nr;
}

cl_ev_brk *cl_uc::make_event_brk_at(int kind, cl_address_space *space, char op, t_addr addr,
                                    int hit_limit)
{
  return new cl_ev_brk(space, next_brk_number(), addr, kind, hit_limit, op);
}

cl_ev_brk *cl_uc::make_event_brk(int kind, cl_memory_cell *cell, char op, int hit_limit)
{
  cl_ev_brk *b = new cl_ev_brk(nullptr, next_brk_number(), 0, kind, hit_limit, op);
  // This kind is tied to a cell, so it is made without a space and with address 0; the cell must
  // be set afterwards.
  b->cell = cell;
  return b;
}

int cl_uc::check_events()
{
  // The stop lets go of the run's console; the event lines and the
  // breakpoints' commands still go to it.
  cl_commander_base *c = current_application ? current_application->commander : nullptr;
  cl_console_base *run_console = c ? c->output_console() : nullptr;
  if (sim)
    sim->stop(resEVENT);
  cl_console_base *was_actual = c ? c->actual_console : nullptr;
  if (c && run_console)
    c->actual_console = run_console;
  for (int i = 0; i < events->count; i++)
    if (cl_brk *b = static_cast<cl_brk *>(events->at(i)))
      b->breaking();
  // The earlier console is put back only if the run's console is still in place, so a change made
  // by a breakpoint's command is kept.
  if (c && run_console && c->actual_console == run_console)
    c->actual_console = was_actual;
  return 0;
}

// ----------------------------------------------------------- error reports

bool cl_uc::handle_event(cl_event &event)
{
  // The event's id is what makes the cast to the more specific type valid. Other events go on to
  // the children.
  if (event.id == ev_address_space_added) {
    address_space_added(static_cast<cl_event_address_space_added &>(event).as);
    event.set_handled();
    return true;
  }
  return pass_event_to_children(event);
}

void cl_uc::record_error(cl_error *error)
{
  if (!error)
    return;
  // A full list cannot keep it.
  if (errors->add(error) < 0) {
    delete error;
    return;
  }
  // The address is copied now because instPC will have moved on by the time report_errors prints
  // it. Outside an instruction no address is set.
  error->in_instruction = executing;
  if (executing)
    error->instruction_address = instPC;
}

void cl_uc::report_errors(int)
{
  cl_commander_base *c = current_application ? current_application->commander : nullptr;
  // With no commander to print to, only the number of errors goes to stderr, and the list is
  // emptied so it cannot pile up.
  if (!c) {
    fprintf(stderr, "no actual console, %d errors\n", errors->count);
    errors->free_all();
    return;
  }
  bool stop = false;
  for (int i = 0; i < errors->count; i++) {
    cl_error *e = static_cast<cl_error *>(errors->at(i));
    if (!e || !e->is_on())
      continue;
    e->print(c);
    int t = e->get_type();
    // An error without a class, or one of type unclassified or error, stops the run; other types
    // are only printed. Errors that are switched off are dropped without either.
    if (!e->get_class() || t == err_unclassified || t == err_error)
      stop = true;
    if (e->in_instruction) {
      cl_console_base *con = c->actual_console ? c->actual_console : c->output_console();
      if (con) {
        con->printf("Erroneous instruction: ");
        print_disassembly_line(e->instruction_address, con);
      }
    }
  }
  errors->free_all();
  // The stop comes after the loop, so all errors of the step are shown before the run ends.
  if (stop && sim)
    sim->stop(resERROR);
}

// ---------------------------------------------------- disassembly support

char *cl_uc::disassemble_code() { return strdup("uc::disass() unimplemented\n"); }

char *cl_uc::disassemble(t_addr, const char **comment)
{
  if (comment)
    *comment = nullptr;
  return disassemble_code();
}

const dis_row *cl_uc::dis_table()
{
  // A table ends with a row whose mnemonic is null, so this one holds no instructions. Being
  // static, it stays valid after the return.
  static const dis_row empty[1] = { { 0, 0, 0, 0, nullptr, 0, 0 } };
  return empty;
}

namespace {

// The first row matching the raw code at the address, else the end row.
const dis_row *row_of(cl_uc *uc, t_addr addr, bool *matched)
{
  cl_address_space *r = uc->rom();
  // Callers must have checked that there is a ROM. A row fits if the masked code equals its
  // pattern: mask 0x1F with pattern 0x01 fits 0xE1. As the first fit wins, special rows must stand
  // before general ones.
  t_mem code = r->get(addr);
  const dis_row *d = uc->dis_table();
  for (; d->mnemonic; d++)
    if ((code & d->mask) == d->code) {
      *matched = true;
      return d;
    }
  *matched = false;
  return d;
}

}  // namespace

int cl_uc::instruction_length(t_addr addr)
{
  if (!rom())
    return 0;
  bool m;
  const dis_row *d = row_of(this, addr, &m);
  // An unknown code counts as one unit long, so a listing still moves forward.
  return m ? d->length : 1;
}

char cl_uc::branch_kind(t_addr addr)
{
  if (!rom())
    return 0;
  bool m;
  // For an unknown code this reads the end row, so the branch and is_call fields there have to
  // hold the values meant for no match.
  return row_of(this, addr, &m)->branch;
}

int cl_uc::is_call(t_addr addr)
{
  if (!rom())
    return 0;
  bool m;
  return row_of(this, addr, &m)->is_call;
}

int cl_uc::longest_instruction()
{
  int n = 0;
  for (const dis_row *d = dis_table(); d->mnemonic; d++)
    if (d->length > n)
      n = d->length;
  return n;
}

int cl_uc::print_disassembly(t_addr addr, cl_console_base *con, bool line_end)
{
  bool bw = app_bool_option("black_and_white");
  cl_address_space *r = rom();
  if (!r || !con)
    return 0;
  var_cursor cursor;
  // Each variable at this address gets a label line of its own above the instruction. These lines
  // are not part of the returned width.
  cl_var *v = cursor.first(vars, r, addr);
  if (v) {
    con->printf("\n");
    for (; v; v = cursor.next()) {
      con->color_printf("dump_address", r->get_addr_format(), unsigned(addr));
      con->color_printf("answer", "   ");
      con->color_printf("dump_label", " <%s>:\n", v->get_name_or(""));
    }
  }
  const char *comment = nullptr;
  char *text = disassemble(addr, &comment);
  // Counting starts here, so n is the width of the instruction line alone, which print_entries
  // uses to align its repeat counts.
  int n = con->color_printf("dump_address", r->get_addr_format(), unsigned(addr));
  cl_fetch_brk *b = breakpoint_at(addr);
  // D marks a temporary fetch breakpoint, F any other, and a space none.
  n += con->color_printf("answer", " %c", b ? (b->kind == brk_temporary ? 'D' : 'F') : ' ');
  n += con->color_printf("answer", " ");
  int len = instruction_length(addr);
  // The code bytes wrap at the memory's end, as the instruction's do.
  const t_addr first = r->get_start_address(), size = r->get_size();
  for (int i = 0; i < len; i++) {
    n += con->printf(" ");
    // In a memory of 0x10000 cells starting at 0, the second byte of an instruction at 0xFFFF is
    // taken from address 0.
    const t_addr at = first + (addr - first + t_addr(i)) % size;
    n += con->color_printf("dump_number", r->get_data_format(), r->get(at));
  }
  // Short instructions are padded so that the text starts in one column. An 8-bit cell takes 2
  // digits and a space, so with a longest length of 3 an instruction of length 1 gets 2 * 3 = 6
  // spaces.
  int fill = (longest_instruction() - len) * ((r->get_width() + 3) / 4 + 1);
  if (fill > 0)
    n += con->printf("%*s", fill, "");
  bool has_comment = comment && *comment;
  n += con->color_printf("dump_char", has_comment ? " %-25s" : " %s", text ? text : "");
  if (has_comment)
    n += con->color_printf("comment", " %s", comment);
  if (line_end) {
    // Without colours the line is filled with spaces up to column 69; otherwise the terminal's
    // escape sequence clears the rest of it.
    if (bw) {
      if (n < 69)
        con->printf("%*s", 69 - n, "");
    } else
      con->printf("\033[0K");
    con->printf("\n");
  }
  free(text);
  return n;
}

void cl_uc::print_disassembly_line(t_addr addr, cl_console_base *con)
{
  print_disassembly(addr, con, true);
}

void cl_uc::print_registers(cl_console_base *con)
{
  if (con)
    con->printf("No registers\n");
}

t_mem cl_uc::read_word(cl_memory *mem, t_addr addr)
{
  if (!mem)
    return 0;
  // The low byte comes first: 0x34 followed by 0x12 gives 0x1234. A missing memory reads as 0.
  return mem->read(addr) + 256 * mem->read(addr + 1);
}

cl_cvar *cl_uc::var_by_name(const char *aname) { return vars ? vars->find(aname) : nullptr; }

cl_memory *cl_uc::code_memory(t_addr addr, t_addr *out)
{
  // Here code addresses map one to one to the ROM, so the address is passed through unchanged.
  if (out)
    *out = addr;
  return rom();
}
