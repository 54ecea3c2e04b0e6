// The enhanced capture timer: TCNT with its prescaler, input capture and
// output compare on eight channels, overflow and forced compares.
//
// The output levels of the output-compare channels are the timer's own; the
// port T pins show them where a channel has a pin action (mcu/ports.cc).
#include "mcu/peripheral_block.h"

#include <bit>

namespace {

constexpr uint8_t tffca = xt_tscr1_fast_clear;
constexpr uint8_t tcre = 0x08;   // TSCR2: counter reset by a channel 7 match
constexpr uint8_t tof = 0x80;    // TFLG2: overflow

unsigned channel_of(unsigned offset) { return (offset - xt_reg::TC0) / 2; }

unsigned tc_offset(unsigned channel) { return xt_reg::TC0 + 2 * channel; }

// Two bits per channel, channels 0-3 in the low control byte, 4-7 in the high.
unsigned channel_field(uint8_t high, uint8_t low, unsigned channel)
{
  return channel < 4 ? (low >> (2 * channel)) & 3 : (high >> (2 * (channel - 4))) & 3;
}

bool capture_edge(unsigned edges, bool rising)
{
  return edges == 3 || (edges == 1 && rising) || (edges == 2 && !rising);
}

}  // namespace

void xt_boot_hw::timer_reset() { timer = {}; }

// TCNT and TCx read as stored; under fast flag clear a TCNT read clears
// TFLG2 and a TCx read clears the flag of an input-capture channel.
uint8_t xt_boot_hw::timer_read(unsigned offset)
{
  const bool fast_clear = reg(xt_reg::TSCR1) & tffca;
  if (offset == xt_reg::TCNT || offset == xt_reg::TCNT + 1) {
    if (fast_clear)
      reg(xt_reg::TFLG2) = 0;
  } else {
    const unsigned k = channel_of(offset);
    if (fast_clear && !((reg(xt_reg::TIOS) >> k) & 1))
      reg(xt_reg::TFLG1) &= uint8_t(~(1u << k));
  }
  return reg(offset);
}

// CFORC forces the actions of its output-compare channels and stores 0;
// TCNT ignores writes; TCx of an output compare is stored (clearing its flag
// under fast flag clear), of an input capture ignored.
uint8_t xt_boot_hw::timer_write(unsigned offset, uint8_t value)
{
  const bool fast_clear = reg(xt_reg::TSCR1) & tffca;
  if (offset == xt_reg::CFORC) {
    const uint8_t forced = uint8_t(value & reg(xt_reg::TIOS));
    for (unsigned k = 0; k < 8; k++)
      if ((forced >> k) & 1)
        output_compare_action(k);
    return 0;
  }
  if (offset == xt_reg::TCNT || offset == xt_reg::TCNT + 1) {
    if (fast_clear)
      reg(xt_reg::TFLG2) = 0;
    return reg(offset);
  }
  const unsigned k = channel_of(offset);
  if (!((reg(xt_reg::TIOS) >> k) & 1))
    return reg(offset);
  if (fast_clear)
    reg(xt_reg::TFLG1) &= uint8_t(~(1u << k));
  return value;
}

// Input capture on the channels whose pin changed.
void xt_boot_hw::timer_capture(uint8_t pins, uint8_t changed)
{
  const uint8_t tctl3 = reg(xt_reg::TCTL3), tctl4 = reg(xt_reg::TCTL4);
  for (unsigned k = 0; k < 8; k++) {
    if (!((changed >> k) & 1) || !capture_edge(channel_field(tctl3, tctl4, k), (pins >> k) & 1))
      continue;
    const uint16_t tcnt = reg16(xt_reg::TCNT);
    set_reg16(tc_offset(k), tcnt);
    reg(xt_reg::TFLG1) |= uint8_t(1u << k);
    timer_edges++;
    emit_event(xt_event_capture, k, tcnt);
  }
}

// TCNT advances by that many ticks. Ticks at which nothing can happen (no
// overflow, no compare match, no counter reset) are skipped in one addition;
// the others take the full rule one at a time.
void xt_boot_hw::timer_count(uint32_t ticks)
{
  while (ticks) {
    const uint32_t quiet = timer_quiet_ticks();
    if (quiet >= ticks) {
      set_reg16(xt_reg::TCNT, uint16_t(reg16(xt_reg::TCNT) + ticks));
      return;
    }
    set_reg16(xt_reg::TCNT, uint16_t(reg16(xt_reg::TCNT) + quiet));
    timer_tick();
    ticks -= quiet + 1;
  }
}

// Ticks from now that only count: one less than the distance to the next
// value of TCNT at which the counter wraps or an output compare matches.
uint32_t xt_boot_hw::timer_quiet_ticks()
{
  const uint16_t tcnt = reg16(xt_reg::TCNT);
  const uint8_t tios = reg(xt_reg::TIOS);
  uint32_t nearest = 0x10000u - tcnt;  // the wrap to 0
  for (unsigned compares = tios; compares; compares &= compares - 1) {  // the output compares only
    const unsigned k = unsigned(std::countr_zero(compares));
    const uint32_t distance = uint16_t(reg16(tc_offset(k)) - tcnt);
    if (distance && distance < nearest)
      nearest = distance;
  }
  // A channel 7 reset at 0 holds the counter at 0 and matches at every tick.
  if ((reg(xt_reg::TSCR2) & tcre) && (tios & 0x80) && reg16(xt_reg::TC7) == 0)
    nearest = 1;
  return nearest - 1;
}

// One TCNT tick: overflow, the compares of channels 0 to 6, then 7, and the
// counter reset by channel 7.
void xt_boot_hw::timer_tick()
{
  const uint8_t tios = reg(xt_reg::TIOS);
  const uint16_t tc7 = reg16(xt_reg::TC7);
  const bool reset_by_7 = (reg(xt_reg::TSCR2) & tcre) && (tios & 0x80);
  uint16_t next = uint16_t(reg16(xt_reg::TCNT) + 1);
  bool overflow = next == 0;
  if (reset_by_7) {
    overflow = overflow && tc7 != 0;
    if (tc7 == 0)
      next = 0;
  }
  if (overflow) {
    reg(xt_reg::TFLG2) |= tof;
    timer.output_levels ^= uint8_t(reg(xt_reg::TTOV) & tios);
  }
  for (unsigned k = 0; k < 8; k++) {
    if (!((tios >> k) & 1) || next != reg16(tc_offset(k)))
      continue;
    reg(xt_reg::TFLG1) |= uint8_t(1u << k);
    output_compare_action(k);
    timer_matches++;
  }
  set_reg16(xt_reg::TCNT, reset_by_7 && next == tc7 ? 0 : next);
}

// The pin action of TCTL1/TCTL2 on the channel's output level: toggle,
// clear or set. Channels under OC7M follow channel 7 instead: at its every
// action they take their OC7D bits.
void xt_boot_hw::output_compare_action(unsigned channel)
{
  const uint8_t oc7m = reg(xt_reg::OC7M);
  const uint8_t bit = uint8_t(1u << channel);
  if (!(oc7m & bit)) {
    switch (channel_field(reg(xt_reg::TCTL1), reg(xt_reg::TCTL2), channel)) {
    case 1:
      timer.output_levels ^= bit;
      break;
    case 2:
      timer.output_levels &= uint8_t(~bit);
      break;
    case 3:
      timer.output_levels |= bit;
      break;
    default:
      break;
    }
  }
  if (channel == 7) {
    const uint8_t followers = uint8_t(reg(xt_reg::TIOS) & oc7m);
    timer.output_levels = uint8_t((timer.output_levels & ~followers) | (reg(xt_reg::OC7D) & followers));
  }
}
