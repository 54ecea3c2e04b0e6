// The quiet stretch of the block: the clock generator's bound is tight (one
// cycle more raises the RTI flag, runs the COP out or locks the PLL) and any
// split of it leaves the clock as one advance does; the block's stretch is
// the open window of the batched path only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcu/clock.h"
#include "mcu/quiet_cycles.h"
#include "mcu/tests/timing_fixture.h"

namespace {

constexpr uint8_t rtif = 0x80;
constexpr uint8_t lock = 0x08;

struct clock_case
{
  const char *name;
  bool pll;             // SYNR 2, REFDV 1 selected after the lock
  bool locking;         // SYNR written just before: the lock pending
  uint8_t rtictl;
  uint8_t copctl;       // 0: off
  uint32_t warm_up;     // cycles before the bound is taken
};

const clock_case clock_cases[] = {
  { "rti_plain", false, false, 0x10, 0, 777 },
  { "rti_slow_plain", false, false, 0x7F, 0, 100001 },
  { "cop_plain", false, false, 0x00, 0x01, 5000 },
  { "cop_before_rti", false, false, 0x7F, 0x01, 12 },
  { "rti_pll", true, false, 0x13, 0, 1001 },
  { "rti_pll_odd_warm_up", true, false, 0x10, 0, 1 },
  { "cop_pll", true, false, 0x00, 0x02, 3 },
  { "lock_first", false, true, 0x10, 0, 0 },
  { "rti_while_locking", false, true, 0x10, 0, 40 },
};

class QuietCyclesTest : public TimingTest
{
protected:
  // Reset, the clock set as the case says, the warm-up in pieces of 3.
  void set_up(const clock_case &c)
  {
    uc->reset();
    write_inside(xt_reg::COPCTL, c.copctl);
    if (c.pll) {
      write_inside(xt_reg::SYNR, 2);
      write_inside(xt_reg::REFDV, 1);
      hw->clock_advance(xt_pll_lock_cycles);
      write_inside(xt_reg::CLKSEL, 0x80);
    }
    write_inside(xt_reg::RTICTL, c.rtictl);
    if (c.locking)
      write_inside(xt_reg::SYNR, 0);
    for (uint32_t n = c.warm_up; n; n -= n < 3 ? n : 3)
      hw->clock_advance(n < 3 ? n : 3);
    write_inside(xt_reg::CRGFLG, rtif);   // written 1: cleared
  }
  bool something_arose(const clock_case &c)
  {
    return (hw->reg(xt_reg::CRGFLG) & rtif) || hw->model_fault ||
           (c.locking && (hw->reg(xt_reg::CRGFLG) & lock));
  }
};

TEST_F(QuietCyclesTest, ClockBoundIsTightAndSplitsAlike)
{
  for (const clock_case &c : clock_cases) {
    SCOPED_TRACE(c.name);
    set_up(c);
    const uint64_t quiet = xt_clock_quiet_cycles(*hw);
    ASSERT_LT(quiet, uint64_t(1) << 32);
    hw->clock_advance(uint32_t(quiet));
    EXPECT_FALSE(something_arose(c));
    const xt_clock_state whole = hw->clock;
    capture([&] { hw->clock_advance(1); });
    EXPECT_TRUE(something_arose(c));

    set_up(c);
    EXPECT_EQ(xt_clock_quiet_cycles(*hw), quiet);
    for (uint64_t left = quiet; left;) {
      const uint32_t n = left < 7 ? uint32_t(left) : 7;
      hw->clock_advance(n);
      left -= n;
      EXPECT_EQ(xt_clock_quiet_cycles(*hw), left);
    }
    EXPECT_FALSE(something_arose(c));
    EXPECT_EQ(hw->clock.rti_count, whole.rti_count);
    EXPECT_EQ(hw->clock.cop_count, whole.cop_count);
    EXPECT_EQ(hw->clock.oscillator_remainder, whole.oscillator_remainder);
    EXPECT_EQ(hw->clock.pll_lock_countdown, whole.pll_lock_countdown);
  }
}

TEST_F(QuietCyclesTest, NothingToRaiseIsEndless)
{
  uc->reset();
  write_inside(xt_reg::COPCTL, 0x00);
  EXPECT_EQ(xt_clock_quiet_cycles(*hw), UINT64_MAX);
  write_inside(xt_reg::RTICTL, 0x0F);   // prescale exponent 0: the RTI stands still
  EXPECT_EQ(xt_clock_quiet_cycles(*hw), UINT64_MAX);
}

// Without fixtures the window has no end and the advances complete what ends
// in them; with reference stepping every cycle is a step; after a fault
// nothing counts. Only the batched path's open window is quiet.
TEST_F(QuietCyclesTest, OnlyTheBatchedWindowIsQuiet)
{
  write_inside(xt_reg::RTICTL, 0x10);
  run_cycles(30);
  EXPECT_EQ(xt_quiet_cycles(*hw), 0u);
  hw->cfg_put(xt_cell::event_trace, 1);
  EXPECT_EQ(xt_quiet_cycles(*hw), 0u);   // the window closed by the write
  run_cycles(3);
  const uint64_t quiet = xt_quiet_cycles(*hw);
  EXPECT_GT(quiet, 0u);
  EXPECT_EQ(quiet, std::min(hw->batch_room, xt_clock_quiet_cycles(*hw)));
  hw->reference_stepping = true;
  EXPECT_EQ(xt_quiet_cycles(*hw), 0u);
  hw->reference_stepping = false;
  hw->model_fault = true;
  EXPECT_EQ(xt_quiet_cycles(*hw), 0u);
}

}  // namespace
