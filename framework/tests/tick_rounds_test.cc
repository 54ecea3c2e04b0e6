// Rounds of ticks given at once count every ticker as the ticks one by one
// do: the same tick counts and, bit for bit, the same time, for each kind,
// each state, counting down, stopped and user tickers alike.
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "toy_uc.h"

namespace {

struct TickRounds : ::testing::Test
{
  TickRounds()
  {
    app.quiet = 1;
    sim.init();
  }
  toy::controller &uc() { return *sim.toy(); }
  test_app app;
  toy::simulator sim{ &app };
};

struct reading
{
  uint32_t ticks;
  double time;
  bool operator==(const reading &) const = default;
};

// Runs the same cycles twice from equal starting values, once through tick_rounds() and once as
// nested tick() calls, and compares the readings of all tickers.
TEST_F(TickRounds, EqualTheTicksOneByOne)
{
  cl_uc &u = uc();
  auto *down = new cl_ticker(-1, 0, "down");
  auto *stopped = new cl_ticker(+1, 0, "stopped");
  auto *isr_down = new cl_ticker(-1, 1, "isr_down");
  stopped->run = false;
  u.add_ticker(down, "down");
  u.add_ticker(stopped, "stopped");
  u.add_ticker(isr_down, "isr_down");
  u.xtal_period = 1 / 16e6;

  struct round_case
  {
    int state;
    bool in_isr;
    std::vector<int> cycles;
    uint64_t rounds;
  };
  // The cases vary state, interrupt level and cycle list. The last asks for zero rounds, which
  // must leave the tickers untouched.
  const round_case cases[] = {
    { stGO, false, { 3, 1, 2 }, 5000 },   { stGO, true, { 3, 1, 2 }, 777 }, { stIDLE, false, { 7 }, 4096 },
    { stPD, false, { 2, 5 }, 1001 },      { stGO, false, { 1, 1, 1, 1 }, 333 }, { stGO, false, { 4 }, 0 },
  };
  for (const round_case &c : cases) {
    SCOPED_TRACE(c.rounds);
    u.state = c.state;
    if (c.in_isr)
      u.it_levels->add_first(new it_level(0, 0, 0, nullptr));
    std::vector<reading> ways[2];
    for (int way = 0; way < 2; way++) {
      // Slots emptied by a deletion hold null, hence the check on each ticker.
      for (int i = 1; i < u.counters->count; i++)
        if (cl_ticker *t = u.ticker_at(i)) {
          // Starting just below zero makes an upward count wrap in 32 bits, and a time that is not
          // a round binary fraction brings out rounding differences between the two ways.
          t->ticks = uint32_t(-7 * i);
          t->time = 0.1 * i + 1e-9;
        }
      if (way == 0) {
        u.tick_rounds(c.cycles.data(), int(c.cycles.size()), c.rounds);
      } else {
        for (uint64_t r = 0; r < c.rounds; r++)
          for (const int n : c.cycles)
            u.tick(n);
      }
      for (int i = 1; i < u.counters->count; i++)
        if (cl_ticker *t = u.ticker_at(i))
          ways[way].push_back({ t->ticks, t->time });
    }
    // The times are compared exactly, without a tolerance, so adding up several cycles first and
    // multiplying once would show as a difference.
    EXPECT_EQ(ways[0], ways[1]);
    if (c.in_isr)
      delete static_cast<it_level *>(u.it_levels->pop_first());
  }
}

}  // namespace
