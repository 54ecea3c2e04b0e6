// State of the SPI master and of the external 512-byte serial storage chip
// (selected by PTP bit 3) that fixture cell 18 may put on its bus.
//
// mcu/spi_storage.cc implements these xt_boot_hw members: spi_reset,
// spi_read (SPI0SR, SPI0DR), spi_write (SPI0CR1, SPI0CR2, SPI0DR),
// spi_advance and storage_chip_select (PTP bit 3 changed while cell 18 is 2).
// The storage busy countdown falls in the time engine itself.
#pragma once

#include <cstdint>

struct xt_spi_state
{
  uint32_t countdown = 0;   // bus cycles until the byte in flight completes; 0 idle
  uint8_t in_flight = 0;
  uint8_t pending = 0;
  uint8_t pending_full = 0;
  uint8_t seen_sr = 0;      // SPI0SR bits read as set
  uint32_t bytes = 0;       // bytes transferred
  uint32_t dropped = 0;     // completed while SPIF was still set
};

struct xt_storage_state
{
  uint8_t selected = 0;
  uint8_t write_enabled = 0;
  uint16_t command = 0;          // the first two bytes after selection, first byte high
  uint32_t byte_count = 0;       // bytes since selection
  uint8_t data = 0;              // the last byte sent after the command
  uint32_t busy_countdown = 0;   // bus cycles of the running self-timed write
  uint32_t reads = 0;
  uint32_t writes = 0;
};

inline constexpr uint32_t xt_storage_size = 512;
inline constexpr uint32_t xt_storage_write_cycles = 1024;
