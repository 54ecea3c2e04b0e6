// The SPI master and the external serial storage chip on its bus.
#include "mcu/peripheral_block.h"

void xt_boot_hw::spi_reset()
{
  spi = {};
  storage = {};
}

uint8_t xt_boot_hw::spi_read(unsigned offset) { return reg(offset); }

uint8_t xt_boot_hw::spi_write(unsigned offset, uint8_t value)
{
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::spi_advance(uint32_t) {}

void xt_boot_hw::storage_chip_select(bool) {}
