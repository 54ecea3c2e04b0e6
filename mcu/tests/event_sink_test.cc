// Events reach the installed sink, or print as XT_EVENT lines while fixture
// cell 25 is set, at most 20000 of them before the model halts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mcu/tests/da660_fixture.h"

namespace {

// Emits events directly with emit_event instead of running a peripheral, so a test can choose the
// cycle stamp and the instPC an event carries. The fixture's capture() then separates event lines
// on standard output from the halt report on standard error. The printing tests depend on two
// pieces of block state, the printed_events count and the model_fault flag, which start fresh
// because the fixture builds a new controller for every test.
size_t lines_in(const std::string &text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST_F(Da660Test, EventLineFormat)
{
  hw->cfg_put(xt_cell::event_trace, 1);
  hw->bus_cycles = 123456789012ull;
  uc->instPC = 0x1A2B;
  const output o = capture([&] { hw->emit_event(xt_event_irq, 0xFFF0, 0xC000); });
  // Channel and value print in decimal (0xFFF0 is 65520, 0xC000 is 49152), pc as lower-case hex.
  // The cycle is above 2^32, so a count cut to 32 bits would show.
  EXPECT_EQ(o.out, "XT_EVENT cycle=123456789012 kind=irq channel=65520 value=49152 pc=1a2b\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(Da660Test, WithoutSinkOrTraceEventsVanish)
{
  const output o = capture([&] { hw->emit_event(xt_event_input, 1, 1); });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(hw->printed_events, 0u);
}

TEST_F(Da660Test, TheSinkGetsEveryEventWithoutLimit)
{
  struct seen
  {
    std::string kind;
    unsigned channel, value;
    unsigned long long cycle;
    unsigned pc;
  };
  std::vector<seen> events;
  hw->event_sink = [&events](const char *kind, unsigned channel, unsigned value, unsigned long long cycle,
                             unsigned pc) { events.push_back({ kind, channel, value, cycle, pc }); };
  hw->bus_cycles = 77;
  uc->instPC = 0x4321;
  const output o = capture([&] {
    // 20005 is past the print limit of 20000: events that go to a sink must not count towards it.
    for (unsigned i = 0; i < 20005; i++)
      hw->emit_event(xt_event_serial_tx, 1, i & 0xFF);
    // With both a sink and the trace set, the sink alone gets the event: 20005 + 1 = 20006 records
    // and nothing printed.
    hw->cfg_put(xt_cell::event_trace, 1);
    hw->emit_event(xt_event_storage_write, 5, 0x5A);
  });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(hw->model_fault);
  ASSERT_EQ(events.size(), 20006u);
  EXPECT_EQ(events[3].kind, "serial_tx");
  EXPECT_EQ(events[3].channel, 1u);
  EXPECT_EQ(events[3].value, 3u);
  EXPECT_EQ(events[3].cycle, 77u);
  EXPECT_EQ(events[3].pc, 0x4321u);
  EXPECT_EQ(events.back().kind, "storage_write");
}

TEST_F(Da660Test, The20001stPrintedEventHaltsTheModel)
{
  put(0x1000, { 0xA7 });
  hw->cfg_put(xt_cell::event_trace, 1);
  uc->instPC = 0x1234;
  output o = capture([&] {
    for (unsigned i = 0; i < 20000; i++)
      hw->emit_event(xt_event_input, 2, i & 1);
  });
  EXPECT_EQ(lines_in(o.out), 20000u);
  // The last index, 19999, is odd, hence value 1. The leading newline makes the match cover the
  // whole last line.
  EXPECT_TRUE(o.out.ends_with("\nXT_EVENT cycle=0 kind=input channel=2 value=1 pc=1234\n"));
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(hw->model_fault);

  o = capture([&] {
    // Two events past the limit give one report: the second adds no text.
    hw->emit_event(xt_event_input, 2, 0);
    hw->emit_event(xt_event_input, 2, 1);
  });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "DA660 unmodelled event trace limit at register ffff, instruction 1234\n");
  EXPECT_TRUE(hw->model_fault);
  EXPECT_EQ(uc->do_instruction(), 101);
  EXPECT_EQ(uc->PC, 0x1000u);
}

TEST_F(Da660Test, RestartingTheTraceRestartsTheLimit)
{
  hw->cfg_put(xt_cell::event_trace, 1);
  capture([&] {
    // One short of the limit, so a count kept across the restart would fault on the second event
    // of the next batch.
    for (unsigned i = 0; i < 19999; i++)
      hw->emit_event(xt_event_output, 3, 1);
  });
  hw->cfg_put(xt_cell::event_trace, 0);
  hw->cfg_put(xt_cell::event_trace, 1);
  EXPECT_EQ(hw->printed_events, 0u);
  const output o = capture([&] {
    for (unsigned i = 0; i < 20000; i++)
      hw->emit_event(xt_event_output, 3, 0);
  });
  EXPECT_EQ(lines_in(o.out), 20000u);
  EXPECT_FALSE(hw->model_fault);
}

}  // namespace
