// The full-mode checks on their own: the limiter probe's bookkeeping, the
// limits of the dynamics and gearing checks at their boundaries, the gearing
// numbers, the coil edge map and the menu order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "validate/combined.h"
#include "validate/dynamics.h"
#include "validate/gearing.h"

using nlohmann::json;

namespace {

// The two flags 0x08 and 0x02 together. A cut is counted when both are set, so the tests also use
// each one alone.
constexpr std::uint32_t both = 0x0A;

// Expects the call to throw std::invalid_argument with exactly this text.
template <typename Call>
void expect_refusal(Call call, const std::string& message)
{
  // ADD_FAILURE records a failure without throwing, so the handler below does not run for it. An
  // exception of another type is not caught here and fails the test through GoogleTest.
  try {
    call();
    ADD_FAILURE() << "no failure, expected: " << message;
  } catch (const std::invalid_argument& failure) {
    EXPECT_EQ(failure.what(), message);
  }
}

struct ProbeStep {
  std::uint32_t flags;
  double rpm;
  std::uint64_t cycle;
};

// Feeds the steps in order into one state. spark and injection are the cycles of the latest pulses
// and stay the same for all steps, so tests of the gaps call dynamics_probe_update themselves.
DynamicsProbeState run_probe(const std::vector<ProbeStep>& steps, std::uint64_t spark = 0, std::uint64_t injection = 0)
{
  DynamicsProbeState state;
  for (const ProbeStep& step : steps)
    dynamics_probe_update(state, {step.flags, step.rpm, step.cycle, spark, injection});
  return state;
}

TEST(DynamicsProbe, BothFlagsSetThenClearedIsEntryResumeAndLength)
{
  // The cut starts at cycle 8000 and both flags are gone at 20000, giving a length of 12000. The
  // speed falls from 7700 to 7500 meanwhile, which is enough to count as coasting.
  const DynamicsProbeState state = run_probe({{0, 7600, 4000}, {both, 7700, 8000}, {both, 7650, 12000},
                                              {0, 7500, 20000}});
  EXPECT_EQ(state.cut_entries, 1u);
  EXPECT_EQ(state.cut_resumes, 1u);
  EXPECT_EQ(state.first_cut_cycle, 8000u);
  EXPECT_EQ(state.longest_cut, 12000u);
  EXPECT_TRUE(state.coasts_during_cut);
  EXPECT_EQ(state.peak_rpm, 7700);
  EXPECT_EQ(state.last_cut_flags, 0u);
}

TEST(DynamicsProbe, FlagsClearedOneAtATimeAreNoResumeAndBothBackIsANewEntry)
{
  // Going from both flags to 0x08 and then to 0 never clears both in one step, so no resume and no
  // length is recorded. Both flags at 16000 start a second cut: cut_start_cycle moves there while
  // first_cut_cycle keeps 4000.
  const DynamicsProbeState state =
    run_probe({{both, 7700, 4000}, {0x08, 7600, 8000}, {0, 7500, 12000}, {both, 7800, 16000}, {0x02, 7700, 20000}});
  EXPECT_EQ(state.cut_entries, 2u);
  EXPECT_EQ(state.cut_resumes, 0u);
  EXPECT_EQ(state.longest_cut, 0u);
  EXPECT_FALSE(state.coasts_during_cut);
  EXPECT_EQ(state.first_cut_cycle, 4000u);
  EXPECT_EQ(state.cut_start_cycle, 16000u);
}

TEST(DynamicsProbe, CoastOnlyMoreThanTenRpmBelowTheEntry)
{
  struct Case {
    double end_rpm;
    bool coasts;
  };
  // From an entry at 8000 rpm the limit is 7990. Exactly 7990 is not yet coasting, while a
  // billionth of a revolution less is.
  for (const Case& c : std::vector<Case>{{7990, false}, {7990.0 - 1e-9, true}, {8005, false}, {7000, true}}) {
    const DynamicsProbeState state = run_probe({{both, 8000, 4000}, {0, c.end_rpm, 8000}});
    EXPECT_EQ(state.coasts_during_cut, c.coasts) << c.end_rpm;
  }
}

TEST(DynamicsProbe, GapsCountOnlyFromTheFirstCut)
{
  DynamicsProbeState state;
  // The last spark is 999900 cycles old here, but no cut has happened yet, so neither gap is
  // recorded.
  dynamics_probe_update(state, {0, 7000, 1000000, 100, 200});
  EXPECT_EQ(state.longest_spark_gap, 0u);
  EXPECT_EQ(state.longest_injection_gap, 0u);
  // The sample that begins the cut already counts: 1004000 - 1000000 = 4000 for the spark and
  // 1004000 - 900000 = 104000 for the injection.
  dynamics_probe_update(state, {both, 7000, 1004000, 1000000, 900000});
  EXPECT_EQ(state.longest_spark_gap, 4000u);
  EXPECT_EQ(state.longest_injection_gap, 104000u);
  // Counting goes on after the flags clear. The new spark gap is 2000, so the longest stays 4000,
  // while the injection gap grows to 108000.
  dynamics_probe_update(state, {0, 7000, 1008000, 1006000, 900000});
  EXPECT_EQ(state.longest_spark_gap, 4000u);
  EXPECT_EQ(state.longest_injection_gap, 108000u);
  // Bits other than the two flags are no cut.
  DynamicsProbeState other;
  // 0xF5 is every bit of the low byte except 0x08 and 0x02.
  dynamics_probe_update(other, {0xF5, 7000, 4000, 0, 0});
  EXPECT_EQ(other.cut_entries, 0u);
}

TEST(DynamicsProbe, CallsTheSavedCallbackFirstAndAnEmptyOneThrows)
{
  // A fresh state holds no saved callback, and calling an empty std::function throws
  // std::bad_function_call.
  DynamicsProbeState state;
  NativeCockpit cockpit(".");
  EXPECT_THROW(dynamics_probe(state, cockpit, 4000), std::bad_function_call);
}

// A state that passes check_limiter with little to spare: the cut length and both gaps lie one
// cycle above their limits, and three entries and resumes are the fewest accepted. At 16000 cycles
// per millisecond the limits are 10 ms for the cut and 30 ms for the gaps.
DynamicsProbeState governed()
{
  DynamicsProbeState state;
  state.cut_entries = 3;
  state.cut_resumes = 3;
  state.coasts_during_cut = true;
  state.peak_rpm = 7800;
  state.longest_cut = 160001;
  state.longest_spark_gap = 480001;
  state.longest_injection_gap = 480001;
  return state;
}

TEST(DynamicsChecks, LimiterFailsAtItsBoundaries)
{
  EXPECT_NO_THROW(check_limiter(governed()));
  const std::string limiter = "Original ECU did not govern the limiter cycle";
  const std::string persist = "Cut did not persist across combustion opportunities";
  const std::string pulses = "Cut flags did not interrupt actual spark and injector pulses";
  struct Case {
    void (*change)(DynamicsProbeState&);
    std::string message;
  };
  // Each row spoils a single field of the passing state, so the message shows which condition
  // refused it. The values on the limits themselves, such as 7000 and 8500 rpm or 160000 cycles,
  // must fail.
  const std::vector<Case> cases = {
    {[](DynamicsProbeState& s) { s.peak_rpm = 7000; }, limiter},
    {[](DynamicsProbeState& s) { s.peak_rpm = 8500; }, limiter},
    {[](DynamicsProbeState& s) { s.coasts_during_cut = false; }, limiter},
    {[](DynamicsProbeState& s) { s.cut_entries = 2; }, limiter},
    {[](DynamicsProbeState& s) { s.cut_resumes = 2; }, limiter},
    {[](DynamicsProbeState& s) { s.longest_cut = 160000; }, persist},
    {[](DynamicsProbeState& s) { s.longest_spark_gap = 480000; }, pulses},
    {[](DynamicsProbeState& s) { s.longest_injection_gap = 480000; }, pulses},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps one row's change from reaching the next.
    DynamicsProbeState state = governed();
    c.change(state);
    expect_refusal([&] { check_limiter(state); }, c.message);
  }
}

TEST(DynamicsChecks, IdleReleaseDecelerationAndStop)
{
  const std::string ripple = "Idle must retain power-stroke ripple";
  // The spread has to be more than 1 rpm: 1.5 passes, exactly 1 does not. The pairs 700 to 900 and
  // 1800 to 2200 have spread enough and are still refused, so the idle speed itself is bounded
  // too.
  EXPECT_NO_THROW(check_idle_ripple(1200, 1201.5));
  expect_refusal([] { check_idle_ripple(1200, 1200); }, ripple);
  expect_refusal([] { check_idle_ripple(1200, 1201); }, ripple);
  expect_refusal([] { check_idle_ripple(700, 900); }, ripple);
  expect_refusal([] { check_idle_ripple(1800, 2200); }, ripple);

  const std::string inertia = "Throttle release must preserve crank inertia";
  // A fall from 7500 to 7100 passes and one to 7000 does not. The drop from 600 to 500 is smaller
  // but refused, and so is a rise in speed.
  EXPECT_NO_THROW(check_throttle_release(7500, 7100));
  expect_refusal([] { check_throttle_release(7500, 7000); }, inertia);
  expect_refusal([] { check_throttle_release(600, 500); }, inertia);
  expect_refusal([] { check_throttle_release(7000, 7500); }, inertia);

  EXPECT_NO_THROW(check_closed_throttle(7500, 6999));
  expect_refusal([] { check_closed_throttle(7500, 7000); }, "Closed throttle did not decelerate");

  EXPECT_NO_THROW(check_run_switch_turning(0.5));
  expect_refusal([] { check_run_switch_turning(0); }, "Run switch froze the crank");

  EXPECT_NO_THROW(check_engine_stopped(0, false));
  // The speed is printed with six decimals. The last case below fails on the flag alone, at speed
  // 0, and still prints the speed.
  expect_refusal([] { check_engine_stopped(3.25, false); }, "Stopped engine kept turning: 3.250000");
  expect_refusal([] { check_engine_stopped(12.5, false); }, "Stopped engine kept turning: 12.500000");
  expect_refusal([] { check_engine_stopped(0, true); }, "Stopped engine kept turning: 0.000000");

  EXPECT_NO_THROW(check_stopped_supply(614));
  expect_refusal([] { check_stopped_supply(737); }, "Stopped engine retained charging voltage");
}

TEST(DynamicsChecks, RecordAndTheLoadComparison)
{
  DynamicsProbeState state = governed();
  // The run starts at cycle 16000000, so the first cut comes 24000000 cycles later. At 16000000
  // cycles a second that is 1.5 seconds.
  state.first_cut_cycle = 16000000 + 24000000;
  const json record = dynamics_record(1, 1100, 1300, state, 16000000);
  EXPECT_EQ(record.size(), 12u);
  EXPECT_EQ(record["first_cut_seconds"], 1.5);
  EXPECT_EQ(record["longest_cut_ms"], 160001 / 16000.0);
  EXPECT_EQ(record["flash_unchanged"], true);
  EXPECT_EQ(record["gear"], 1);

  // No cut at all: the difference wraps as an unsigned number.
  DynamicsProbeState none;
  EXPECT_EQ(dynamics_record(0, 0, 0, none, 16).at("first_cut_seconds"), double(std::uint64_t(0) - 16) / 16000000);

  // Two equal times are refused, so the second run must reach its first cut strictly later than
  // the first.
  json both_runs = {{{"first_cut_seconds", 1.5}}, {{"first_cut_seconds", 1.5}}};
  expect_refusal([&] { check_load_slowed(both_runs); }, "Load did not slow acceleration");
  both_runs[1]["first_cut_seconds"] = 1.6;
  EXPECT_NO_THROW(check_load_slowed(both_runs));
}

TEST(GearingNumbers, PulsePeriodsAndSpeedsOfEveryGear)
{
  EXPECT_EQ(gearing_nominal_rpm, 5995.2038369304555);
  const std::vector<std::uint32_t> periods = {41700, 27105, 19182, 15164, 12831};
  const std::vector<double> da660r = {46.2734, 71.1898, 100.5943, 127.2518, 150.3885};
  const std::vector<double> other = {45.1154, 69.4083, 98.0769, 124.0673, 146.6250};
  // Gears count from 1 and the tables from 0. The speeds are rounded to four decimals, hence the
  // tolerance, while the periods are whole numbers and must match exactly. Period times speed
  // stays near 1.93 million through the gears, as 41700 * 46.2734 and 12831 * 150.3885 show.
  for (std::int32_t gear = 1; gear <= 5; gear++) {
    EXPECT_EQ(gearing_pulse_period(gear), periods[gear - 1]) << gear;
    EXPECT_NEAR(gearing_expected_kmh(gear, true), da660r[gear - 1], 1e-4) << gear;
    EXPECT_NEAR(gearing_expected_kmh(gear, false), other[gear - 1], 1e-4) << gear;
  }
}

TEST(GearingNumbers, SpeedCheckIsStrictAndNeedsAValidMeasurement)
{
  const std::string mismatch = "Actual VSS/K-line speed does not match gearing";
  // The difference must be below 1: 0.99 either way passes and exactly 1 fails. A measurement
  // marked invalid fails even when both speeds agree.
  EXPECT_NO_THROW(check_gearing_speed(true, 46.0 + 0.99, 46.0));
  EXPECT_NO_THROW(check_gearing_speed(true, 46.0 - 0.99, 46.0));
  expect_refusal([&] { check_gearing_speed(true, 47.0, 46.0); }, mismatch);
  expect_refusal([&] { check_gearing_speed(true, 45.0, 46.0); }, mismatch);
  expect_refusal([&] { check_gearing_speed(false, 46.0, 46.0); }, mismatch);
  expect_refusal([&] { check_gearing_speed(false, 0.0, 46.0); }, mismatch);
}

EngineEvent event(const char* kind, std::uint32_t channel, std::uint32_t value, std::uint64_t cycle)
{
  return {kind, channel, value, cycle, 0};
}

TEST(CoilEdges, AfterTheStartOnlyTheCoilAndTheLaterOfTwoAtOneCycle)
{
  // With a start of 1000, the edges at 900 and at 1000 itself are left out. Channel 6 and the
  // "capture" event are not the coil's output. Of the two edges at 2000 the later one, level 1,
  // stays.
  const std::deque<EngineEvent> trace = {
    event("output", 3, 1, 900),  event("output", 3, 0, 1000), event("output", 3, 1, 1001),
    event("output", 6, 0, 1002), event("capture", 3, 1, 1003), event("output", 3, 0, 2000),
    event("output", 3, 1, 2000),
  };
  CoilEdgeMap edges;
  collect_coil_edges(edges, trace, 1000);
  EXPECT_EQ(edges, (CoilEdgeMap{{1001, 1}, {2000, 1}}));
  // Visiting the trace again keeps each edge once.
  collect_coil_edges(edges, trace, 1000);
  EXPECT_EQ(edges.size(), 2u);
}

TEST(MenuOrder, TwentyItemsForEntry4800AndNineteenFor5000)
{
  const std::vector<std::int32_t> early = diagnostic_menu_order(false);
  const std::vector<std::int32_t> late = diagnostic_menu_order(true);
  ASSERT_EQ(early.size(), 20u);
  ASSERT_EQ(late.size(), 19u);
  // Item 63 stands just before the closing 70 in the longer list and is absent from the shorter
  // one, which accounts for the difference of one item.
  EXPECT_EQ(early[18], 63);
  EXPECT_EQ(early.back(), 70);
  EXPECT_EQ(late.back(), 70);
  EXPECT_EQ(std::count(late.begin(), late.end(), 63), 0);
  EXPECT_EQ(early.front(), 1);
}

}  // namespace
