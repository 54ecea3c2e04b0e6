// The flash command module of the two flash blocks.
#include "framework/memory.h"
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t bksel = 0x01;  // FCNFG: block select

}  // namespace

// Both blocks idle with CBEIF and CCIF; each block's protection and the
// security byte come from the image in memory.
void xt_boot_hw::flash_reset()
{
  for (unsigned b = 0; b < xt_flash_block_count; b++) {
    flash[b] = {};
    flash[b].fstat = xt_flash_fstat_reset;
    flash[b].fprot = uint8_t(rom->get(xt_flash_fprot_image_address[b]));
  }
  reg(xt_reg::FSEC) = uint8_t(rom->get(xt_flash_fsec_image_address));
  flash_show_selected();
}

uint8_t xt_boot_hw::flash_write(unsigned offset, uint8_t value)
{
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::flash_cpu_write(uint32_t address, uint8_t)
{
  if (!cell(xt_cell::flash_commands))
    report_unmodelled(address, xt_unmodelled::cpu_flash_write);
}

void xt_boot_hw::flash_advance(uint32_t) {}

void xt_boot_hw::flash_show_selected()
{
  const xt_flash_block_state &b = flash[reg(xt_reg::FCNFG) & bksel];
  reg(xt_reg::FPROT) = b.fprot;
  reg(xt_reg::FSTAT) = b.fstat;
  reg(xt_reg::FCMD) = b.command;
}
