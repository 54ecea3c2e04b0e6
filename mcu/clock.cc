// The clock generator: PLL lock, real-time interrupt and COP watchdog.
#include "mcu/peripheral_block.h"

void xt_boot_hw::clock_reset() { clock = {}; }

// SYNR, REFDV and PLLCTL are stored, RTICTL without bit 7, ARMCOP as 0;
// COPCTL takes only its first write after reset, masked.
uint8_t xt_boot_hw::clock_write(unsigned offset, uint8_t value)
{
  if (offset == xt_reg::COPCTL) {
    if (clock.cop_written)
      return reg(offset);
    clock.cop_written = 1;
  }
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::clock_advance(uint32_t) {}
