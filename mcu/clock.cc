// The clock generator: PLL lock, real-time interrupt and COP watchdog.
//
// Bus cycles turn into oscillator ticks by the clock settings: without the
// PLL the bus runs at half the oscillator, with it at the oscillator times
// (SYNR + 1) / (REFDV + 1). The RTI and the COP count oscillator ticks. A COP
// that expires or is serviced wrongly would reset the chip: unmodelled.
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t rtif = 0x80;          // CRGFLG
constexpr uint8_t lock_and_track = 0x0C;
constexpr uint8_t locked = 0x1C;        // LOCKIF, LOCK and TRACK
constexpr uint8_t pllsel = 0x80;        // CLKSEL
constexpr uint8_t pllon = 0x40;         // PLLCTL
constexpr uint8_t wcop = 0x80;          // COPCTL: window mode
constexpr uint8_t cop_arm = 0x55;
constexpr uint8_t cop_service = 0xAA;

constexpr const unsigned (&cop_rates)[8] = xt_cop_rates;
// clock_counts (mcu/peripheral_block.h) takes the COP as off for bits 2:0 = 0 only.
static_assert(cop_rates[0] == 0 && cop_rates[1] && cop_rates[2] && cop_rates[3] && cop_rates[4] && cop_rates[5] &&
              cop_rates[6] && cop_rates[7]);
static_assert(pllsel == 0x80);

}  // namespace

void xt_boot_hw::clock_reset() { clock = {}; }

uint8_t xt_boot_hw::clock_write(unsigned offset, uint8_t value)
{
  xt_clock_state &c = clock;
  switch (offset) {
  case xt_reg::SYNR:
  case xt_reg::REFDV:
    restart_pll_lock();
    break;
  case xt_reg::PLLCTL:
    if ((value ^ reg(offset)) & pllon)
      restart_pll_lock();
    break;
  case xt_reg::RTICTL:
    c.rti_count = 0;
    break;
  case xt_reg::COPCTL:
    if (c.cop_written)
      return reg(offset);
    c.cop_written = 1;
    c.cop_count = 0;
    c.cop_armed = 0;
    break;
  case xt_reg::ARMCOP:
    cop_write(value);
    return 0;
  default:
    break;
  }
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::restart_pll_lock()
{
  reg(xt_reg::CRGFLG) &= uint8_t(~lock_and_track);
  clock.pll_lock_countdown = xt_pll_lock_cycles;
}

// ARMCOP: 0x55 arms, 0xAA then services. Anything else, or any write before
// three quarters of the period in window mode, is an invalid service.
void xt_boot_hw::cop_write(uint8_t value)
{
  const uint8_t copctl = reg(xt_reg::COPCTL);
  const unsigned rate = cop_rates[copctl & 7];
  if (!rate)
    return;
  const bool early = (copctl & wcop) && clock.cop_count < ((3u << rate) >> 2);
  if ((value != cop_arm && value != cop_service) || early) {
    report_unmodelled(xt_reg::ARMCOP, xt_unmodelled::cop_invalid_service);
    return;
  }
  if (value == cop_arm) {
    clock.cop_armed = 1;
  } else if (clock.cop_armed) {
    cop_services++;
    clock.cop_count = 0;
    clock.cop_armed = 0;
  }
}

void xt_boot_hw::clock_advance_full(uint32_t n)
{
  xt_clock_state &c = clock;
  uint32_t ticks;
  if (reg(xt_reg::CLKSEL) & pllsel) {
    const uint64_t t = uint64_t(n) * ((reg(xt_reg::REFDV) & 0x0F) + 1u) + c.oscillator_remainder;
    const uint32_t d = (reg(xt_reg::SYNR) & 0x3F) + 1u;
    ticks = uint32_t(t / d);
    c.oscillator_remainder = uint32_t(t % d);
  } else {
    ticks = 2 * n + c.oscillator_remainder;
    c.oscillator_remainder = 0;
  }

  const uint8_t rtictl = reg(xt_reg::RTICTL);
  if (const unsigned e = (rtictl >> 4) & 7) {
    const uint32_t period = ((rtictl & 0x0Fu) + 1) << (e + 9);
    c.rti_count += ticks;
    if (c.rti_count >= period) {
      const uint32_t periods = c.rti_count / period;
      c.rti_count -= periods * period;
      c.rti_events += periods;
      reg(xt_reg::CRGFLG) |= rtif;
    }
  }

  clock_cop_count(ticks);

  if (c.pll_lock_countdown && (reg(xt_reg::PLLCTL) & pllon)) {
    c.pll_lock_countdown = c.pll_lock_countdown > n ? c.pll_lock_countdown - n : 0;
    if (!c.pll_lock_countdown)
      reg(xt_reg::CRGFLG) |= locked;
  }
}

void xt_boot_hw::clock_cop_timeout() { report_unmodelled(xt_reg::ARMCOP, xt_unmodelled::cop_timeout); }

// Counted as clock_advance counts: n cycles make floor((n * m + r) / d)
// oscillator ticks with the PLL (m = REFDV + 1, d = SYNR + 1, r the
// remainder), 2n + r without it; split or not, the same ticks and remainder.
uint64_t xt_clock_quiet_cycles(xt_boot_hw &hw)
{
  constexpr uint64_t endless = UINT64_MAX;
  const xt_clock_state &c = hw.clock;
  uint64_t ticks = endless;  // oscillator ticks that may still pass
  const uint8_t rtictl = hw.reg(xt_reg::RTICTL);
  if (const unsigned e = (rtictl >> 4) & 7) {
    const uint64_t period = uint64_t((rtictl & 0x0Fu) + 1) << (e + 9);
    if (c.rti_count >= period)
      return 0;
    ticks = period - 1 - c.rti_count;
  }
  if (const unsigned rate = cop_rates[hw.reg(xt_reg::COPCTL) & 7]) {
    const uint64_t limit = uint64_t(1) << rate;
    if (c.cop_count >= limit)
      return 0;
    if (limit - 1 - c.cop_count < ticks)
      ticks = limit - 1 - c.cop_count;
  }
  uint64_t cycles = endless;
  if (ticks != endless) {
    if (hw.reg(xt_reg::CLKSEL) & pllsel) {
      const uint64_t m = (hw.reg(xt_reg::REFDV) & 0x0F) + 1u;
      const uint64_t d = (hw.reg(xt_reg::SYNR) & 0x3F) + 1u;
      if (c.oscillator_remainder >= d)
        return 0;
      cycles = (ticks * d + d - 1 - c.oscillator_remainder) / m;
    } else {
      if (c.oscillator_remainder > ticks)
        return 0;
      cycles = (ticks - c.oscillator_remainder) / 2;
    }
  }
  if (c.pll_lock_countdown && (hw.reg(xt_reg::PLLCTL) & pllon) && c.pll_lock_countdown - 1 < cycles)
    cycles = c.pll_lock_countdown - 1;
  return cycles;
}
