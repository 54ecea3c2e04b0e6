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

// Bit k set where the 2-bit field k of a TCTL byte (bits 2k+1:2k) is not 0;
// the pins of port T are read every exact step, so no loop.
constexpr uint8_t xt_pin_actions(uint8_t tctl)
{
  unsigned any = (tctl | tctl >> 1) & 0x55u;   // bit 2k: field k not 0
  any = (any | any >> 1) & 0x33u;
  any = (any | any >> 2) & 0x0Fu;
  return uint8_t(any);
}

// xt_pin_actions of every TCTL byte: port T is read several times in every
// exact step, so a look-up.
struct xt_pin_action_table
{
  uint8_t of[256];
  constexpr xt_pin_action_table() : of{}
  {
    for (unsigned tctl = 0; tctl < 256; tctl++)
      of[tctl] = xt_pin_actions(uint8_t(tctl));
  }
};
inline constexpr xt_pin_action_table xt_pin_action_of{};

// Timer channels whose pins show their output level: output compares with a
// pin action in TCTL1/TCTL2 or under OC7M.
constexpr uint8_t xt_timer_driven_pins(uint8_t tios, uint8_t tctl1, uint8_t tctl2, uint8_t oc7m)
{
  const uint8_t actions = uint8_t(xt_pin_action_of.of[tctl2] | xt_pin_action_of.of[tctl1] << 4);
  return uint8_t(tios & (actions | oc7m));
}
