// The serial communication interfaces SCI0 and SCI1 (8N1) and their peers.
#include "mcu/peripheral_block.h"

void xt_boot_hw::sci_reset()
{
  for (xt_sci_state &s : sci) {
    s.rx_queue.clear();
    s = {};
  }
}

uint8_t xt_boot_hw::sci_read(unsigned offset) { return reg(offset); }

uint8_t xt_boot_hw::sci_write(unsigned offset, uint8_t value)
{
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::sci_advance(uint32_t) {}
