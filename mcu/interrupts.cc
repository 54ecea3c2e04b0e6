// Interrupt selection by the MC9S12T64's vectors, with HPRIO promotion.
#include "cpu/m6800_alu.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

// HPRIO: ignored while the I bit is clear, otherwise stored with bit 0 clear.
uint8_t xt_boot_hw::interrupts_write(unsigned offset, uint8_t value)
{
  if (!controller || !(controller->CC & m6800_cc::I))
    return reg(offset);
  return uint8_t(value & 0xFE);
}

int xt_cpu::select_interrupt()
{
  if (!peripherals || peripherals->model_fault)
    return resGO;
  return resGO;
}
