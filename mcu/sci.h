// State of one serial communication interface (8N1 only) and of the peer on
// its line: the bytes the peer sends, queued by fixture cells 26 and 27.
//
// mcu/sci.cc implements these xt_boot_hw members: sci_reset, sci_read
// (SCIxSR1, SCIxDRL), sci_write (SCIxCR1, SCIxCR2, SCIxDRL) and sci_advance
// (both interfaces, SCI0 first). The register hooks serve both interfaces;
// the offset tells which.
#pragma once

#include <cstdint>

#include "mcu/byte_queue.h"
#include "mcu/fixture_cells.h"

struct xt_sci_state
{
  uint32_t tx_countdown = 0;     // bus cycles until the frame in the shifter ends; 0 idle
  uint8_t tx_shift_byte = 0;
  uint8_t tx_holding_byte = 0;
  uint8_t tx_holding_full = 0;
  uint32_t rx_countdown = 0;     // bus cycles until the frame being received ends; 0 none
  uint32_t idle_countdown = 0;   // bus cycles until the line counts as idle; 0 not counting
  uint8_t idle_pending = 0;      // a byte was received since the last IDLE
  uint8_t seen_sr1 = 0;          // SR1 bits read as set
  uint32_t tx_count = 0;
  uint32_t rx_count = 0;
  uint32_t dropped = 0;
  xt_byte_queue<xt_rx_queue_limit> rx_queue;  // the peer's bytes, oldest first
};

inline constexpr unsigned xt_sci_count = 2;
inline constexpr unsigned xt_sci_register_stride = 8;  // SCI1 sits 8 bytes above SCI0
inline constexpr uint32_t xt_sci_frame_cycles_per_divisor = 160;
