// The modulus down-counter: MCCTL, MCFLG and MCCNT.
#include "mcu/peripheral_block.h"

void xt_boot_hw::modulus_reset() { modulus = {}; }

uint8_t xt_boot_hw::modulus_read(unsigned offset) { return reg(offset); }

uint8_t xt_boot_hw::modulus_write(unsigned offset, uint8_t value)
{
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::modulus_advance(uint32_t) {}
