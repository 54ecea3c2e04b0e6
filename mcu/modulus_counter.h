// State of the modulus down-counter. MCCNT reads the counter or, with RDMCL,
// the load value; writes go to the load value.
//
// mcu/modulus_counter.cc implements these xt_boot_hw members:
// modulus_reset, modulus_read (MCCNT), modulus_write (MCCTL, MCCNT) and
// modulus_advance.
#pragma once

#include <cstdint>

struct xt_modulus_state
{
  uint16_t load = 0xFFFF;
  uint16_t counter = 0xFFFF;
  uint32_t prescaler = 1;       // 1, 4, 8 or 16
  uint32_t prescale_count = 0;  // bus cycles since the last count
  uint8_t running = 0;
};
