// The DA660 controller: the HC12 core with the MC9S12T64 peripheral block.
//
// What it adds to the core: it refuses the banked CALL and RTC, marks the
// time an instruction executes (register side effects happen only then),
// hands each instruction's bus cycles to the block's time engine in one
// piece, takes interrupts through the chip's vectors, and halts with 101 once
// the block has recorded a model fault.
#pragma once

#include <array>

#include "cpu/hc12.h"
#include "cpu/m6800_alu.h"
#include "framework/sim.h"
#include "mcu/peripheral_block.h"

// What model_fault_flag points to while there is no block.
inline const bool xt_no_model_fault = false;

class xt_cpu : public cl_m68hc12
{
public:
  explicit xt_cpu(cl_sim *asim);

  const char *id_string() override;
  // The core's page-register element "cpu" does not exist here.
  void make_cpu_hw() override;
  // Creates the peripheral block "xtboot"; a program's variant may create
  // further elements before it (the generic tick path then runs).
  void create_hw_elements() override;
  // All cycles to the block's time engine in one call while the block is the
  // only element and reference stepping is off; otherwise every switched-on
  // element once per cycle.
  // Final, as the three operations of the step below: a loop that steps an
  // xt_cpu calls them directly.
  // Both inline (below), so that a loop stepping an xt_cpu runs the whole
  // step without a call while nothing is to do.
  [[gnu::always_inline]] void tick_hardware(int cycles) final { tick_hardware_as<known_nothing>(cycles); }
  // known: what a settled run knows (see step_known); in one the block is
  // alone, with no reference stepping and no model fault.
  template <int known> [[gnu::always_inline]] void tick_hardware_as(int cycles);
  [[gnu::always_inline]] int finish_instruction() final { return finish_on(this); }
  [[gnu::always_inline]] void finish_instruction_fast() final { finish_fast_on(this); }
  int run_instruction() final { return run_instruction_as<false>(); }
  // settled: without the model-fault tests (in a settled run the fault moves
  // step_setting_changes; settled_run_end_on tests it then).
  template <bool no_fetch_breaks, bool settled = false> int run_instruction_as();
  // Interrupt selection by the chip's vectors (mcu/interrupts.cc); nothing
  // to select while the I bit masks the sources or an instruction holds
  // them off.
  int select_interrupt() final
  {
    if (interrupts_held())
      return resGO;
    return take_pending_interrupt();
  }
  bool interrupts_held() const { return (CC & m6800_cc::I) || interrupt_hold_off; }
  int take_pending_interrupt();
  // The framework's step on this controller: the operations above are
  // called directly. Inline, so that a loop stepping an xt_cpu runs the step
  // without a call and keeps its counts in registers.
  [[gnu::always_inline]] int do_instruction() final
  {
    record_pc();
    return instruction_step<true>(this);
  }
  int do_instruction_fast() final { return instruction_step<false>(this); }
  // The settled run's parts on this controller (see cl_uc::settled_steps):
  // the block must be the only element, with neither reference stepping nor
  // a model fault, all three moving step_setting_changes when they change
  // (a model fault only from false to true; a settled run never begins with
  // one).
  // Interrupts: nothing while they are held off (an interrupt entered moves
  // the number and ends the run, see cl_uc::settled_go_on); executing is
  // cleared before a look, as the exact finish leaves it.
  // The code space within 64 KB, and the core's own conditions last: the
  // code space from 0, its run window's guard looked at as the run begins.
  template <class C> static bool settled_own(C *uc)
  {
    return uc->block_alone() && !uc->peripherals->reference_stepping && !*uc->model_fault_flag &&
           uc->rom_space->highest_valid_address() <= 0xFFFF && cl_m68hc12::settled_own(uc);
  }
  template <class C> [[gnu::always_inline]] static int settled_run_on(C *uc)
  {
    return uc->template run_instruction_as<true, true>();
  }
  template <class C> [[gnu::always_inline]] static int settled_run_end_on(C *uc, int res)
  {
    return *uc->model_fault_flag ? resHALT : res;
  }
  template <int known, class C> [[gnu::always_inline]] static void tick_hardware_on(C *uc, int cycles)
  {
    uc->template tick_hardware_as<known>(cycles);
  }
  // Its interrupt selection and tick of the hardware look at neither the
  // interrupt sources nor the ticking elements; the block's events reach no
  // sink, which might read the history or inst_exec.
  template <class C> static bool settled_plain(C *uc) { return !uc->peripherals->event_sink; }
  template <int known, class C>
  [[gnu::always_inline]] static int settled_select_on(C *uc, const settled_facts &f, bool &go_on)
  {
    if (uc->interrupts_held()) [[likely]]
      return resGO;
    uc->executing = false;
    const int r = uc->take_pending_interrupt();
    go_on = settled_go_on(uc, f, r);
    return r;
  }

  // RTI: may clear X but never set it.
  int return_from_interrupt() override;

  // Adds the peripheral block to the hardware list and remembers it.
  void add_peripheral_block();
  // The interrupt entry, once take_pending_interrupt found a source pending.
  [[gnu::cold]] int take_interrupt();

  xt_boot_hw *peripherals = nullptr;  // owned by the hardware list
  // The block's model_fault once the block exists (a false constant before):
  // the step's two fault tests read it without testing for the block.
  const bool *model_fault_flag = &xt_no_model_fault;
  bool in_instruction = false;        // an instruction or interrupt entry executes

private:
  // Whether the block exists and is the only element, found again only when
  // step_setting_changes moved: the block is made before it joins the
  // hardware list, and every change of the list moves the counter.
  [[gnu::always_inline]] bool block_alone()
  {
    if (block_alone_at == step_setting_changes.load(std::memory_order_relaxed)) [[likely]]
      return true;
    return find_block_alone();
  }
  bool find_block_alone();
  // step_setting_changes when the block was found alone (the constructor
  // sets a value the counter does not have: the first tick looks).
  uint32_t block_alone_at = step_setting_changes.load(std::memory_order_relaxed) - 1;
};

// The banked-memory instructions the model does not support (CALL 0x4A,
// 0x4B, RTC 0x0A), by opcode byte: the step's test is one load.
inline constexpr std::array<bool, 256> xt_banked_opcodes = [] {
  std::array<bool, 256> t{};
  t[0x4A] = t[0x4B] = t[0x0A] = true;
  return t;
}();
inline bool xt_is_banked_call_or_return(t_mem opcode) { return xt_banked_opcodes[opcode & 0xFF]; }

// The banked-call refusal: its line, the model fault, the halt.
[[gnu::cold]] int xt_refuse_banked_call(xt_cpu *uc);

template <int known> [[gnu::always_inline]] inline void xt_cpu::tick_hardware_as(int cycles)
{
  constexpr bool settled = known != known_nothing;
  if (!settled && !block_alone()) [[unlikely]] {
    cl_uc::tick_hardware(cycles);   // every switched-on element, cycle by cycle
    return;
  }
  if (!settled && peripherals->reference_stepping) [[unlikely]] {
    // The block alone, cycle by cycle, without the walk of the list.
    if (cycles > 0)
      peripherals->tick_cycles(uint32_t(cycles));
    hardware_ticked(cycles);
    return;
  }
  // A settled run's instructions count their cycles up from 0, never below.
  if (settled)
    peripherals->schedule_instruction(uint32_t(cycles));
  else if (!peripherals->model_fault && cycles > 0)
    peripherals->schedule_peripherals(uint32_t(cycles));
}

template <bool no_fetch_breaks, bool settled> [[gnu::always_inline]] inline int xt_cpu::run_instruction_as()
{
  if (!settled && *model_fault_flag) [[unlikely]]
    return resHALT;
  int result;
  t_mem code;
  // A step without the fetch-break test (settled, or quiet) has nothing
  // run between the banked-call test and the opcode's read: while the
  // table serves that read (no hook, the byte get answers; PC within the
  // 64 KB code space) the test looks at the byte the fetch then takes.
  // Within a settled run the block announces every raise of a read guard
  // (the flash launch, TSCR1's fast flag clear), and settled_own looked at
  // the guard as the run began: its window needs no test of the guard.
  uintptr_t window;
  const bool windowed = settled ? rom_space->run_code_window(PC, code, window)
                                : no_fetch_breaks && rom_space->code_window(PC, code, window);
  if (windowed) [[likely]] {
    if (xt_is_banked_call_or_return(code)) [[unlikely]]
      return xt_refuse_banked_call(this);
    in_instruction = true;
    result = run_step<true, true, true>(code, window);
  } else {
    // get by the code stream's page copy: get's answer (framework/memory.h).
    if (xt_is_banked_call_or_return(rom_space->get_code(PC & 0xFFFF))) [[unlikely]]
      return xt_refuse_banked_call(this);
    in_instruction = true;
    // The framework's quiet step (no_fetch_breaks) set instPC to PC.
    result = run_step<no_fetch_breaks, false, no_fetch_breaks>();
  }
  in_instruction = false;
  if (!settled && *model_fault_flag) [[unlikely]]
    return resHALT;
  return result;
}

// The controller types the programs install: "HC12", 0x20, 1, "hc12",
// "cmos", then the end row.
extern const controller_type_entry hc12_controller_types[];

class xt_sim : public cl_sim
{
public:
  explicit xt_sim(cl_app_base *the_app) : cl_sim(the_app) {}
  cl_uc *create_controller() override;
};

inline constexpr char xt_cpu_id[] = "DA660 partial MCU model (MC9S12T64 reference)";
