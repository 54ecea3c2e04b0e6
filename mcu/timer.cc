// The enhanced capture timer: TCNT with its prescaler, input capture and
// output compare on eight channels, overflow and forced compares.
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t tffca = 0x10;  // TSCR1: fast flag clear

unsigned channel_of(unsigned offset) { return (offset - xt_reg::TC0) / 2; }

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

// CFORC stores 0; TCNT ignores writes; TCx of an output compare is stored
// (clearing its flag under fast flag clear), of an input capture ignored.
uint8_t xt_boot_hw::timer_write(unsigned offset, uint8_t value)
{
  const bool fast_clear = reg(xt_reg::TSCR1) & tffca;
  if (offset == xt_reg::CFORC)
    return 0;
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

void xt_boot_hw::timer_step(uint32_t) {}

void xt_boot_hw::output_compare_action(unsigned) {}
