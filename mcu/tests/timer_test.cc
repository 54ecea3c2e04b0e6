// The enhanced capture timer and the modulus down-counter, counted through
// the time engine in instruction-sized pieces and cycle by cycle: the two
// must end alike.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "mcu/tests/timing_fixture.h"

namespace {

struct counter_case
{
  const char *name;
  uint8_t tios, tscr2, tctl1, ttov;
  uint16_t tc7;
  uint32_t cycles;
  uint16_t tcnt;       // expected after the cycles
  bool tof;
  uint32_t matches;
  uint8_t level7;      // channel 7's output level
};

// clang-format off
const counter_case counter_cases[] = {
  // TCRE with TC7 = 0: the counter stays 0 and channel 7 matches at every tick.
  { "reset_at_zero",         0x80, 0x08, 0x40, 0x00, 0x0000, 1001,             0, false, 1001, 1 },
  // TCRE with TC7 = 0x1000: a match at 0x1000, then counting from 0.
  { "reset_at_0x1000",       0x80, 0x08, 0x40, 0x00, 0x1000, 3 * 0x1000 + 7,   7, false, 3,    1 },
  // No TCRE: the match on the way and an overflow at the wrap, TTOV toggling.
  { "wrap",                  0x80, 0x00, 0x00, 0x80, 0x1000, 0x10000 + 3,      3, true,  1,    1 },
  // TCRE with channel 7 an input capture: no reset, an ordinary wrap.
  { "tcre_without_compare",  0x00, 0x08, 0x00, 0x00, 0x0000, 0x10000,          0, true,  0,    0 },
  // Prescaler 4 (and prescaler bits beyond TSCR2's mask ignored).
  { "prescaler_4",           0x00, 0x02, 0x00, 0x00, 0x0000, 4 * 100 + 3,      100, false, 0,  0 },
};
// clang-format on

TEST_F(TimingTest, CounterResetOverflowAndPrescaler)
{
  for (const counter_case &c : counter_cases) {
    for (uint32_t step : { 7u, 1u }) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(step));
      uc->reset();
      write_inside(xt_reg::TIOS, c.tios);
      write_inside(xt_reg::TSCR2, uint8_t(c.tscr2 | 0x70));
      write_inside(xt_reg::TCTL1, c.tctl1);
      write_inside(xt_reg::TTOV, c.ttov);
      write_word_inside(xt_reg::TC7, c.tc7);
      write_inside(xt_reg::TSCR1, 0x80);
      run_cycles(c.cycles, step);
      EXPECT_EQ(hw->reg16(xt_reg::TCNT), c.tcnt);
      EXPECT_EQ(hw->reg(xt_reg::TFLG2), c.tof ? 0x80 : 0x00);
      EXPECT_EQ(hw->timer_matches, c.matches);
      EXPECT_EQ(hw->reg(xt_reg::TFLG1), c.matches ? 0x80 : 0x00);
      EXPECT_EQ(hw->timer.output_levels >> 7, c.level7);
    }
  }
}

// Counting many ticks at once skips only those at which nothing happens: it
// ends where the tick-by-tick rule ends, over random compare set-ups.
TEST_F(TimingTest, CountingInOnePieceEndsLikeTickByTick)
{
  std::mt19937 random(7);
  auto pick = [&random](uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
  };
  struct timer_end
  {
    std::array<uint8_t, 0x20> registers;   // TIOS to TC7
    uint8_t levels;
    uint32_t matches;
    bool operator==(const timer_end &o) const
    {
      return registers == o.registers && levels == o.levels && matches == o.matches;
    }
  };
  auto end_state = [this] {
    timer_end e{};
    for (unsigned i = 0; i < e.registers.size(); i++)
      e.registers[i] = hw->reg(xt_reg::TIOS + i);
    e.levels = hw->timer.output_levels;
    e.matches = hw->timer_matches;
    return e;
  };
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    for (unsigned offset = xt_reg::TIOS; offset <= xt_reg::TC7 + 1; offset++)
      hw->reg(offset) = uint8_t(pick(0, 255));
    hw->reg(xt_reg::TSCR2) &= 0x08;
    hw->reg(xt_reg::TFLG1) = hw->reg(xt_reg::TFLG2) = 0;
    if (pick(0, 1))
      hw->set_reg16(xt_reg::TC7, uint16_t(pick(0, 40)));
    hw->timer.output_levels = uint8_t(pick(0, 255));
    hw->timer_matches = 0;
    const timer_end start = end_state();
    const uint32_t ticks = pick(0, 1) ? pick(1, 300) : pick(1, 0x11000);
    hw->timer_count(ticks);
    const timer_end at_once = end_state();
    for (unsigned i = 0; i < start.registers.size(); i++)
      hw->reg(xt_reg::TIOS + i) = start.registers[i];
    hw->timer.output_levels = start.levels;
    hw->timer_matches = 0;
    for (uint32_t t = 0; t < ticks; t++)
      hw->timer_tick();
    EXPECT_TRUE(end_state() == at_once) << ticks << " ticks";
  }
}

// Under OC7M a channel's own match sets only its flag; its pin follows
// OC7D at channel 7's actions, forced ones included.
TEST_F(TimingTest, Oc7mHandsAChannelsPinToChannel7)
{
  write_inside(xt_reg::TIOS, 0x85);
  write_inside(xt_reg::OC7M, 0x04);
  write_inside(xt_reg::OC7D, 0x04);
  write_inside(xt_reg::TCTL2, 0x30);   // channel 2: set
  write_word_inside(xt_reg::TC2, 5);
  write_word_inside(xt_reg::TC7, 10);
  write_inside(xt_reg::TSCR1, 0x80);
  run_cycles(5, 1);
  EXPECT_EQ(hw->reg(xt_reg::TFLG1), 0x04);
  EXPECT_EQ(hw->port_value(xt_reg::PTT) & 0x04, 0);
  run_cycles(5, 1);
  EXPECT_EQ(hw->reg(xt_reg::TFLG1), 0x84);
  EXPECT_EQ(hw->port_value(xt_reg::PTT) & 0x04, 0x04);
  EXPECT_EQ(hw->timer_matches, 2u);

  // Forced compares: no flags, CFORC reads 0.
  write_inside(xt_reg::TFLG1, 0xFF);
  write_inside(xt_reg::OC7D, 0x00);
  write_inside(xt_reg::CFORC, 0x04);   // channel 2 has no action of its own
  EXPECT_EQ(hw->timer.output_levels & 0x04, 0x04);
  write_inside(xt_reg::CFORC, 0x80);
  EXPECT_EQ(hw->timer.output_levels & 0x04, 0x00);
  write_inside(xt_reg::OC7M, 0x00);
  write_inside(xt_reg::CFORC, 0x06);   // channel 1 is an input capture
  EXPECT_EQ(hw->timer.output_levels, 0x04);
  EXPECT_EQ(read_inside(xt_reg::CFORC), 0x00);
  EXPECT_EQ(hw->reg(xt_reg::TFLG1), 0x00);
  EXPECT_EQ(hw->timer_matches, 2u);
}

// Input capture by edge selection: rising (1), falling (2), both (3), none (0).
TEST_F(TimingTest, CaptureEdgeSelection)
{
  write_inside(xt_reg::TCTL4, 0xE4);   // channel 0 none, 1 rising, 2 falling, 3 both
  write_inside(xt_reg::TSCR1, 0x80);
  run_cycles(10, 1);
  hw->cfg_put(xt_cell::input_pt, 0x0F);
  run_cycles(10, 1);
  hw->cfg_put(xt_cell::input_pt, 0x00);
  run_cycles(10, 1);
  const std::vector<recorded_event> expected = {
    event("capture", 1, 10, 11), event("capture", 3, 10, 11),
    event("capture", 2, 20, 21), event("capture", 3, 20, 21),
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(hw->reg(xt_reg::TFLG1), 0x0E);
  EXPECT_EQ(hw->timer_edges, 4u);
  EXPECT_EQ(hw->reg16(xt_reg::TC3), 20);
}

// Between long runs without fixtures the pins change only from outside the
// time engine: a fixture write through the hook or set directly, and a
// channel turned from output compare to input capture, which drops the
// level its compare left on the pin. Each edge is captured in the next
// advance (stamped, without fixtures, at its end).
TEST_F(TimingTest, EdgesMadeBetweenRunsAreCapturedAtOnce)
{
  write_inside(xt_reg::TIOS, 0x01);
  write_inside(xt_reg::TCTL2, 0x01);   // channel 0 toggles at its match
  write_inside(xt_reg::TCTL4, 0x0F);   // channels 0 and 1 capture both edges
  write_word_inside(xt_reg::TC0, 1900);
  write_inside(xt_reg::TSCR1, 0x80);
  run_cycles(1000);
  hw->cfg_put(xt_cell::input_pt, 0x02);
  run_cycles(600);
  hw->cfg_set(xt_cell::input_pt, 0x00);
  run_cycles(600);
  EXPECT_EQ(hw->port_value(xt_reg::PTT), 0x01);
  write_inside(xt_reg::TIOS, 0x00);
  run_cycles(600);
  const std::vector<recorded_event> expected = {
    event("capture", 1, 1000, 1003),
    event("capture", 1, 1600, 1603),
    event("capture", 0, 2200, 2203),
  };
  EXPECT_EQ(events, expected);
}

TEST_F(TimingTest, ModulusCounterForceLoadedWithZeroDoesNotRun)
{
  write_word_inside(xt_reg::MCCNT, 0);
  write_inside(xt_reg::MCCTL, 0x0C);   // MCEN and FLMC
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 0);
  EXPECT_EQ(hw->modulus.running, 0);
  EXPECT_EQ(hw->reg(xt_reg::MCCTL), 0x04);   // FLMC is not stored
  run_cycles(100, 1);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x00);
}

TEST_F(TimingTest, ModulusModeReloadsEveryLoadValueTimesPrescaler)
{
  write_word_inside(xt_reg::MCCNT, 10);
  write_inside(xt_reg::MCCTL, 0x4D);   // MODMC, FLMC, MCEN, prescaler 4
  run_cycles(39, 1);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 1);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x00);
  run_cycles(1, 1);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x80);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 10);
  write_inside(xt_reg::MCFLG, 0x80);
  run_cycles(39, 7);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x00);
  run_cycles(1, 7);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x80);
  EXPECT_TRUE(hw->modulus.running);
  // A new load value waits for the next reload; RDMCL shows it.
  write_word_inside(xt_reg::MCCNT, 3);
  write_inside(xt_reg::MCCTL, 0x65);   // RDMCL as well
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 3);
  write_inside(xt_reg::MCCTL, 0x45);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 10);
  run_cycles(40 + 8, 1);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 1);
}

TEST_F(TimingTest, ModulusOneShotStopsAtZero)
{
  write_inside(xt_reg::MCCTL, 0x04);   // MCEN, prescaler 1
  write_word_inside(xt_reg::MCCNT, 5);   // the low byte loads and starts it
  run_cycles(4, 1);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 1);
  run_cycles(1, 1);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x80);
  EXPECT_FALSE(hw->modulus.running);
  run_cycles(100, 7);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 0);
  // Fast flag clear: an MCCNT access clears MCZF.
  write_inside(xt_reg::TSCR1, 0x10);
  read_word_inside(xt_reg::MCCNT);
  EXPECT_EQ(hw->reg(xt_reg::MCFLG), 0x00);
  write_inside(xt_reg::MCCTL, 0x00);
  EXPECT_EQ(read_word_inside(xt_reg::MCCNT), 0xFFFF);
}

}  // namespace
