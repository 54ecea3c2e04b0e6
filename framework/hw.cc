/*
 * Connects peripherals to simulated memory and to each other. init gives an element its
 * configuration cells and registers the element on them, so that an access arrives at read or
 * write and passes through write_cfg_cell to cfg_write, which ties the on flag to cell 0. Partner
 * references may be made before their target exists, because cl_hws::add announces a newcomer to
 * the elements. Interrupt sources use the same hooks to watch their enable and request cells and
 * set irq_pending on the controller.
 */
#include "framework/hw.h"

#include <cctype>
#include <cstdio>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

// ------------------------------------------------------------ cl_partner_hw

cl_partner_hw::cl_partner_hw(cl_uc *auc, int aid, int anumber)
  : uc(auc), id(aid), number(anumber), partner(nullptr)
{
}

// When the lookup fails the old partner stays bound although null is returned, so the result can
// differ from hw().
cl_hw *cl_partner_hw::refresh()
{
  cl_hw *h = uc ? uc->find_hw(id, number, nullptr) : nullptr;
  if (h)
    partner = h;
  return h;
}

void cl_partner_hw::offer(cl_hw *new_hw)
{
  if (new_hw && new_hw->id == id && new_hw->number == number)
    partner = new_hw;
}

void cl_partner_hw::forward_event(cl_hw *from, unsigned int what, uintptr_t param)
{
  if (partner)
    partner->partner_event(from, what, param);
}

// -------------------------------------------------------------------- cl_hw

cl_hw::cl_hw(cl_uc *auc, int aid, int anumber, const char *aname)
  : uc(auc), id(aid), number(anumber), hwname(aname && *aname ? aname : "unknown hw element"),
    on(false), partners(nullptr), cfg_chip(nullptr), cfg(nullptr), busy(false), io(nullptr),
    drawn_run(-1), drawn_time(0)
{
  set_name(hwname.c_str());
  chars pn("partners of ");
  pn.append(hwname.c_str());
  partners = new cl_list(2, 2, pn.c_str());
}

// The configuration space belongs to the controller's list; the chip under
// it is the element's own.
cl_hw::~cl_hw()
{
  // The display console goes with its element, through the commander that
  // owns it; a console that went first has cleared the pointer.
  if (cl_console_base *c = io) {
    io = nullptr;
    c->forget_element();
    cl_commander_base *cmd = c->app ? c->app->get_commander() : nullptr;
    if (cmd)
      cmd->delete_console(c);
    else
      delete c;
  }
  partners->free_all();
  delete partners;
  delete cfg_chip;
}

// Must run after construction, since cfg_size and cfg_help are virtual and a derived element's
// versions are not in effect inside the base constructor. An element named uart with number 0 gets
// the space uart_0_cfg, the chip uart_0_chip and the variable uart0_on.
int cl_hw::init()
{
  on = true;
  drawn_run = -1;
  drawn_time = 0;
  int n = cfg_size();
  if (n > 0) {
    chars base("", "%s_%d", hwname.c_str(), number);
    chars space_name = base + "_cfg";
    chars chip_name = base + "_chip";
    cfg = new cl_address_space(space_name.c_str(), 0, t_addr(n), 32);
    cfg->init();
    cfg->hide();
    if (uc)
      uc->address_spaces->add_memory(cfg);
    cfg_chip = new_memory_chip(chip_name.c_str(), t_addr(n), 32, 0);
    for (int i = 0; i < n; i++) {
      cfg->get_cell(t_addr(i))->decode_ptr(cfg_chip->get_slot(t_addr(i)));
      cfg->register_hw(t_addr(i), this);
    }
    if (uc && uc->vars) {
      chars var_name("", "%s%d_on", hwname.c_str(), number);
      uc->vars->add_var(var_name.c_str(), cfg, 0, cfg_help(0));
    }
  }
  return 0;
}

void cl_hw::new_hw_added(cl_hw *new_hw)
{
  for (int i = 0; i < partners->count; i++)
    static_cast<cl_partner_hw *>(partners->at(i))->offer(new_hw);
}

// A null result is no failure: the record stays in the list and offer binds it when a matching
// element is added. Repeated calls add further records, and inform_partners then sends an event
// once per record.
cl_hw *cl_hw::make_partner(int aid, int anumber)
{
  cl_partner_hw *p = new cl_partner_hw(uc, aid, anumber);
  p->partner = uc ? uc->find_hw(aid, anumber, nullptr) : nullptr;
  partners->add(p);
  return p->hw();
}

t_mem cl_hw::read(cl_memory_cell *cell)
{
  t_addr a;
  // The null value makes cfg_write refresh the stored number before it is fetched below.
  if (cfg && cfg->is_own_cell(cell, &a))
    write_cfg_cell(cell, nullptr);
  return cell ? cell->get() : 0;
}

void cl_hw::write(cl_memory_cell *cell, t_mem *val) { write_cfg_cell(cell, val); }

bool cl_hw::write_cfg_cell(cl_memory_cell *cell, t_mem *val)
{
  t_addr a;
  if (!cfg || !cfg->is_own_cell(cell, &a))
    return false;
  // The store below overwrites whatever cfg_write put in the cell, so an override that wants
  // another value kept must change *val. Writing 5 to cell 0 sets on and stores 5; the next hooked
  // read turns the cell into 1.
  cfg_write(cell, int(a), val);
  if (val)
    cell->set(*val);
  return true;
}

t_mem cl_hw::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  if (index == 0) {
    if (val)
      on = *val != 0;
    else
      cell->set(on ? 1 : 0);
  }
  return cell->get();
}

cl_memory_cell *cl_hw::cfg_cell(t_addr index)
{
  if (!cfg || index >= t_addr(cfg_size()))
    return nullptr;
  return cfg->get_cell(index);
}

// Skips cfg_write, so cfg_set(0, 0) changes the stored number but leaves on as it was.
void cl_hw::cfg_set(t_addr index, t_mem val)
{
  if (cfg)
    cfg->set(index, val);
}

t_mem cl_hw::cfg_put(t_addr index, t_mem val) { return cfg ? cfg->write(index, val) : 0; }

t_mem cl_hw::cfg_get(t_addr index) { return cfg ? cfg->get(index) : 0; }

t_mem cl_hw::cfg_peek(t_addr index) { return cfg ? cfg->read(index) : 0; }

const char *cl_hw::cfg_help(t_addr index)
{
  return index == 0 ? "Turn ticking of this peripheral on/off (bool, RW)" : "N/A";
}

bool cl_hw::set_cmd(cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->printf("Nothing to do\n");
  return true;
}

cl_memory_cell *cl_hw::register_cell(cl_address_space *mem, t_addr addr)
{
  if (!mem) {
    printf("regcell JAJ no mem\n");
    return nullptr;
  }
  mem->register_hw(addr, this);
  return mem->get_cell(addr);
}

cl_memory_cell *cl_hw::register_named_cell(cl_address_space *mem, t_addr addr,
                                           const chars &var_name, const chars &var_help)
{
  cl_memory_cell *c = register_cell(mem, addr);
  if (c && !var_name.empty() && uc && uc->vars) {
    cl_var *v = new cl_var(var_name.c_str(), mem, addr, var_help.c_str(), c->get_width() - 1, 0);
    uc->vars->add(v);
    v->init();
  }
  return c;
}

cl_memory_cell *cl_hw::attach_cell(cl_memory_cell *cell)
{
  if (cell)
    cell->attach_hw(this);
  return cell;
}

void cl_hw::detach_cell(cl_memory_cell *cell)
{
  if (cell)
    cell->detach_hw(this);
}

int cl_hw::tick(int) { return 0; }

void cl_hw::inform_partners(unsigned int what, uintptr_t param)
{
  for (int i = 0; i < partners->count; i++)
    static_cast<cl_partner_hw *>(partners->at(i))->forward_event(this, what, param);
}

void cl_hw::print_info(cl_console_base *con)
{
  if (con)
    con->printf("%s[%d] %s\n", hwname.c_str(), number, on ? "ON" : "OFF");
}

void cl_hw::print_cfg_info(cl_console_base *con)
{
  if (!con || !cfg)
    return;
  con->printf("Configuration memory of %s\n", get_name_or(""));
  for (t_addr a = cfg->lowest_valid_address(); a <= cfg->highest_valid_address(); a++) {
    t_mem v = cfg->read(a);
    con->color_printf("dump_address", "0x%02x ", unsigned(a));
    con->color_printf("dump_number", "%08x ", v);
    // The range test comes first because isprint is defined just for unsigned char values and EOF;
    // 0x41 shows as A, 0 as a dot.
    con->color_printf("dump_char", "%c", v < 128 && isprint(int(v)) ? int(v) : '.');
    con->printf(" %s\n", cfg_help(a));
  }
}

// ------------------------------------------------------------------- cl_hws

int cl_hws::add(void *item)
{
  cl_hw *new_hw = static_cast<cl_hw *>(item);
  for (int i = 0; i < count; i++)
    hw_at(i)->new_hw_adding(new_hw);
  int index = cl_list::add(item);
  // The newcomer is in the list by now, so it is told about itself too, and waiting references are
  // bound before added_to_uc runs.
  for (int i = 0; i < count; i++)
    hw_at(i)->new_hw_added(new_hw);
  if (new_hw)
    new_hw->added_to_uc();
  return index;
}

// ---------------------------------------------------------------- cl_it_src

cl_it_src::cl_it_src(cl_uc *auc, int anuof, cl_memory_cell *aie_cell, t_mem aie_mask,
                     cl_memory_cell *asrc_cell, t_mem asrc_mask, t_addr avector, bool aclr_bit,
                     bool aindirect, const char *aname)
  : cl_hw(auc, 32, anuof + 100, chars("", "itsrc_%d", anuof).c_str()), ctrl(auc), level(0),
    ie_cell(aie_cell), src_cell(asrc_cell), chained(nullptr), order_key(0), nuof(anuof),
    letter(0), ie_mask(aie_mask), ie_value(aie_mask), src_mask(asrc_mask), src_value(asrc_mask),
    addr(avector), clr_bit(aclr_bit), active(true), indirect(aindirect)
{
  set_name(aname ? aname : "unknown");
}

// Does not call cl_hw::init, so a source has no configuration memory and cfg stays null.
int cl_it_src::init()
{
  attach_cell(ie_cell);
  attach_cell(src_cell);
  return 0;
}

t_mem cl_it_src::read(cl_memory_cell *cell) { return cell ? cell->get() : 0; }

// The hook runs before the cell takes the new value, so *val stands in for the cell being written,
// in both roles if one cell serves both. With request mask and value 0x10 and the source enabled,
// writing 0x10 to the request cell sets irq_pending, unless the source is chained.
void cl_it_src::write(cl_memory_cell *cell, t_mem *val)
{
  if (!ie_cell || !src_cell || !val)
    return;
  t_mem e = ie_cell->get(), r = src_cell->get();
  if (cell == ie_cell)
    e = *val;
  if (cell == src_cell)
    r = *val;
  if ((r & src_mask) == src_value && (e & ie_mask) == ie_value && !chained && ctrl)
    ctrl->irq_pending = true;
}

void cl_it_src::propagate()
{
  if (!chained || !requested() || !enabled())
    return;
  // With clr_bit false, clear does nothing and the request stands, so a later call can pass it on
  // again.
  chained->request();
  clear();
}

void cl_it_src::request()
{
  if (!src_cell)
    return;
  t_mem v = src_cell->get();
  // A zero src_value means that cleared bits signal the request. With mask 0x10, a src_value of
  // 0x10 turns 0x81 into 0x91, while a src_value of 0 turns 0x91 into 0x81.
  src_cell->write(src_value ? (v | src_mask) : (v & ~src_mask));
}

void cl_it_src::clear()
{
  if (!src_cell || !clr_bit)
    return;
  t_mem v = src_cell->get();
  src_cell->write(src_value ? (v & ~src_mask) : (v | src_mask));
}

// ------------------------------------------------------------------ cl_irqs

const void *cl_irqs::key_of(void *item) { return &static_cast<cl_it_src *>(item)->order_key; }

// Comparing instead of subtracting avoids overflow for keys far apart.
int cl_irqs::compare(const void *entry_key, const void *key)
{
  int a = *static_cast<const int *>(entry_key), b = *static_cast<const int *>(key);
  return a < b ? -1 : (a > b ? 1 : 0);
}
