// State of the two flash blocks and their command module: block 0 covers
// 0x8000-0xFFFF, block 1 0x1800-0x7FFF. FPROT, FSTAT and FCMD show the block
// that FCNFG bit 0 selects.
//
// mcu/flash.cc implements these xt_boot_hw members: flash_reset (from the
// image in memory), flash_write (FCLKDIV, FCNFG, FPROT, FSTAT, FCMD),
// flash_cpu_write (a CPU write into the window), flash_advance (both blocks)
// and flash_show_selected.
#pragma once

#include <cstdint>

struct xt_flash_block_state
{
  uint8_t fstat = 0;             // image: 7 CBEIF, 6 CCIF, 5 PVIOL, 4 ACCERR
  uint8_t fprot = 0;             // image: 7 FPOPEN, 5 FPHDIS, 4:3 FPHS, 2 FPLDIS, 1:0 FPLS
  uint16_t latched_address = 0;
  uint16_t latched_data = 0;
  uint8_t sequence = 0;          // 0 idle, 1 high byte latched, 2 word latched
  uint8_t command = 0;           // 0 none, 0x20 word program, 0x40 sector erase
  uint32_t busy_countdown = 0;   // bus cycles until the command completes; 0 not busy
  uint32_t programs = 0;
  uint32_t erases = 0;
};

inline constexpr unsigned xt_flash_block_count = 2;
