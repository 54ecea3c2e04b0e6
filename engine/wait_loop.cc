// The wait loop of engine/wait_loop.h: learning it, measuring one pass,
// the tests that make a pass change nothing, and the passes at once.
#include <algorithm>

#include "cpu/hc12_tables.h"
#include "cpu/m6800.h"
#include "cpu/m6800_alu.h"
#include "engine/engine.h"
#include "framework/brk.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "mcu/quiet_cycles.h"

namespace {

constexpr std::uint8_t load_a = 0xB6;  // LDAA extended
constexpr std::uint8_t load_b = 0xF6;  // LDAB extended
constexpr std::uint8_t branch_ne = 0x26;
constexpr std::uint8_t branch_eq = 0x27;
constexpr std::uint8_t back_to_load = 0xFB;  // -5: from the end of the branch to the load
constexpr std::uint32_t code_length = 5;
constexpr std::uint32_t branch_offset = 3;
constexpr int taken_branch_extra = 2;  // a taken short branch's extra cycles
// Passes given at once at most: their cycles stay well inside 32 bits.
constexpr std::uint64_t most_passes = 1u << 24;

// The pair's bytes at pc, the first read alone while it is no load.
bool is_wait_loop(cl_address_space* memory, std::uint32_t pc, std::uint8_t (&code)[code_length])
{
  code[0] = std::uint8_t(memory->get(pc));
  if (code[0] != load_a && code[0] != load_b)
    return false;
  for (std::uint32_t n = 1; n < code_length; n++)
    code[n] = std::uint8_t(memory->get((pc + n) & 0xFFFF));
  return (code[3] == branch_eq || code[3] == branch_ne) && code[4] == back_to_load;
}

std::uint32_t flag_address(const std::uint8_t (&code)[code_length])
{
  return std::uint32_t(code[1]) << 8 | code[2];
}

// A read of the cell at the address changes nothing and nothing watches it:
// RAM without operators, or the flash window with only the block's hook
// while its block is not busy (the hook then serves the stored byte).
bool silent_cell(xt_boot_hw& hw, cl_memory_cell* cell, std::uint32_t address)
{
  if (address < std::uint32_t(xt_register_window))
    return false;
  const int operators = cell->count_operators();
  if (address < xt_flash_window_first)
    return operators == 0;
  return operators == 1 && hw.flash[xt_flash_block(address)].busy_countdown == 0 && !cell->get_flag(FBRK);
}

}  // namespace

std::int32_t pass_wait_loop(NativeEngine& engine, std::int32_t left)
{
  WaitLoop& w = engine.wait_loop;
  xt_cpu* const uc = engine.cpu;
  xt_boot_hw* const hw = engine.hw;
  cl_address_space* const memory = uc->rom();
  const std::uint32_t pc = uc->PC & 0xFFFF;
  std::uint8_t code[code_length];

  if (pc != w.head) {
    if (is_wait_loop(memory, pc, code)) {
      w = WaitLoop();
      w.head = pc;
      std::copy(code, code + code_length, w.code);
      for (std::uint32_t n = 0; n < code_length; n++)
        w.cells[n] = memory->get_cell((pc + n) & 0xFFFF);
      w.cells[code_length] = memory->get_cell(flag_address(code));
    }
    return 0;
  }
  // Its bytes unchanged (the cells of an address space stay while it
  // exists; changed bytes are learned afresh), back from its own branch.
  for (std::uint32_t n = 0; n < code_length; n++)
    if (w.cells[n]->get() != w.code[n]) {
      w = WaitLoop();
      return 0;
    }
  if ((uc->instPC & 0xFFFF) != ((pc + branch_offset) & 0xFFFF)) {
    w.marked = false;
    return 0;
  }
  // One pass on the core, from arrival to arrival, gives the counters.
  if (!w.measured) {
    if (w.marked && uc->inst_exec - w.mark_exec == 2) {
      w.pass_fetches = uc->fetches - w.mark_fetches;
      w.pass_reads = uc->reads - w.mark_reads;
      w.pass_writes = uc->writes - w.mark_writes;
      w.pass_cycles = hw->bus_cycles - w.mark_cycles;
      w.measured = true;
    } else {
      w.marked = true;
      w.mark_exec = uc->inst_exec;
      w.mark_fetches = uc->fetches;
      w.mark_reads = uc->reads;
      w.mark_writes = uc->writes;
      w.mark_cycles = hw->bus_cycles;
      return 0;
    }
  }
  const int load_cycles = hc12_cycle_count(hc12_cycles[w.code[0]], 0);
  const int branch_cycles = hc12_cycle_count(hc12_cycles[w.code[3]], 0);
  if (w.pass_cycles != std::uint64_t(load_cycles + branch_cycles + taken_branch_extra) || w.pass_cycles == 0)
    return 0;

  // How many passes nothing can end: the run, the next callback, the block.
  std::uint64_t passes = std::uint64_t(left) / 2;
  if (engine.on_cycles) {
    const std::uint64_t now = hw->bus_cycles;
    passes = std::min(passes, engine.next_cycles_callback > now
                                ? (engine.next_cycles_callback - now - 1) / w.pass_cycles
                                : 0);
  }
  if (passes == 0)
    return 0;
  passes = std::min({ passes, xt_quiet_cycles(*hw) / w.pass_cycles, most_passes });
  if (passes == 0)
    return 0;

  // The fast step, the block its only element, nothing watching.
  if (uc->state != stGO || uc->hws->count != 1 || uc->interrupt_hold_off || uc->break_request ||
      uc->fbrk->count != 0 || uc->ebrk->count != 0)
    return 0;
  for (std::uint32_t n = 0; n < code_length; n++)
    if (!silent_cell(*hw, w.cells[n], (pc + n) & 0xFFFF))
      return 0;
  cl_memory_cell* const flag = w.cells[code_length];
  if (!silent_cell(*hw, flag, flag_address(w.code)))
    return 0;
  // The load leaves its register and CC as they are, and the branch is taken.
  const bool to_a = w.code[0] == load_a;
  cl_memory_cell& target = to_a ? static_cast<cl_memory_cell&>(uc->cell_A) : uc->cell_B;
  const std::uint8_t value = std::uint8_t(flag->get());
  const std::uint8_t reg = to_a ? uc->acc.A : uc->acc.B;
  if (reg != value || uc->CC != m6800_load8(value, uc->CC) ||
      !m6800_branch_taken(w.code[3] & 0x0F, uc->CC) || target.count_operators() != 0 ||
      uc->cell_CC.count_operators() != 0 || uc->cell_CC.get_flag(RO) || target.get_flag(RO))
    return 0;

  // The core's finish ticks the load's cycles, then the branch's count
  // and its extra cycles in one pass of two counts, which is two ticks;
  // a count of 0 is not ticked. inst_ticks keeps the branch's total, as
  // after the pass before.
  int ticks[3];
  int tick_count = 0;
  for (const int t : { load_cycles, branch_cycles, taken_branch_extra })
    if (t)
      ticks[tick_count++] = t;
  uc->tick_rounds(ticks, tick_count, passes);
  const auto p = std::uint32_t(passes);
  uc->inst_exec += 2 * p;
  uc->fetches += w.pass_fetches * p;
  uc->reads += w.pass_reads * p;
  uc->writes += w.pass_writes * p;
  hw->schedule_peripherals(std::uint32_t(passes * w.pass_cycles));
  return std::int32_t(2 * passes);
}
