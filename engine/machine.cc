// The image into the simulated MCU, and the proof that its flash still
// holds it.
#include <stdexcept>

#include "engine/engine.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

namespace {

constexpr std::uint32_t image_load_start = 0x0200;  // below: the register block
constexpr std::uint32_t flash_start = 0x1800;

}  // namespace

void NativeEngine::reset_machine()
{
  cl_address_space* memory = cpu->rom();
  for (std::uint32_t address = image_load_start; address < engine_image_size; address++)
    memory->set(address, image[address]);
  cpu->reset();
  hw->reference_stepping = reference_stepping;
  wait_loop = WaitLoop();
  trace.clear();
  serial_replies.clear();
  output_transitions.fill(0);
  event_digest = event_digest_basis;
  event_count = 0;
}

void NativeEngine::verify_flash()
{
  cl_address_space* memory = cpu->rom();
  for (std::uint32_t address = flash_start; address < engine_image_size; address++)
    if (memory->get(address) != image[address])
      throw std::runtime_error("Flash differs from registered BIN");
}
