// State of the enhanced capture timer: TCNT, input capture, output compare
// with its pin actions, overflow and forced compares. The registers are
// register bytes of the block; TCNT and TCx are big-endian pairs.
//
// mcu/timer.cc implements these xt_boot_hw members: timer_reset,
// timer_read (TCNT, TC0-TC7), timer_write (CFORC, TCNT, TC0-TC7), timer_step
// and output_compare_action. The capture and compare counts are the block's
// timer_edges and timer_matches.
#pragma once

#include <cstdint>

struct xt_timer_state
{
  uint32_t prescale_count = 0;  // bus cycles since the last TCNT increment
  uint8_t output_levels = 0;    // level each output-compare channel drives on its pin
  uint8_t previous_pins = 0;    // port T pins at the end of the previous timer step
  uint8_t levels_seen = 0;      // output levels those pins showed
};
