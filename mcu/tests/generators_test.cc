// The pulse generators behind the fixture cells (PT1 crank train, PT2 road
// speed, PT5 coil acknowledgement) and the output-change detection, on both
// paths of the time engine. Expected cycles come from the cells' timing: the
// PT1 defaults are a 51200-cycle interval with 25600 cycles low, every 11th
// interval twice as long, 132 falling edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcu/tests/timing_fixture.h"

namespace {

constexpr unsigned pt1_interval = 51200, pt1_low = 25600, pt1_long_interval = 102400;

// The PT1 edges of a default train started at `start`: the start's rising
// level, then per falling edge k (from 1) the fall after interval k and the
// rise a low width later.
std::vector<recorded_event> default_pt1_edges(unsigned long long start, unsigned falls, unsigned pc)
{
  std::vector<recorded_event> edges = { { "input", 1, 1, start, pc } };
  unsigned long long fall = start;
  for (unsigned k = 1; k <= falls; k++) {
    fall += k % 11 == 0 ? pt1_long_interval : pt1_interval;
    edges.push_back({ "input", 1, 0, fall, pc });
    edges.push_back({ "input", 1, 1, fall + pt1_low, pc });
  }
  return edges;
}

uint32_t pin(xt_boot_hw *hw, unsigned bit) { return (hw->cell(xt_cell::input_pt) >> bit) & 1; }

TEST_P(TimingPathTest, DefaultPt1TrainRunsItsEdgesAndStopsAfterTheLast)
{
  run_cycles(1000);
  const unsigned long long start = hw->bus_cycles;
  hw->cfg_put(xt_cell::pt1_run, 1);
  const unsigned pc = unsigned(uc->instPC & 0xFFFF);
  // The reference path steps every cycle: its share is the first twelve
  // pulses, the long 11th interval among them.
  const unsigned falls = GetParam() == timing_path::fast ? 132 : 12;
  const std::vector<recorded_event> expected = default_pt1_edges(start, falls, pc);
  const unsigned long long last_rise = expected.back().cycle;

  run_to(expected[1].cycle + 1, 5);
  EXPECT_EQ(pin(hw, 1), 0u);   // low phase
  EXPECT_EQ(hw->pt1_pulse_count, 1u);
  run_to(last_rise - 1, 5);
  EXPECT_EQ(hw->cell(xt_cell::pt1_run), 1u);
  run_cycles(1);
  EXPECT_EQ(events, expected);
  EXPECT_EQ(hw->pt1_pulse_count, falls);
  EXPECT_EQ(pin(hw, 1), 1u);
  if (GetParam() == timing_path::fast) {
    EXPECT_EQ(hw->cell(xt_cell::pt1_run), 0u);  // the 132nd pulse ended the train
    run_cycles(3 * pt1_long_interval, 7);
    EXPECT_EQ(events.size(), expected.size());
    EXPECT_EQ(pin(hw, 1), 1u);
  }
}

TEST_P(TimingPathTest, PendingIntervalTakesOverAtTheNextRisingEdge)
{
  hw->cfg_put(xt_cell::pt1_run, 1);
  run_to(pt1_interval + 10);
  hw->cfg_put(xt_cell::pt1_pending_interval, 2048);
  hw->cfg_put(xt_cell::pt1_run, 1);   // already running: nothing changes
  run_to(pt1_interval + pt1_low - 1);
  EXPECT_EQ(hw->cell(xt_cell::pt1_interval), pt1_interval);
  EXPECT_EQ(hw->cell(xt_cell::pt1_pending_interval), 2048u);
  run_cycles(1);
  EXPECT_EQ(hw->cell(xt_cell::pt1_interval), 2048u);
  EXPECT_EQ(hw->cell(xt_cell::pt1_low_width), 1024u);
  EXPECT_EQ(hw->cell(xt_cell::pt1_pending_interval), 0u);
  const unsigned long long rise = pt1_interval + pt1_low;
  run_to(rise + 2 * 2048);
  const std::vector<recorded_event> expected = {
    event("input", 1, 1, 0),
    event("input", 1, 0, pt1_interval),
    event("input", 1, 1, rise),
    event("input", 1, 0, rise + 1024),   // the falling edge one new interval after the last
    event("input", 1, 1, rise + 2048),
    event("input", 1, 0, rise + 1024 + 2048),
    event("input", 1, 1, rise + 2 * 2048),
  };
  EXPECT_EQ(events, expected);

  // Stopped in the low phase, the pin stays low; a restart begins high with
  // a whole interval to the first falling edge.
  run_cycles(1500);
  hw->cfg_put(xt_cell::pt1_run, 0);
  run_cycles(10000);
  EXPECT_EQ(events.size(), expected.size() + 1);
  EXPECT_EQ(pin(hw, 1), 0u);
  const unsigned long long restart = hw->bus_cycles;
  hw->cfg_put(xt_cell::pt1_run, 1);
  EXPECT_EQ(pin(hw, 1), 1u);
  EXPECT_EQ(hw->pt1_pulse_count, 0u);
  run_to(restart + 2048);
  EXPECT_EQ(events.back(), event("input", 1, 0, restart + 2048));
}

TEST_P(TimingPathTest, Pt2FallsOnePeriodAfterItsStartAndEveryPeriodAfter)
{
  run_cycles(500);
  hw->cfg_put(xt_cell::pt2_period, 1000);
  EXPECT_TRUE(events.empty());   // a start emits nothing
  EXPECT_EQ(pin(hw, 2), 1u);
  run_to(1500 - 1);
  EXPECT_TRUE(events.empty());
  run_cycles(1);
  EXPECT_EQ(pin(hw, 2), 0u);
  EXPECT_EQ(hw->cell(xt_cell::pt2_edge_count), 1u);
  run_to(2600);
  // A new period takes effect at the next edge: the rise at 3000 still
  // comes after the old half period, the next fall 1500 later.
  hw->cfg_put(xt_cell::pt2_period, 3000);
  run_to(5000);
  EXPECT_EQ(pin(hw, 2), 0u);
  hw->cfg_put(xt_cell::pt2_period, 0);   // stopped low: the pin goes high
  EXPECT_EQ(pin(hw, 2), 1u);
  run_cycles(10000);
  const std::vector<recorded_event> expected = {
    event("input", 2, 0, 1500), event("input", 2, 1, 2000), event("input", 2, 0, 2500),
    event("input", 2, 1, 3000), event("input", 2, 0, 4500),
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(hw->cell(xt_cell::pt2_edge_count), 3u);
  EXPECT_EQ(hw->generators.pt2_countdown, 0u);
}

// PT1 captured on its falling edge: the capture carries TCNT of the cycle
// the edge happens in, and the same time stamp as the "input" event.
TEST_P(TimingPathTest, InputCaptureCatchesThePt1EdgeInItsCycle)
{
  hw->cfg_put(xt_cell::pt1_interval, 100);
  hw->cfg_put(xt_cell::pt1_low_width, 50);
  write_inside(xt_reg::TCTL4, 0x08);   // channel 1: falling edges
  write_inside(xt_reg::TSCR1, 0x80);   // timer on, prescaler 1
  hw->cfg_put(xt_cell::pt1_run, 1);
  run_cycles(220);
  const std::vector<recorded_event> expected = {
    event("input", 1, 1, 0),     event("input", 1, 0, 100), event("capture", 1, 100, 100),
    event("input", 1, 1, 150),   event("input", 1, 0, 200), event("capture", 1, 200, 200),
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(hw->reg16(xt_reg::TC1), 200);
  EXPECT_EQ(hw->reg(xt_reg::TFLG1), 0x02);
  EXPECT_EQ(hw->timer_edges, 2u);
}

// An edge made by a fixture write just before the trace starts: the trace
// start takes the port T level afresh, the timer still sees the edge in
// the next cycle on both paths.
TEST_P(TimingPathTest, EdgeMadeJustBeforeTheTraceStartsIsCapturedInTheNextCycle)
{
  hw->cfg_put(xt_cell::coil_ack, 1);   // a fixture active
  write_inside(xt_reg::TCTL4, 0x04);   // channel 1: rising edges
  write_inside(xt_reg::TSCR2, 0x02);   // prescaler 4
  write_inside(xt_reg::TSCR1, 0x80);
  run_cycles(30);
  hw->cfg_put(xt_cell::input_pt, hw->cell(xt_cell::input_pt) | 0x02u);
  hw->cfg_put(xt_cell::event_trace, 1);
  const unsigned long long edge = hw->bus_cycles + 1;
  run_cycles(12);
  const std::vector<recorded_event> captures = events_of("capture");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0].cycle, edge);
  EXPECT_EQ(captures[0].channel, 1u);
}

// The coil driver answers the release of PT3 (an output compare falling) by
// pulling PT5 low for 128 cycles; only the pull is an event, both edges of
// PT5 reach the input capture of channel 5.
TEST_P(TimingPathTest, CoilAcknowledgementFollowsAPt3Release)
{
  hw->cfg_put(xt_cell::coil_ack, 1);
  EXPECT_EQ(pin(hw, 5), 1u);
  write_inside(xt_reg::TIOS, 0x08);
  write_inside(xt_reg::TSCR2, 0x03);   // prescaler 8
  write_inside(xt_reg::TCTL3, 0x0C);   // channel 5: both edges
  write_inside(xt_reg::TCTL2, 0xC0);   // channel 3: set
  write_inside(xt_reg::CFORC, 0x08);
  write_inside(xt_reg::TCTL2, 0x80);   // channel 3: clear at its match
  write_inside(xt_reg::TC3, 0x00);
  write_inside(xt_reg::TC3 + 1, 20);
  write_inside(xt_reg::TSCR1, 0x80);
  run_to(160 + 127);
  EXPECT_EQ(pin(hw, 5), 0u);
  run_to(160 + 128);
  EXPECT_EQ(pin(hw, 5), 1u);
  run_cycles(1000);
  const std::vector<recorded_event> expected = {
    event("output", 3, 1, 1),     // the forced compare, seen in the next cycle
    event("output", 3, 0, 160),   // TCNT 20 at bus cycle 160
    event("input", 5, 0, 160),
    event("capture", 5, 20, 160),
    event("capture", 5, 36, 288),
  };
  EXPECT_EQ(events, expected);

  // Without cell 41 a release is only an output edge.
  hw->cfg_put(xt_cell::coil_ack, 0);
  hw->cfg_put(xt_cell::event_trace, 1);
  auto force_pt3 = [this](bool high) {
    write_inside(xt_reg::TCTL2, high ? 0xC0 : 0x80);
    write_inside(xt_reg::CFORC, 0x08);
  };
  force_pt3(false);   // low already
  force_pt3(true);
  force_pt3(false);
  const unsigned long long now = hw->bus_cycles;
  run_cycles(300);
  EXPECT_EQ(events.size(), expected.size());   // set and cleared within one instruction's time
  force_pt3(true);
  run_cycles(3);
  force_pt3(false);
  run_cycles(300);
  ASSERT_EQ(events.size(), expected.size() + 2);
  EXPECT_EQ(events[expected.size()], event("output", 3, 1, now + 301));
  EXPECT_EQ(events[expected.size() + 1], event("output", 3, 0, now + 304));
  EXPECT_EQ(pin(hw, 5), 1u);
}

// PA2 and PTP bits 0, 1, 2 and 4 are reported where the firmware drives
// them, in the cycle after the instruction that changed them.
TEST_P(TimingPathTest, PortOutputsAreReportedWhereTheFirmwareDrivesThem)
{
  hw->cfg_put(xt_cell::event_trace, 1);
  run_cycles(100);
  write_inside(xt_reg::DDRA, 0x04);
  write_inside(xt_reg::PORTA, 0x04);
  run_cycles(4);
  write_inside(xt_reg::DDRP, 0x1F);
  write_inside(xt_reg::PTP, 0x1F);
  run_cycles(4);
  hw->cfg_put(xt_cell::input_pp, 0xE0);   // input pins: no event
  hw->cfg_put(xt_cell::input_pa, 0xFF);
  run_cycles(4);
  write_inside(xt_reg::PTP, 0x08);
  write_inside(xt_reg::PORTA, 0x00);
  run_cycles(4);
  const std::vector<recorded_event> expected = {
    event("port_a", 2, 1, 101), event("port_p", 0, 1, 105), event("port_p", 1, 1, 105),
    event("port_p", 2, 1, 105), event("port_p", 4, 1, 105), event("port_a", 2, 0, 113),
    event("port_p", 0, 0, 113), event("port_p", 1, 0, 113), event("port_p", 2, 0, 113),
    event("port_p", 4, 0, 113),
  };
  EXPECT_EQ(events, expected);
}

// The event sink may write fixture cells from inside a step. A frame of SCI0
// (160 cycles) ends in a step; its "serial_tx" event makes the sink write
// a cell there.
class SinkWritesCellTest : public TimingPathTest
{
protected:
  // SCI0 at SBR 1 sends a byte now; at its "serial_tx" event the sink writes
  // the cell.
  void send_then_write(unsigned cell, uint32_t value)
  {
    hw->event_sink = [this, cell, value](const char *kind, unsigned channel, unsigned v, unsigned long long cycle,
                                         unsigned pc) {
      events.push_back({ kind, channel, v, cycle, pc });
      if (std::string(kind) == "serial_tx")
        hw->cfg_put(cell, value);
    };
    write_inside(xt_reg::SCI0BDL, 1);
    write_inside(xt_reg::SCI0CR2, 0x08);   // TE
    read_inside(xt_reg::SCI0SR1);
    write_inside(xt_reg::SCI0BDH + 7, 0x5A);
  }
};

// With a fixture active: an edge the sink makes on PT0 is captured in the
// next cycle, though the step was not the last of its instruction.
TEST_P(SinkWritesCellTest, EdgeMadeInsideAStepIsCapturedInTheNextCycle)
{
  hw->cfg_put(xt_cell::event_trace, 1);
  write_inside(xt_reg::TCTL4, 0x03);   // channel 0: both edges
  write_inside(xt_reg::TSCR1, 0x80);
  send_then_write(xt_cell::input_pt, hw->cell(xt_cell::input_pt) | 0x01u);
  run_cycles(300, 30);   // the frame ends at 160, ten cycles before its piece does
  const std::vector<recorded_event> expected = { event("serial_tx", 0, 0x5A, 160), event("capture", 0, 160, 161) };
  EXPECT_EQ(events, expected);
}

// Without one: the PT2 train the sink starts inside a bulk advance runs from
// the next instruction on.
TEST_P(SinkWritesCellTest, FixtureStartedInsideABulkAdvanceRuns)
{
  send_then_write(xt_cell::pt2_period, 1000);
  run_cycles(200, 200);
  run_cycles(1600, 5);
  const std::vector<recorded_event> expected = {
    event("serial_tx", 0, 0x5A, 200), event("input", 2, 0, 1200), event("input", 2, 1, 1700),
  };
  EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, SinkWritesCellTest, ::testing::Values(timing_path::fast, timing_path::reference),
                         [](const ::testing::TestParamInfo<timing_path> &p) {
                           return p.param == timing_path::fast ? "Fast" : "Reference";
                         });

INSTANTIATE_TEST_SUITE_P(Paths, TimingPathTest, ::testing::Values(timing_path::fast, timing_path::reference),
                         [](const ::testing::TestParamInfo<timing_path> &p) {
                           return p.param == timing_path::fast ? "Fast" : "Reference";
                         });

// With no fixture active an instruction's cycles advance in one piece, and an
// event raised inside carries the cycle count at its end.
TEST_F(TimingTest, EventsInsideABulkAdvanceCarryItsEnd)
{
  for (uint32_t step : { 5u, 1u }) {
    SCOPED_TRACE(step);
    uc->reset();
    events.clear();
    write_inside(xt_reg::TCTL4, 0x0C);   // channel 1: both edges
    write_inside(xt_reg::TSCR1, 0x80);
    hw->cfg_put(xt_cell::input_pt, 0x02);
    run_cycles(5, step);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], event("capture", 1, 0, step));
    EXPECT_EQ(hw->reg16(xt_reg::TCNT), 5);
  }
}

}  // namespace

namespace {

// The controller's per-cycle ticks (tick_cycles, in pieces of an
// instruction's cycles) against the exact steps one by one: a step in a run
// of timer-only steps that moves an output level, toggles PT1 or has a sink
// write a cell inside it must still do that step's whole work.
class PerCycleTicksTest : public TimingTest
{
public:
  void write(t_addr a, uint8_t v) { write_inside(a, v); }
  void record(const char *kind, unsigned channel, unsigned v, unsigned long long cycle, unsigned pc)
  {
    events.push_back({ kind, channel, v, cycle, pc });
  }
  xt_boot_hw *block() { return hw; }
};

struct per_cycle_case
{
  const char *name;
  void (*arrange)(PerCycleTicksTest &t);
};

}  // namespace

TEST_F(PerCycleTicksTest, TimerOnlyRunsDoEveryStepsWork)
{
  const per_cycle_case cases[] = {
    { "output compare toggles PT2 every 10 ticks",
      [](PerCycleTicksTest &t) {
        t.block()->cfg_put(xt_cell::event_trace, 1);
        t.write(xt_reg::TIOS, 0x84);
        t.write(xt_reg::TCTL2, 0x10);   // channel 2: toggle
        t.write(xt_reg::TC2 + 1, 4);
        t.write(xt_reg::TC7 + 1, 9);
        t.write(xt_reg::TSCR2, 0x08);   // TCRE: reset at channel 7's match
        t.write(xt_reg::TSCR1, 0x80);
      } },
    { "PT1 edge's sink starts PT2 in that cycle",
      [](PerCycleTicksTest &t) {
        xt_boot_hw *hw = t.block();
        hw->event_sink = [&t, hw](const char *kind, unsigned channel, unsigned v, unsigned long long cycle,
                                  unsigned pc) {
          t.record(kind, channel, v, cycle, pc);
          if (std::string(kind) == "input" && channel == 1 && v == 0)
            hw->cfg_put(xt_cell::pt2_period, 1000);
        };
        hw->cfg_put(xt_cell::pt1_interval, 100);
        hw->cfg_put(xt_cell::pt1_low_width, 50);
        t.write(xt_reg::TCTL4, 0x0C);   // channel 1: both edges
        t.write(xt_reg::TSCR2, 0x01);   // prescaler 2
        t.write(xt_reg::TSCR1, 0x80);
        hw->cfg_put(xt_cell::pt1_run, 1);
      } },
    { "PT3 toggled by a compare starts the coil acknowledgement",
      [](PerCycleTicksTest &t) {
        t.block()->cfg_put(xt_cell::coil_ack, 1);
        t.write(xt_reg::TIOS, 0x88);
        t.write(xt_reg::TCTL3, 0x0C);   // channel 5: both edges
        t.write(xt_reg::TCTL2, 0x40);   // channel 3: toggle
        t.write(xt_reg::TC3 + 1, 3);
        t.write(xt_reg::TC7 + 1, 20);
        t.write(xt_reg::TSCR2, 0x0A);   // TCRE, prescaler 4
        t.write(xt_reg::TSCR1, 0x80);
      } },
  };
  struct outcome
  {
    std::vector<recorded_event> events;
    uint64_t cycles;
    uint16_t tcnt;
    uint8_t tflg1, levels, pins;
    uint32_t pt1_countdown, pt2_countdown, coil_countdown;
  };
  for (const per_cycle_case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](uint32_t piece) {
      uc->reset();
      write_inside(xt_reg::COPCTL, 0x00);
      hw->event_sink = [this](const char *kind, unsigned channel, unsigned v, unsigned long long cycle,
                              unsigned pc) { record(kind, channel, v, cycle, pc); };
      events.clear();
      hw->reference_stepping = true;
      c.arrange(*this);
      for (uint32_t done = 0; done < 2400; done += piece) {
        if (piece == 1)
          hw->schedule_peripherals(1);
        else
          hw->tick_cycles(piece);
      }
      hw->reference_stepping = false;
      return outcome{ events,
                      hw->bus_cycles,
                      hw->reg16(xt_reg::TCNT),
                      hw->reg(xt_reg::TFLG1),
                      hw->timer.output_levels,
                      uint8_t(hw->cell(xt_cell::input_pt)),
                      hw->generators.pt1_countdown,
                      hw->generators.pt2_countdown,
                      hw->generators.coil_countdown };
    };
    const outcome exact = run(1);
    EXPECT_GE(exact.events.size(), 4u);   // the case shows something
    for (const uint32_t piece : { 3u, 5u, 8u }) {
      SCOPED_TRACE(piece);
      const outcome ticked = run(piece);
      EXPECT_EQ(ticked.events, exact.events);
      EXPECT_EQ(ticked.cycles, exact.cycles);
      EXPECT_EQ(ticked.tcnt, exact.tcnt);
      EXPECT_EQ(ticked.tflg1, exact.tflg1);
      EXPECT_EQ(ticked.levels, exact.levels);
      EXPECT_EQ(ticked.pins, exact.pins);
      EXPECT_EQ(ticked.pt1_countdown, exact.pt1_countdown);
      EXPECT_EQ(ticked.pt2_countdown, exact.pt2_countdown);
      EXPECT_EQ(ticked.coil_countdown, exact.coil_countdown);
    }
  }
}
