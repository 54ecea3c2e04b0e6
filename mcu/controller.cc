#include "mcu/controller.h"

#include <cstdio>
#include <memory>

#include "mcu/peripheral_block.h"
#include "mcu/reports.h"

namespace {

// The banked-memory instructions the model does not support.
bool is_banked_call_or_return(t_mem opcode)
{
  return opcode == 0x4A || opcode == 0x4B || opcode == 0x0A;
}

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
  add_hw(block.release());
}

void xt_cpu::tick_hardware(int cycles)
{
  if (!peripherals || hws->count != 1) {
    cl_uc::tick_hardware(cycles);   // every switched-on element, cycle by cycle
    return;
  }
  if (peripherals->reference_stepping) {
    // The block alone, cycle by cycle, without the walk of the list.
    if (cycles > 0)
      peripherals->tick_cycles(uint32_t(cycles));
    hardware_ticked(cycles);
    return;
  }
  if (!peripherals->model_fault && cycles > 0)
    peripherals->schedule_peripherals(uint32_t(cycles));
}

int xt_cpu::run_instruction()
{
  if (peripherals && peripherals->model_fault)
    return resHALT;
  if (is_banked_call_or_return(rom_space->get(PC & 0xFFFF))) [[unlikely]] {
    refuse_banked_call(PC & 0xFFFF);
    if (peripherals)
      peripherals->model_fault = true;
    return resHALT;
  }
  in_instruction = true;
  const int result = run_step();
  in_instruction = false;
  if (peripherals && peripherals->model_fault)
    return resHALT;
  return result;
}

int xt_cpu::return_from_interrupt()
{
  const uint8_t x_before = CC & m6800_cc::X;
  pull_all_registers(0);
  reads += 9;
  if (!x_before)
    CC &= uint8_t(~m6800_cc::X);
  return resGO;
}

const controller_type_entry hc12_controller_types[] = {
  { "HC12", 0x20, 1, "hc12", "cmos" },
  { nullptr, 0, 0, nullptr, nullptr },
};

cl_uc *xt_sim::create_controller() { return new xt_cpu(this); }
