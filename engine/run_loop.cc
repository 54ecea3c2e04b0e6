// The engine's execute loop: the controller's own step (fast, or exact
// while the peripheral block asks for reference stepping), the stop rule
// after every step and the periodic vehicle callback, and after a backward
// jump the firmware's wait loop passed in one piece (engine/wait_loop.h).
// Nothing is allocated until a stop.
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void mcu_stopped(const xt_cpu* cpu, int result)
{
  throw std::runtime_error("MCU stopped at " + std::to_string(std::uint32_t(cpu->PC)) + ", result " +
                           std::to_string(result));
}

}  // namespace

void NativeEngine::run_instructions(std::int32_t count)
{
  xt_cpu* const uc = cpu;
  xt_boot_hw* const block = hw;
  for (std::int32_t i = 0; i < count; i++) {
    const int result = block->reference_stepping ? uc->do_instruction() : uc->do_instruction_fast();
    if (block->model_fault) [[unlikely]]
      mcu_stopped(uc, resHALT);
    if (result != resGO && result != resNOT_DONE) [[unlikely]]
      mcu_stopped(uc, result);
    if (on_cycles && block->bus_cycles >= next_cycles_callback) {
      next_cycles_callback = block->bus_cycles + cycles_callback_interval;
      on_cycles(block->bus_cycles);
    }
    if (uc->PC < uc->instPC) [[unlikely]]
      i += pass_wait_loop(*this, count - 1 - i);
  }
}
