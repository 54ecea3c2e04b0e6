// The microcontroller base: memories, variables, hardware elements,
// tickers, interrupts, breakpoints, history and the instruction cycle that
// every CPU core runs in.
#ifndef FRAMEWORK_UC_H
#define FRAMEWORK_UC_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/app_base.h"
#include "framework/base.h"
#include "framework/brk.h"
#include "framework/cells.h"
#include "framework/dis_row.h"
#include "framework/errors.h"
#include "framework/hw.h"
#include "framework/options.h"
#include "framework/sim.h"

class cl_sim;
class cl_uc;
class cl_memory;
class cl_memory_chip;
class cl_memory_list;
class cl_address_space;
class cl_var_list;
class cl_cvar;
class cl_var;
class cl_cmdset;
class cl_console_base;
class cl_f;
class cl_inspec;
struct name_entry;

// Stop codes: 0 goes on, anything above 99 ends a run.
enum stop_code
{
  resGO = 0,
  resWDTRESET = 1,
  resINTERRUPT = 2,
  resHALT = 101,
  resINV_ADDR = 102,
  resSTACK_OV = 103,
  resBREAKPOINT = 104,
  resUSER = 105,
  resINV_INST = 106,
  resERROR = 108,
  resSTEP = 109,
  resSIMIF = 110,
  resNOT_DONE = 111,
  resEVENT = 112,
  resSELFJUMP = 113,
};

// Run states of a controller.
enum uc_state
{
  stGO = 0,
  stIDLE = 1,
  stPD = 2,
};

// 0x00 ... 0xFF as two hex digits, for generating per-opcode members.
#define UC_HEX16(M, h)                                                                          \
  M(h##0) M(h##1) M(h##2) M(h##3) M(h##4) M(h##5) M(h##6) M(h##7) M(h##8) M(h##9) M(h##A)     \
  M(h##B) M(h##C) M(h##D) M(h##E) M(h##F)
#define UC_HEX256(M)                                                                            \
  UC_HEX16(M, 0) UC_HEX16(M, 1) UC_HEX16(M, 2) UC_HEX16(M, 3) UC_HEX16(M, 4) UC_HEX16(M, 5)    \
  UC_HEX16(M, 6) UC_HEX16(M, 7) UC_HEX16(M, 8) UC_HEX16(M, 9) UC_HEX16(M, A) UC_HEX16(M, B)    \
  UC_HEX16(M, C) UC_HEX16(M, D) UC_HEX16(M, E) UC_HEX16(M, F)

// Instruction-table base: three pages of per-opcode operations. Only page
// 0 is ever dispatched.
class cl_itab : public cl_base
{
public:
  virtual int invalid_op(t_mem code);
#define UC_DECLARE_OP(n)                                                                        \
  virtual int exec_op_##n(t_mem code);
  UC_HEX256(UC_DECLARE_OP)
#undef UC_DECLARE_OP
#define UC_DECLARE_OP(n)                                                                        \
  virtual int exec_op1_##n(t_mem code);
  UC_HEX256(UC_DECLARE_OP)
#undef UC_DECLARE_OP
#define UC_DECLARE_OP(n)                                                                        \
  virtual int exec_op2_##n(t_mem code);
  UC_HEX256(UC_DECLARE_OP)
#undef UC_DECLARE_OP

  int result = 0;   // answer of every operation a class does not override
};

typedef int (cl_itab::*itab_member)(t_mem code);
// An opcode handler of a handler table: (controller, opcode) -> stop code.
typedef int (*uc_handler)(cl_uc *uc, t_mem code);

// What a step may take as known, for the templates the step is made of:
// nothing (the exact step); the step settings (a settled run, see
// cl_uc::settled_steps: the tick plan and the lists current); and those with
// a single ticker counting up and a step that looks at no interrupt source
// and no ticking element, calls nothing that reads the history or the
// instruction count, and has nothing to write back to PC's cell.
enum step_known : int
{
  known_nothing = 0,
  known_settings = 1,
  known_plain = 2,
};

// Counts ticks and seconds while its kind applies.
class cl_ticker : public cl_base
{
public:
  cl_ticker(int adir, int atype, const char *aname);

  // The tick count as the signed 32-bit value it is shown as; the count
  // itself wraps around modulo 2^32.
  int32_t get_ticks() const { return int32_t(ticks); }
  [[gnu::always_inline]] void count(uint32_t n, double seconds)
  {
    if (dir < 0) {
      ticks -= n;
      time -= seconds;
    } else {
      ticks += n;
      time += seconds;
    }
  }

  step_setting<int> type;   // 0 always, 1 in an interrupt, 2 in Idle, 3 in PowerDown
  double time;   // seconds
  uint32_t ticks;
  step_setting<int> dir;   // negative: counts down
  step_setting<bool> run;
  bool user;
};

// A target in one counting unit, for bounding a run.
class cl_time_measurer : public cl_base
{
public:
  cl_time_measurer(cl_uc *auc, const char *unit);

  virtual void set_target(uint32_t t) { target = t; }
  virtual void set_from_now(uint32_t n) { target = now() + n; }
  virtual bool reached() { return target && now() >= target; }
  virtual uint32_t now() { return 0; }

  uint32_t target;
  cl_uc *uc;
};

class cl_time_clk : public cl_time_measurer
{
public:
  explicit cl_time_clk(cl_uc *auc) : cl_time_measurer(auc, "clk") {}
  uint32_t now() override;
};

class cl_time_vclk : public cl_time_measurer
{
public:
  explicit cl_time_vclk(cl_uc *auc) : cl_time_measurer(auc, "vclk") {}
  uint32_t now() override;
};

class cl_time_fclk : public cl_time_measurer
{
public:
  explicit cl_time_fclk(cl_uc *auc) : cl_time_measurer(auc, "fclk") {}
  uint32_t now() override;
};

class cl_time_rclk : public cl_time_measurer
{
public:
  explicit cl_time_rclk(cl_uc *auc) : cl_time_measurer(auc, "rclk") {}
  uint32_t now() override;
};

class cl_time_wclk : public cl_time_measurer
{
public:
  explicit cl_time_wclk(cl_uc *auc) : cl_time_measurer(auc, "wclk") {}
  uint32_t now() override;
};

// The ring of executed instruction addresses, each with a repeat count.
class cl_exec_hist final : public cl_base
{
  struct entry
  {
    uint32_t nr;
    t_addr addr;
  };
  // The storage: a power of two above the capacity, so that a new entry's
  // slot is its number under a mask. Only the last capacity() entries are
  // kept: older slots are never read.
  static constexpr uint64_t slots = 16384;

public:
  static constexpr int ring_size = 10001;   // one more than it keeps
  static_assert(slots >= ring_size);

  explicit cl_exec_hist(cl_uc *auc);
  virtual ~cl_exec_hist();

  // The PC of the controller, or one more repeat of the newest entry.
  virtual void record();
  // record's work for an address: while it repeats the newest entry, one
  // compare and one addition; else one count and one store.
  void record_at(t_addr pc);
  // The newest entry's slot, for a run of records during which nothing
  // else records (a settled run, see cl_uc::settled_loop): the run makes
  // new entries through a cursor it holds in locals, and put_back counts
  // the entries made, the newest address for the repeat test taken from the
  // newest entry. Until then the history reads as before them.
  struct cursor
  {
    entry *at;              // the newest entry
    entry *first, *end;     // the storage's first slot and the end past its last
    // A new entry, without the repeat test: the slot after the newest, the
    // first after the last (the slots of the entry numbers under the mask).
    [[gnu::always_inline]] void record_entry(t_addr pc)
    {
      if (++at == end) [[unlikely]]
        at = first;
      at->nr = 1;
      at->addr = pc;
    }
  };
  cursor take_cursor() const { return { &hist[added & (slots - 1)], hist, hist + slots }; }
  // made: the entries made through the cursor since it was taken or last
  // put back.
  void put_back(const cursor &c, uint64_t made)
  {
    added += made;
    newest = c.at->addr;
  }
  virtual void print(cl_console_base *con, bool forward, int count);
  virtual void clear() { keep(0); }
  virtual void keep(int count);
  virtual int capacity() { return ring_size - 1; }
  virtual int used();
  virtual uint64_t instructions();
  void print_entries(cl_console_base *con, bool forward, int count);

  // Entry i from the oldest (0) to the newest (used() - 1).
  t_addr addr_at(int i) { return hist[slot_of(i)].addr; }
  uint32_t nr_at(int i) { return hist[slot_of(i)].nr; }

private:
  // The newest entry's address while one is kept, else a value no address
  // has (addresses are 32 bits wide): the repeat test needs no test of the
  // ring being empty.
  static constexpr uint64_t no_entry = UINT64_MAX;

  size_t slot_of(int i) const { return size_t(added - uint64_t(used_now()) + 1 + uint64_t(i)) & (slots - 1); }
  int used_now() const
  {
    const uint64_t n = added - dropped;
    return n < uint64_t(ring_size - 1) ? int(n) : ring_size - 1;
  }

  cl_uc *uc;
  entry *hist;
  // Entries made so far (the newest is in slot added & (slots - 1)), and
  // the number of them given up by keep: the history holds the last
  // added - dropped of them, at most capacity().
  uint64_t added = 0;
  uint64_t dropped = 0;
  uint64_t newest = no_entry;
};

// Option references whose changes reach the controller.
class cl_xtal_option : public cl_optref
{
public:
  explicit cl_xtal_option(cl_uc *auc);
  void option_changed() override;
  cl_uc *uc;
};

class cl_stop_selfjump_option : public cl_optref
{
public:
  explicit cl_stop_selfjump_option(cl_uc *auc);
  void option_changed() override;
  cl_uc *uc;
};

class cl_error_unknown_code : public cl_error
{
public:
  explicit cl_error_unknown_code(cl_uc *auc);
  void print(cl_commander_base *commander) override;
  cl_uc *uc;
};

// The program counter's cell, whose storage is the controller's PC.
class cl_pc_cell final : public cl_cell32
{
public:
  // write(pc) on the cell, pc being the cell's own storage word. Nothing to
  // do while the cell keeps its storage there, has no operator and stores a
  // value whole (read-only, a bit cell or every mask bit set): the store
  // would put back what is there. That holds until a cell changes, which
  // moves cell_generation, so one compare tells it.
  [[gnu::always_inline]] void write_back(const t_addr &pc)
  {
    if (writes_nothing()) [[likely]]
      return;
    write_back_changed(pc);
  }
  // Whether write_back has nothing to do now: until the cell itself
  // changes, when it last wrote.
  bool writes_nothing() const { return unchanged_since == cell_generation.load(std::memory_order_relaxed); }

private:
  // The write as the cell's own plain path does it (stored unless
  // read-only, under the mask) or through its operators, then whether the
  // next writes have nothing to do.
  [[gnu::noinline]] void write_back_changed(const t_addr &pc)
  {
    const uint32_t generation = cell_generation.load(std::memory_order_relaxed);
    const t_mem v = pc;
    if (operators && operators[0])
      write(v);
    else if (!(flags & RO)) {
      const uint32_t w = width == 1 ? v : (v & mask);
      memcpy(data, &w, sizeof w);
    }
    const bool plain = !operators || !operators[0];
    const bool whole = (flags & RO) || width == 1 || mask == 0xFFFFFFFFu;
    unchanged_since = plain && whole && data == static_cast<const void *>(&pc) ? generation : generation - 1;
  }

  // cell_generation when the writes were found to have nothing to do; a
  // value it does not have otherwise.
  uint32_t unchanged_since = cell_generation.load(std::memory_order_relaxed) - 1;
};

class cl_uc : public cl_itab
{
public:
  explicit cl_uc(cl_sim *asim);
  virtual ~cl_uc();

  int init() override;
#define UC_DECLARE_OP(n)                                                                        \
  int exec_op_##n(t_mem code) override;
  UC_HEX256(UC_DECLARE_OP)
#undef UC_DECLARE_OP

  // Construction, memories, variables
  virtual const char *id_string() { return "unknown microcontroller"; }
  virtual void reset();
  virtual void set_pc(t_addr addr) { PC = addr; }
  virtual void register_cell_var(cl_memory_cell *cell, void *storage, const char *aname,
                                 const char *help);
  virtual cl_cvar *make_cell_var(cl_memory_cell *cell, const char *aname, const char *help,
                                 int kind);
  virtual cl_var *make_memory_var(cl_memory *mem, t_addr addr, const char *aname,
                                  const char *help, int kind);
  virtual double default_xtal() { return 11059200; }
  virtual void make_memories() {}
  virtual void make_variables();
  virtual void make_cpu_hw() { cpu = nullptr; }
  virtual void create_hw_elements();
  // An element of the kind made by the application's element maker; null
  // when it makes none.
  virtual cl_hw *new_hw_element(const char *kind);
  // Adds the controller's console commands to the set through the
  // application; nothing without a set or an application.
  virtual void make_command_set(cl_cmdset *set);
  virtual t_mem read_mem(const char *space_name, t_addr addr);
  virtual t_mem get_mem(const char *space_name, t_addr addr);
  virtual void write_mem(const char *space_name, t_addr addr, t_mem val);
  virtual void set_mem(const char *space_name, t_addr addr, t_mem val);
  virtual cl_address_space *address_space(const char *aname);
  virtual cl_address_space *address_space_of(cl_memory_cell *cell);
  virtual cl_address_space *locate_cell(cl_memory_cell *cell, t_addr *addr);
  virtual cl_memory *find_memory(const char *aname);
  // The code address space.
  virtual cl_address_space *rom() { return rom_space; }
  virtual void remove_chip(cl_memory_chip *chip);

  // Program and symbol files. Counts are the words (bytes for OMF and
  // S-records) handed to store_loaded_word, or the variables made.
  virtual cl_f *open_program_file(const char *aname);
  virtual long download(cl_console_base *con, const chars &spec);
  virtual long load_by_spec(const char *spec, bool check);
  virtual long read_file(const chars &spec, cl_console_base *con, bool check);
  virtual bool store_loaded_word(cl_inspec *spec, t_addr addr, t_mem value, bool check);
  virtual long load_ihex(cl_inspec *spec, cl_f *f, bool check);
  virtual long load_omf(cl_inspec *spec, cl_f *f, bool check);
  virtual long load_asc(cl_inspec *spec, cl_f *f, bool check);
  virtual long load_p2h(cl_inspec *spec, cl_f *f, bool check);
  virtual long load_s19(cl_inspec *spec, cl_f *f, bool check);
  virtual long load_cdb(cl_f *f);
  virtual long load_map(cl_f *f);

  // Hardware elements
  virtual void add_hw(cl_hw *hw);
  virtual void init_and_add_hw(cl_hw *hw);
  virtual int hw_count();
  virtual cl_hw *hw_at(int i);
  virtual cl_hw *find_hw_by_id(int aid, int *pos);
  virtual cl_hw *find_hw_by_name(const char *aname, int *pos);
  virtual cl_hw *find_hw(int aid, int anumber, int *pos);
  virtual cl_hw *find_named_hw(const char *aname, int anumber, int *pos);
  virtual int highest_hw_number();
  // Refreshes the display of every element, in list order.
  virtual void refresh_hw_displays();

  // Ticks and tickers
  // Inline, so that a core's finish tests the elements without a call.
  [[gnu::always_inline]] virtual void tick_hardware(int cycles) { tick_hardware_on<false>(this, cycles); }
  virtual void hardware_ticked(int) {}
  // tick_hardware's work on a controller of static type C (its own
  // hardware_ticked called directly), with what a settled run knows (known:
  // see step_known).
  template <int known, class C> [[gnu::always_inline]] static void tick_hardware_on(C *uc, int cycles)
  {
    if (known != known_plain && uc->template elements_tick<known>()) [[unlikely]]
      uc->tick_elements(cycles);
    uc->hardware_ticked(cycles);
  }
  // The base's tick(a) and then its tick(b), the tickers looked at once.
  template <int known = known_nothing> [[gnu::always_inline]] void tick_twice(int a, int b)
  {
    const int64_t ta = int64_t(a) * clocks_per_cycle();
    const int64_t tb = int64_t(b) * clocks_per_cycle();
    count_tickers_twice<known>(uint32_t(ta), double(ta) * xtal_period, uint32_t(tb), double(tb) * xtal_period);
    inst_ticks += a;
    inst_ticks += b;
  }
  [[gnu::always_inline]] virtual int tick(int cycles)
  {
    tick_as<known_nothing>(cycles);
    return 0;
  }
  // The base's tick, with what a settled run knows (see step_known).
  template <int known> [[gnu::always_inline]] void tick_as(int cycles)
  {
    const int64_t t = int64_t(cycles) * clocks_per_cycle();
    count_tickers<known>(uint32_t(t), double(t) * xtal_period);
    inst_ticks += cycles;
  }
  // The tickers as `rounds` rounds of the base's tick(cycles[0]), ...,
  // tick(cycles[n - 1]) count them (n at most 4), inst_ticks left as it is.
  // Exact, since each ticker counts apart from the others and nothing
  // between the ticks changes the plan, the state or the interrupt level:
  // every ticker's sums keep their order.
  void tick_rounds(const int *cycles, int n, uint64_t rounds);
  virtual const int8_t *cycle_table() { return nullptr; }
  virtual void tick_opcode(t_mem code);
  virtual cl_ticker *ticker_at(int index);
  virtual cl_ticker *find_ticker(const char *aname);
  virtual void put_ticker(cl_ticker *ticker, int index);
  virtual int add_ticker(cl_ticker *ticker, const char *aname);
  virtual void delete_ticker(int index);
  virtual void delete_ticker_by_name(const char *aname);
  virtual uint64_t time_to_clocks(double seconds);
  virtual int clocks_per_cycle() { return 1; }

  // The instruction cycle
  // Fetch breakpoints and break requests count only while the simulator
  // runs and has made a step; the rest of the test is out of line.
  virtual bool fetch_break_hit()
  {
    if (!fetch_breaks_may_count())
      return false;
    return fetch_break_at_pc();
  }
  bool fetch_breaks_may_count() const { return sim && (sim->state & SIM_GO) && sim->steps_done != 0; }
  virtual t_mem fetch();
  virtual bool fetch_or_break(t_mem *code);
  virtual int do_instruction();
  virtual int do_instruction_fast();
  // The flags first, side by side as they are laid out, so that their
  // stores combine.
  virtual void begin_instruction()
  {
    jump_mark = false;
    cl_uc::begin_instruction_fast();
  }
  virtual void begin_instruction_fast()
  {
    executing = true;
    inst_exec++;
    inst_ticks = 0;
    events->count = 0;
  }
  virtual int run_instruction() { return resGO; }
  // run_instruction of a controller whose run_instruction is final, with the
  // fetch-break test left out where the caller knows it cannot hit
  // (no_fetch_breaks); a core whose step has that test gives a form of its
  // own.
  template <bool no_fetch_breaks> int run_instruction_as() { return run_instruction(); }
  virtual int run_from_handler_table(const uc_handler *table);
  virtual int run_from_member_table();
  // Inline, so that a core's finish runs it without a further call; what an
  // instruction rarely leaves (errors, events) is tested once and handled
  // out of line.
  [[gnu::always_inline]] virtual int finish_instruction() { return finish_on(this); }
  [[gnu::always_inline]] virtual void finish_instruction_fast() { finish_fast_on(this); }
  // Their work on a controller of static type C: a C whose tick_hardware
  // is final has it called directly, without a test of the object's type.
  template <class C> [[gnu::always_inline]] static int finish_on(C *uc)
  {
    finish_ticks_on<known_nothing>(uc);
    return finish_reports_on(uc);
  }
  // finish_on in two parts: PC written back and the hardware ticked (in a
  // settled run C's own tick, with what the run knows), then the reports.
  template <int known, class C> [[gnu::always_inline]] static void finish_ticks_on(C *uc)
  {
    // A plain run begins only while the write has nothing to do and the
    // cell stays as it is through the run (settled_steps).
    if constexpr (known != known_plain)
      uc->PC_cell.write_back(uc->PC);
    if constexpr (known != known_nothing)
      C::template tick_hardware_on<known>(uc, uc->inst_ticks);
    else
      uc->tick_hardware(uc->inst_ticks);
  }
  template <class C> [[gnu::always_inline]] static int finish_reports_on(C *uc)
  {
    int r = 0;
    if (uc->errors->count | uc->events->count) [[unlikely]]
      r = uc->finish_reports();
    uc->executing = false;
    return r;
  }
  template <class C> [[gnu::always_inline]] static void finish_fast_on(C *uc)
  {
    uc->tick_hardware(uc->inst_ticks);
    if (uc->errors->count) [[unlikely]]
      uc->errors->free_all();
    uc->executing = false;
  }
  virtual void record_pc() { record_pc_inline(); }
  // record_pc's work, for a core's step: the trace line only while bit 0 of
  // the trace word is set, then the history.
  void record_pc_inline()
  {
    if (trace_word & 1) [[unlikely]]
      trace_pc();
    hist->record_at(PC);
  }

  // A run of steps that leaves out what cannot apply while it lasts: the
  // trace line while bit 0 of the trace word is clear, and the fetch-break
  // test while the simulator is not running. Only a command changes the one
  // or starts the other (a display's key too, outside any step); inside a
  // loop that steps the controller itself the only commands are those of a
  // breakpoint that fires, so the run is quiet only while no breakpoint has
  // any. Such a loop takes the quiet step when the run starts and looks again
  // at the start of the next run.
  bool quiet_run_possible() const;
  // do_instruction's step, quiet or not, on a controller of a type C whose
  // step operations (record_pc, run_instruction, begin, finish,
  // select_interrupt) are final: the quiet step calls C's own.
  template <bool quiet, class C> [[gnu::always_inline]] static int exact_step(C *uc)
  {
    if (quiet)
      uc->hist->record_at(uc->PC);
    else
      uc->record_pc();
    return instruction_step<true, C, quiet>(uc);
  }

  // A settled run: quiet steps (as exact_step<true>) that leave out every
  // test of what moves step_setting_changes when it changes (the run state,
  // the tick plan, the lists of tickers, interrupt levels and sources,
  // elements, errors and events, and what a core counts there too) and test
  // that one number instead: after the instruction (before the tick, which
  // counts by the plan) and after the hardware's tick (before the reports of
  // the step, and before the next instruction, which a model fault holds
  // off). When it moved, or the instruction answered anything but 0, the
  // step goes on as the exact step does from that point and the run ends;
  // so it does after a step that left PC at its start, or whose interrupt
  // selection answered anything but 0, moved the number or led PC back to
  // the step's start (the exact step's own tests then run). Exact, since
  // while the number holds every test left out gives the answer it gave
  // when the run began.
  struct settled_facts
  {
    uint32_t key;      // step_setting_changes when the run began
    bool no_sources;   // no interrupt source: nothing to select
  };
  [[gnu::always_inline]] static bool settings_moved(const settled_facts &f)
  {
    return step_setting_changes.load(std::memory_order_relaxed) != f.key;
  }
  // Whether a settled run can begin on C now, with its facts: the state Go,
  // the tick plan and the ticking elements made current, and C's own
  // conditions (settled_own).
  template <class C> static bool settle_on(C *uc, settled_facts &f)
  {
    if (uc->state != stGO)
      return false;
    if (!uc->tick_plan_current())
      uc->make_tick_plan();
    if (uc->ticking.setting_changes != step_setting_changes.load(std::memory_order_relaxed))
      uc->find_ticking_elements();
    if (!C::settled_own(uc))
      return false;
    f.key = step_setting_changes.load(std::memory_order_relaxed);
    f.no_sources = uc->it_sources->count == 0;
    return true;
  }
  // Up to n (at least 1) settled steps; the steps run. res: the last one's
  // answer. The run knows more (known_plain) while a single ticker counts,
  // up, C's step looks at no source and no ticking element and calls
  // nothing that reads the history or inst_exec (settled_plain), and PC's
  // write back to its cell has nothing to do: only a command or an
  // element's set-up changes the cell (its storage, operators, mask or
  // flags), and none runs in such a run, so it has nothing to do at any of
  // its steps either.
  template <class C> static uint64_t settled_steps(C *uc, const settled_facts &f, uint64_t n, int &res)
  {
    if (uc->plan.single_up && C::settled_plain(uc) && uc->PC_cell.writes_nothing())
      return settled_loop<known_plain>(uc, f, n, res);
    return settled_loop<known_settings>(uc, f, n, res);
  }
  // The facts by value, the answer and the steps left in locals, so that
  // they stay in registers across the steps (the loop is a call of its own,
  // whose registers are all its own). Each step but the first records its
  // address as a new entry without the repeat test: the newest entry is the
  // start of the step before, which PC has left (the self-jump test) and an
  // interrupt entry has not led it back to (settled_go_on). Nothing else
  // records during the run (no breakpoint has commands). A plain run
  // (known_plain) also holds the history's cursor in a local and counts its
  // instructions when it ends: nothing it calls reads either (not the
  // instructions, the hardware's tick nor the interrupt selection of a step
  // that looks at no source, no ticking element and no event sink). Both
  // are put back on every way out, before the exact step's part of the step
  // that left the run (settled_way). The events are emptied once, as the
  // first step's begin would: a step goes on only while the number is
  // unmoved, which an event added moves, so they stay empty for the next
  // begin.
  template <int known, class C>
  [[gnu::noinline]] static uint64_t settled_loop(C *uc, const settled_facts facts, uint64_t n, int &res)
  {
    constexpr bool held = known == known_plain;
    uint64_t left = n;
    int r;
    settled_way way;
    uc->hist->record_at(uc->PC);
    uc->events->count = 0;
    cl_exec_hist::cursor entries = uc->hist->take_cursor();
    for (;;) {
      if constexpr (!held)
        uc->inst_exec++;
      way = settled_step<known>(uc, facts, r);
      if (way != settled_way::on)
        break;
      // Apart from the test above, so that the decrement's flags end the loop.
      if (--left == 0)
        break;
      entries.record_entry(uc->PC);
      if constexpr (!held)
        uc->hist->put_back(entries, 1);
    }
    const uint64_t steps = n - left + (way == settled_way::on ? 0 : 1);   // a step that ended the run is not off left
    if constexpr (held) {
      uc->inst_exec += uint32_t(steps);   // modulo 2^32, as one by one
      uc->hist->put_back(entries, steps - 1);
    } else
      uc->hist->put_back(entries, 0);
    res = settled_step_left(uc, way, r);
    return steps;
  }
  // The parts of a settled step a core may give forms of its own (found by
  // name on C): its own conditions, the instruction (here the quiet one),
  // what the exact step does after it, and the interrupt selection.
  template <class C> static bool settled_own(C *) { return true; }
  // Whether the tick of C's plain step (the tickers' count and C's
  // hardware_ticked) moves no step setting: true for a C whose
  // hardware_ticked does nothing, so that the test after it is left out.
  static constexpr bool settled_tick_still = false;
  template <class C> static bool settled_plain(C *uc) { return uc->it_sources->count == 0 && uc->ticking.elements.empty(); }
  // begin_instruction without emptying the events and counting the
  // instruction (settled_loop does both); a core with fields of its own to
  // begin gives its own form.
  template <class C> [[gnu::always_inline]] static void settled_begin_on(C *uc)
  {
    uc->jump_mark = false;
    uc->executing = true;
    uc->inst_ticks = 0;
  }
  template <class C> [[gnu::always_inline]] static int settled_run_on(C *uc)
  {
    return uc->template run_instruction_as<true>();
  }
  template <class C> [[gnu::always_inline]] static int settled_run_end_on(C *, int res) { return res; }
  // Without a source select_interrupt clears the pending flag and takes
  // nothing. A level it enters moves the number, and the run ends there
  // (settled_go_on). It begins with executing still set (settled_step): a
  // selection that calls anything clears it first, as the exact finish
  // does.
  template <int known, class C>
  [[gnu::always_inline]] static int settled_select_on(C *uc, const settled_facts &f, bool &go_on)
  {
    if (known == known_plain || f.no_sources) [[likely]] {
      uc->irq_pending = false;
      return resGO;
    }
    uc->executing = false;
    const int r = uc->select_interrupt();
    go_on = settled_go_on(uc, f, r);
    return r;
  }
  // Whether a run goes on after a selection that answered r: not when it
  // moved the number (an interrupt entered), so that the next step begins
  // with no event (see settled_loop); nor when it led PC back to the step's
  // start: the caller's self-jump test looks at that as it does after an
  // exact step, and the next step's address differs from the newest entry.
  template <class C> [[gnu::always_inline]] static bool settled_go_on(C *uc, const settled_facts &f, int r)
  {
    return r == resGO && !settings_moved(f) && uc->PC != uc->instPC;
  }
  // Where a settled step left: the run goes on; the exact step takes over
  // after the instruction (it answered anything but 0, or the number moved
  // in it), after the hardware's tick (the number moved in it) or at the
  // step's end (PC at the step's start); or the interrupt selection ended
  // the run, the step done.
  enum class settled_way
  {
    on,
    after_run,
    after_tick,
    at_start,
    selected,
  };
  // The settled part of a step; res: the instruction's answer (after_run)
  // or the step's (on, selected).
  template <int known, class C>
  [[gnu::always_inline]] static settled_way settled_step(C *uc, const settled_facts &f, int &res)
  {
    // PC is recorded and the events emptied (settled_loop).
    C::settled_begin_on(uc);
    uc->instPC = uc->PC;
    res = C::settled_run_on(uc);
    if (res != resGO || settings_moved(f)) [[unlikely]]
      return settled_way::after_run;
    C::template finish_ticks_on<known>(uc);
    if (!(known == known_plain && C::settled_tick_still) && settings_moved(f)) [[unlikely]]
      return settled_way::after_tick;
    // executing stays set up to the next step's begin, which sets it again:
    // nothing before it looks at it but an interrupt selection, which
    // clears it first (settled_select_on), and the step's end when the run
    // ends (settled_step_left).
    if (uc->PC == uc->instPC) [[unlikely]]
      return settled_way::at_start;
    bool go_on = true;
    res = C::template settled_select_on<known>(uc, f, go_on);
    return go_on ? settled_way::on : settled_way::selected;
  }
  // The exact step's part of a step that left the run the way it did, from
  // the answer res of its settled part; the step's answer.
  template <class C> [[gnu::noinline]] static int settled_step_left(C *uc, settled_way way, int res)
  {
    switch (way) {
    case settled_way::after_run:
      return step_after_run<true>(uc, C::settled_run_end_on(uc, res));
    case settled_way::after_tick:
      finish_reports_on(uc);
      return step_end<true>(uc, resGO);
    case settled_way::at_start:
      uc->executing = false;
      return step_end<true>(uc, resGO);
    case settled_way::on:
      uc->executing = false;
      break;
    case settled_way::selected:
      break;
    }
    return res;
  }

  // Interrupts
  virtual int report_unknown_code(t_mem code = 0);
  virtual int select_interrupt();
  // select_interrupt's answer without a call while no source exists: the
  // pending flag cleared, nothing taken.
  int select_interrupt_of_sources()
  {
    if (it_sources->count == 0) {
      irq_pending = false;
      return 0;
    }
    return cl_uc::select_interrupt();
  }
  virtual int irq_priority(int) { return 0; }
  virtual int program_level() { return 0; }
  virtual int accept_interrupt(it_level *il);
  virtual bool interrupts_enabled() { return false; }
  virtual cl_it_src *find_it_src(int code);
  virtual int at_quit() { return 0; }

  // Breakpoints and events
  virtual cl_fetch_brk *breakpoint_at(t_addr addr);
  virtual cl_ev_brk *find_event_brk(t_addr addr, const char *event_id);
  virtual cl_brk *find_brk_by_number(int nr);
  virtual cl_brk *find_brk_in(brk_coll *coll, int nr);
  virtual void remove_event_brk(t_addr addr, const char *event_id);
  virtual bool remove_brk(int nr);
  virtual int remove_all_brk();
  virtual int next_brk_number();
  virtual cl_ev_brk *make_event_brk_at(int kind, cl_address_space *space, char op, t_addr addr,
                                       int hit_limit);
  virtual cl_ev_brk *make_event_brk(int kind, cl_memory_cell *cell, char op, int hit_limit);
  virtual int check_events();
  virtual void set_stop_timer(cl_time_measurer *t);

  // Disassembly support
  virtual char *disassemble_code();
  virtual char *disassemble(t_addr addr, const char **comment);
  virtual const dis_row *dis_table();
  virtual const dis_row *dis_row_at(t_mem code) { (void)code; return dis_table(); }
  virtual int print_disassembly(t_addr addr, cl_console_base *con, bool line_end);
  virtual void print_disassembly_line(t_addr addr, cl_console_base *con);
  virtual void print_registers(cl_console_base *con);
  virtual int instruction_length(t_addr addr);
  virtual char branch_kind(t_addr addr);
  virtual int is_call(t_addr addr);
  virtual int longest_instruction();
  virtual t_addr next_instruction_address(t_addr addr)
  {
    return addr + t_addr(instruction_length(addr));
  }
  // Symbol lookup in the variable registry (framework/symbols.cc).
  virtual cl_var *cell_name_text(t_addr addr, cl_memory *mem, int bit_high, int bit_low,
                                 cl_console_base *con, const char *prefix);
  virtual bool symbol_value(const char *aname, cl_memory **mem, t_addr *addr);
  virtual bool find_var(const char *aname, cl_memory_cell **cell);
  virtual const name_entry *find_name_in_table(const name_entry *table, char *aname);
  virtual chars address_name(cl_memory_cell *cell, int bit_high, int bit_low);
  virtual chars cell_symbol(cl_memory_cell *cell) { return address_name(cell, -1, -1); }
  virtual t_mem read_word(cl_memory *mem, t_addr addr);
  virtual cl_cvar *var_by_name(const char *aname);
  virtual cl_memory *code_memory(t_addr addr, t_addr *out);
  // The bit address of a bit in a bit-addressable memory; none here.
  virtual long bit_address(cl_memory *, t_addr, int) { return -1; }

  virtual int expression_default() { return -1; }
  // An added address space is announced with ev_address_space_added.
  bool handle_event(cl_event &event) override;
  virtual void address_space_added(cl_address_space *) {}
  // Keeps an error of the current instruction in "errors in uc", stamped
  // with whether an instruction is executing and its start address.
  virtual void record_error(cl_error *error);
  virtual void report_errors(int count);

  // Removes and destroys the operators of every cell given to
  // register_cell_var. A core whose register cells are its own members
  // calls it in its destructor, while the cells still exist.
  void drop_register_cell_operators();
  // Ticks of the ticker "time" (0 once it was deleted).
  uint32_t tick_count() const { return ticks ? ticks->ticks : 0; }
  bool in_interrupt() const
  {
    return it_levels->count > 0 && static_cast<const it_level *>(it_levels->item_array()[0])->level >= 0;
  }
  cl_sim *get_sim() { return sim; }

  itab_member member_table[3 * 256];
  double xtal;
  double xtal_period;
  void *type;
  step_setting<int> state;   // uc_state
  cl_xtal_option *xtal_option;
  cl_stop_selfjump_option *selfjump_option;
  t_addr PC;
  t_addr instPC;          // start address of the current instruction
  t_addr PC_mask;
  cl_pc_cell PC_cell;
  bool executing;         // from begin_instruction to the end of finish_instruction
  bool jump_mark;         // a branch onto itself that is no endless loop (no self-jump stop); cleared per instruction
  cl_ticker *ticks, *isr_ticks, *idle_ticks, *halt_ticks;
  cl_list *counters;      // tickers by index; slot 0 stays empty
  int inst_ticks;         // cycles of the current instruction
  uint32_t inst_exec;     // instructions executed
  uint32_t fetches, reads, writes;
  bool stop_selfjump;
  int last_brk_nr;
  brk_coll *fbrk;
  brk_coll *ebrk;
  cl_display_list *displays;
  cl_sim *sim;
  cl_time_measurer *stop_timer;
  cl_hw *cpu;
  cl_hws *hws;
  cl_exec_hist *hist;
  cl_memory_list *memchips;
  cl_memory_list *address_spaces;
  cl_address_space *rom_space;
  cl_address_space *variables;
  cl_var_list *vars;
  cl_address_space *hw8msg;         // messages of the simulator interface
  cl_memory_chip *hw8msg_chip;
  cl_irqs *it_sources;
  cl_list *it_levels;     // newest first; the bottom record stays
  cl_list *st_ops;        // "stack operations"
  cl_list *errors;        // "errors in uc", owned
  cl_list *events;        // "events in uc": breakpoints hit, not owned
  bool irq_pending;
  bool break_request;     // one-shot break at the next fetch
  t_addr sp_max;

protected:
  // One step of do_instruction (exact: with the self-jump test) or of its
  // fast form, on a controller of static type C: a core that made its step
  // operations final and runs the step on itself calls them directly.
  // A quiet step (no_fetch_breaks) runs the instruction without the
  // fetch-break test, for a C whose run_instruction is final.
  template <bool exact, class C, bool no_fetch_breaks = false>
  [[gnu::always_inline]] static int instruction_step(C *uc)
  {
    if (uc->state != stGO) {
      if (exact)
        uc->finish_instruction();
      else
        uc->finish_instruction_fast();
      return step_end<exact>(uc, resGO);
    }
    if (exact)
      uc->begin_instruction();
    else
      uc->begin_instruction_fast();
    uc->instPC = uc->PC;
    int res;
    if constexpr (no_fetch_breaks)
      res = uc->template run_instruction_as<true>();
    else
      res = uc->run_instruction();
    return step_after_run<exact>(uc, res);
  }
  // The step after its instruction answered res: the finish, then its end.
  template <bool exact, class C> [[gnu::always_inline]] static int step_after_run(C *uc, int res)
  {
    if (res == resINV_INST) [[unlikely]]
      uc->PC = uc->instPC;
    if (exact)
      uc->finish_instruction();
    else
      uc->finish_instruction_fast();
    return step_end<exact>(uc, res);
  }
  // The step after its finish: a stop code, the jump to itself, the
  // interrupt selection.
  template <bool exact, class C> [[gnu::always_inline]] static int step_end(C *uc, int res)
  {
    if (res != resGO) [[unlikely]] {
      if (res != resNOT_DONE)
        return res;
    }
    if (exact && uc->PC == uc->instPC && res == resGO && uc->stop_selfjump && !uc->jump_mark) [[unlikely]]
      return resSELFJUMP;
    const int r = uc->select_interrupt();
    return r ? r : res;
  }
  // The errors reported, then the events checked (the result).
  int finish_reports();
  // fetch_break_hit while the simulator runs: the break request, then the
  // breakpoint at PC.
  bool fetch_break_at_pc();
  // The tickers that count now: the running ones of "counters" whose kind
  // applies (0 always, 1 in an interrupt, 2 in Idle, 3 in PowerDown), in
  // the order of kinds and then slots. Rebuilt when the list, the interrupt
  // levels (every change of them passes their list), a ticker's run flag or
  // kind or the state changed since it was made: each of them moves
  // step_setting_changes, so that a tick tests one number and counts a flat
  // list.
  struct tick_plan
  {
    std::vector<cl_ticker *> tickers;
    // The one ticker when there is exactly one and it counts up: its count
    // is then the two additions of count() without the direction test (the
    // direction is a step setting, so the plan is made again when it moves).
    cl_ticker *single_up = nullptr;
    // step_setting_changes when it was made (the constructor sets a value
    // the counter does not have: the first tick makes the plan).
    uint32_t setting_changes = 0;
  };
  [[gnu::always_inline]] bool tick_plan_current() const
  {
    return plan.setting_changes == step_setting_changes.load(std::memory_order_relaxed);
  }
  void make_tick_plan();
  // The tickers' share of a tick: n ticks, that many seconds, for each
  // ticker that counts now.
  template <int known = known_nothing> [[gnu::always_inline]] void count_tickers(uint32_t n, double seconds)
  {
    if (known == known_nothing && !tick_plan_current()) [[unlikely]]
      make_tick_plan();
    if (cl_ticker *tk = plan.single_up; known == known_plain || tk) [[likely]] {
      tk->ticks += n;
      tk->time += seconds;
      return;
    }
    for (cl_ticker *tk : plan.tickers)
      tk->count(n, seconds);
  }
  // The tickers' share of two ticks in a row, a then b, with the plan looked
  // at once: every ticker counts a, then b, as it does by two calls of
  // count_tickers. Exact, since the tickers count apart from each other and
  // nothing between the two calls changes the plan's key.
  template <int known = known_nothing>
  [[gnu::always_inline]] void count_tickers_twice(uint32_t a, double sa, uint32_t b, double sb)
  {
    if (known == known_nothing && !tick_plan_current()) [[unlikely]]
      make_tick_plan();
    if (cl_ticker *tk = plan.single_up; known == known_plain || tk) [[likely]] {
      tk->ticks += a;
      tk->time += sa;
      tk->ticks += b;
      tk->time += sb;
      return;
    }
    for (cl_ticker *tk : plan.tickers) {
      tk->count(a, sa);
      tk->count(b, sb);
    }
  }
  tick_plan plan;

  // Whether a switched-on element has a tick of its own. An element whose
  // tick is empty changes nothing when ticked; while none that has one is on
  // the cycles need no loop (nothing else can switch an element on in
  // between). Whether an element's tick is empty belongs to its class, so
  // the elements with a tick are looked up again only when the list changed;
  // their switches are read every time.
  // known: what a settled run knows (see step_known).
  template <int known = known_nothing> bool elements_tick()
  {
    if (known == known_nothing && ticking.setting_changes != step_setting_changes.load(std::memory_order_relaxed)) [[unlikely]]
      find_ticking_elements();
    for (cl_hw *h : ticking.elements)
      if (h->on)
        return true;
    return false;
  }
  struct ticking_elements
  {
    std::vector<cl_hw *> elements;   // of the hardware list, with a tick of their own
    // step_setting_changes when they were found (the constructor sets a
    // value the counter does not have: the first step looks them up).
    uint32_t setting_changes = 0;
  };
  void find_ticking_elements();
  ticking_elements ticking;
  // Every switched-on element's tick(1) once per cycle, in list order.
  void tick_elements(int cycles);
  // The line of record_pc in "addr.txt".
  void trace_pc();

  t_mem reg_dummy;        // storage of a register cell until it is decoded
  cl_list *reg_cells;     // cells given to register_cell_var
  FILE *trace_file;
};

inline void cl_exec_hist::record()
{
  if (uc)
    record_at(uc->PC);
}

inline void cl_exec_hist::record_at(t_addr pc)
{
  if (newest == pc) {
    hist[added & (slots - 1)].nr++;
    return;
  }
  entry &e = hist[++added & (slots - 1)];
  e.nr = 1;
  e.addr = pc;
  newest = pc;
}

#endif
