/*
 * Builds the controller and its single peripheral block, and holds the rare paths that the inline
 * step leaves out of line. The block has to exist before ticks can take the direct route to its
 * time engine.
 */
#include "mcu/controller.h"

#include <cstdio>
#include <memory>

#include "mcu/peripheral_block.h"
#include "mcu/reports.h"

namespace {

// The refusal's line, apart from the run step: its text buffer would
// otherwise enlarge the step's frame.
[[gnu::noinline, gnu::cold]] void refuse_banked_call(t_addr pc)
{
  xt_banked_call_line(pc).print();
}

}  // namespace

xt_cpu::xt_cpu(cl_sim *asim) : cl_m68hc12(asim) {}

const char *xt_cpu::id_string() { return xt_cpu_id; }

void xt_cpu::make_cpu_hw() { cpu = nullptr; }

void xt_cpu::create_hw_elements() { add_peripheral_block(); }

void xt_cpu::add_peripheral_block()
{
  auto block = std::make_unique<xt_boot_hw>(this);
  block->init();
  peripherals = block.get();
  model_fault_flag = &peripherals->model_fault;
  add_hw(block.release());
}

bool xt_cpu::find_block_alone()
{
  // Loaded before the list is examined, so a change in between leaves the stamp stale and forces
  // another look; a failed look stores nothing.
  const uint32_t changes = step_setting_changes.load(std::memory_order_relaxed);
  if (!peripherals || hws->count != 1)
    return false;
  block_alone_at = changes;
  return true;
}

int xt_refuse_banked_call(xt_cpu *uc)
{
  refuse_banked_call(uc->PC & 0xFFFF);
  // With a block, the recorded fault makes later steps halt too.
  if (uc->peripherals) {
    uc->peripherals->model_fault = true;
    step_setting_changes.fetch_add(1, std::memory_order_relaxed);   // see xt_boot_hw::model_fault
  }
  return resHALT;
}

int xt_cpu::return_from_interrupt()
{
  const uint8_t x_before = CC & m6800_cc::X;
  pull_all_registers(0);
  reads += 9;
  // The pulled CC may have X set; if X was clear before the pull, it stays clear.
  if (!x_before)
    CC &= uint8_t(~m6800_cc::X);
  return resGO;
}

const controller_type_entry hc12_controller_types[] = {
  { "HC12", 0x20, 1, "hc12", "cmos" },
  { nullptr, 0, 0, nullptr, nullptr },
};

cl_uc *xt_sim::create_controller() { return new xt_cpu(this); }
