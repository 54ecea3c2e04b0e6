// The clock generator: the COP watchdog from reset, its services and its
// window, the RTI periods, oscillator ticks through the PLL and the PLL lock.
// Without the PLL a bus cycle is two oscillator ticks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcu/tests/timing_fixture.h"

namespace {

constexpr uint64_t cop_reset_timeout = 131072;   // 2^18 ticks at the reset rate
constexpr char timeout_report[] = "DA660 unmodelled COP timeout reset request at register 003f, instruction 1000\n";
constexpr char invalid_report[] =
  "DA660 unmodelled COP reset request (invalid service) at register 003f, instruction 1000\n";

TEST_F(TimingTest, CopRunsFromResetAndTimesOut)
{
  uc->reset();
  uc->instPC = 0x1000;
  run_cycles(cop_reset_timeout - 1, 9);
  EXPECT_FALSE(hw->model_fault);
  const output o = capture([&] { run_cycles(1); });
  EXPECT_TRUE(hw->model_fault);
  EXPECT_EQ(o.err, timeout_report);
}

TEST_F(TimingTest, CopctlZeroFirstSwitchesTheCopOffForGood)
{
  uc->reset();
  write_inside(xt_reg::COPCTL, 0x00);
  write_inside(xt_reg::COPCTL, 0x07);
  EXPECT_EQ(hw->reg(xt_reg::COPCTL), 0x00);
  write_inside(xt_reg::ARMCOP, 0x12);   // no COP, no service to refuse
  run_cycles(uint64_t(1) << 26, 100000);
  EXPECT_FALSE(hw->model_fault);
}

// Services at the given bus cycles postpone the timeout only as 0x55 then
// 0xAA; the COP expires a whole period after the last real service.
TEST_F(TimingTest, CopServicesRestartTheCount)
{
  struct service_case
  {
    const char *name;
    std::vector<std::pair<uint64_t, uint8_t>> writes;   // bus cycle, ARMCOP value
    uint64_t timeout;
    uint32_t services;
  };
  const service_case cases[] = {
    { "arm_then_service", { { 100000, 0x55 }, { 100003, 0xAA } }, 100003 + cop_reset_timeout, 1 },
    { "service_alone", { { 100000, 0xAA } }, cop_reset_timeout, 0 },
    { "service_then_arm", { { 100000, 0xAA }, { 100003, 0x55 } }, cop_reset_timeout, 0 },
    { "two_services", { { 50000, 0x55 }, { 50000, 0xAA }, { 120000, 0x55 }, { 120000, 0xAA } },
      120000 + cop_reset_timeout, 2 },
  };
  for (const service_case &c : cases) {
    SCOPED_TRACE(c.name);
    uc->reset();
    uc->instPC = 0x1000;
    for (const auto &[cycle, value] : c.writes) {
      run_to(cycle, 1000);
      write_inside(xt_reg::ARMCOP, value);
    }
    run_to(c.timeout - 1, 1000);
    EXPECT_FALSE(hw->model_fault);
    EXPECT_EQ(hw->cop_services, c.services);
    const output o = capture([&] { run_cycles(1); });
    EXPECT_EQ(o.err, timeout_report);
  }
}

// Other bytes are invalid services, and so is any write in the first three
// quarters of a windowed period: 12288 ticks at rate 14.
TEST_F(TimingTest, CopInvalidServices)
{
  struct invalid_case
  {
    const char *name;
    uint8_t copctl;
    uint64_t at;
    uint8_t value;
    bool invalid;
  };
  const invalid_case cases[] = {
    { "other_byte", 0x43, 10, 0x12, true },
    { "window_too_early", 0x81, 4000, 0x55, true },    // 8000 ticks
    { "window_just_early", 0x81, 6143, 0x55, true },   // 12286 ticks
    { "window_open", 0x81, 6144, 0x55, false },        // 12288 ticks
    { "no_window", 0x01, 100, 0x55, false },
  };
  for (const invalid_case &c : cases) {
    SCOPED_TRACE(c.name);
    uc->reset();
    uc->instPC = 0x1000;
    write_inside(xt_reg::COPCTL, c.copctl);
    EXPECT_EQ(hw->reg(xt_reg::COPCTL), c.copctl & 0xC7);
    run_to(c.at, 7);
    const output o = capture([&] { write_inside(xt_reg::ARMCOP, c.value); });
    EXPECT_EQ(hw->model_fault, c.invalid);
    EXPECT_EQ(o.err, c.invalid ? invalid_report : "");
    EXPECT_EQ(hw->reg(xt_reg::ARMCOP), 0x00);
  }
}

TEST_F(TimingTest, RtiSetsItsFlagEveryPeriod)
{
  write_inside(xt_reg::RTICTL, 0x10);   // 1024 ticks: 512 bus cycles
  run_cycles(511, 7);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);
  write_inside(xt_reg::CRGFLG, 0x80);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(512, 1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);
  EXPECT_EQ(hw->clock.rti_events, 2u);

  // (3 + 1) << (5 + 9) ticks; a write restarts the count.
  write_inside(xt_reg::CRGFLG, 0x80);
  run_cycles(100);
  write_inside(xt_reg::RTICTL, 0xD3);   // bit 7 is not stored
  EXPECT_EQ(hw->reg(xt_reg::RTICTL), 0x53);
  run_cycles(32767, 1000);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);

  // Prescale exponent 0: the RTI stands still.
  write_inside(xt_reg::RTICTL, 0x0F);
  write_inside(xt_reg::CRGFLG, 0x80);
  run_cycles(1 << 20, 1000);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
}

// With the PLL selected (SYNR 2, REFDV 0) three bus cycles make one tick, and
// the fraction carries over between advances.
TEST_F(TimingTest, PllClockCarriesTheTickFraction)
{
  write_inside(xt_reg::SYNR, 0x02);
  write_inside(xt_reg::REFDV, 0x00);
  write_inside(xt_reg::CLKSEL, 0x80);
  write_inside(xt_reg::RTICTL, 0x10);   // 1024 ticks: 3072 bus cycles
  run_cycles(3070, 2);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(2, 2);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);

  // SYNR 3, REFDV 1: the bus at twice the oscillator, 2048 bus cycles.
  write_inside(xt_reg::SYNR, 0x03);
  write_inside(xt_reg::REFDV, 0x01);
  write_inside(xt_reg::RTICTL, 0x10);
  write_inside(xt_reg::CRGFLG, 0x80);
  run_cycles(2047, 1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(1, 1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);
}

// The PLL locks 64 bus cycles after SYNR, REFDV or PLLON change; with PLLON
// clear the count pauses. The lock countdown bounds the batches.
TEST_P(TimingPathTest, PllLocksSixtyFourCyclesAfterAChange)
{
  hw->cfg_put(xt_cell::event_trace, 1);   // batches around countdowns
  run_cycles(10);
  write_inside(xt_reg::SYNR, 0x05);
  run_cycles(63, 9);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x40);
  run_cycles(1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x5C);   // PORF, LOCKIF, LOCK, TRACK
  write_inside(xt_reg::CRGFLG, 0x5C);         // LOCK and TRACK are not writable
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x0C);

  write_inside(xt_reg::PLLCTL, 0xB1);   // PLLON off: relocking, paused
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x00);
  run_cycles(1000, 9);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x00);
  write_inside(xt_reg::PLLCTL, 0xB0);   // PLLON unchanged: nothing restarts
  write_inside(xt_reg::PLLCTL, 0xF1);
  run_cycles(60, 5);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x00);
  run_cycles(4, 1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG), 0x1C);
  EXPECT_TRUE(events.empty());
}

// The bus-cycle fraction the PLL leaves is used up by the first cycle after
// the PLL is deselected, even with the RTI, the COP and the lock idle: a
// later RTI period counts from a whole tick.
TEST_P(TimingPathTest, APllFractionLeftIsUsedUpWithEverythingElseIdle)
{
  hw->cfg_put(xt_cell::event_trace, 1);
  write_inside(xt_reg::SYNR, 0x02);     // three bus cycles a tick
  write_inside(xt_reg::REFDV, 0x00);
  write_inside(xt_reg::CLKSEL, 0x80);
  run_cycles(65, 5);                    // locked after 64; 65 = 21 * 3 + 2
  EXPECT_EQ(hw->clock.pll_lock_countdown, 0u);
  EXPECT_EQ(hw->clock.oscillator_remainder, 2u);
  write_inside(xt_reg::CLKSEL, 0x00);
  run_cycles(1, 1);
  EXPECT_EQ(hw->clock.oscillator_remainder, 0u);
  write_inside(xt_reg::RTICTL, 0x10);   // 1024 ticks: 512 bus cycles
  run_cycles(511, 7);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0);
  run_cycles(1, 1);
  EXPECT_EQ(hw->reg(xt_reg::CRGFLG) & 0x80, 0x80);
}

}  // namespace
