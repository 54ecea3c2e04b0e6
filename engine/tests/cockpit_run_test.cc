// The registered firmware driven through the cockpit for simulated seconds:
// the starter and the cockpit's diagnostic operations. What the firmware
// does in its menu, with its faults, history and coil test, is shown by the
// firmware's own run tests on the same cockpit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/tests/registry_cockpit.h"
#include "mcu/controller.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

// Steps until the condition holds; the steps taken, or -1 after `limit`.
int steps_until(NativeCockpit& cockpit, int limit, const std::function<bool()>& condition)
{
  for (int step = 0; step <= limit; step++) {
    if (condition())
      return step;
    if (step < limit)
      cockpit.step();
  }
  return -1;
}

json meter_of(NativeCockpit& cockpit)
{
  return cockpit.meter.meter_json(cockpit.engine ? cockpit.engine->hw->bus_cycles : 0);
}

std::uint32_t supply_byte_address(const NativeEngine& engine)
{
  return engine.entry_variant ? 0x0BCE : 0x0BF0;
}

// Enters the menu from a fresh key-on with the buttons held.
void enter_diagnostics(NativeCockpit& cockpit)
{
  cockpit.set_diagnostic_mode(true);
  ASSERT_EQ(cockpit.meter.mode, "hold-menu");
  ASSERT_FALSE(cockpit.run);
  double last_seconds = 0;
  const int steps = steps_until(cockpit, 240, [&] {
    const json meter = meter_of(cockpit);
    const double seconds = meter.at("entry_seconds").get<double>();
    EXPECT_DOUBLE_EQ(seconds * 10, std::round(seconds * 10));
    EXPECT_GE(seconds, cockpit.meter.mode == "hold-menu" ? last_seconds : 0.0);
    last_seconds = seconds;
    return cockpit.meter.mode == "diagnostic";
  });
  ASSERT_GE(steps, 0) << "no diagnostic menu within 240 steps";
  ASSERT_EQ(cockpit.meter.holds.size(), 2u);
  EXPECT_EQ(cockpit.meter.holds[0].at("stage"), "menu");
  EXPECT_EQ(cockpit.meter.holds[1].at("stage"), "confirm");
  EXPECT_EQ(meter_of(cockpit).at("entry_seconds"), 0.0);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 1);
}

class DiagnosticSession : public testing::TestWithParam<std::string> {};

// The cockpit's menu operations per entry variant: refusals that leave the
// run switch alone, a step that switches it off first, history and count
// selected, and the way out.
TEST_P(DiagnosticSession, WalksTheMenu)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry(GetParam()));
  ASSERT_NO_FATAL_FAILURE(enter_diagnostics(cockpit));

  // Refused without touching the run switch.
  cockpit.set_control("run", true);
  EXPECT_EQ(error_of([&] { cockpit.step_diagnostic(0); }), "Choose Previous or Next");
  EXPECT_TRUE(cockpit.run);
  EXPECT_EQ(error_of([&] { cockpit.diagnostic_test(true); }), "Select an actuator diagnostic");
  EXPECT_TRUE(cockpit.run);

  cockpit.step_diagnostic(1);
  EXPECT_FALSE(cockpit.run);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 3);

  cockpit.select_diagnostic_item(61);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 61);
  EXPECT_EQ(error_of([&] { cockpit.diagnostic_test(true); }), "Select an actuator diagnostic");
  cockpit.select_diagnostic_item(61);  // shown already: no step
  EXPECT_EQ(cockpit.meter.diagnostic_id, 61);
  cockpit.select_diagnostic_item(62);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 62);
  EXPECT_EQ(cockpit.meter.diagnostic_value, 0);  // nothing stored yet

  cockpit.set_control("run", true);
  EXPECT_EQ(error_of([&] { cockpit.start(); }), "Leave diagnostics before starting");
  cockpit.set_diagnostic_mode(false);
  EXPECT_EQ(cockpit.meter.mode, "normal");
  EXPECT_TRUE(cockpit.run);
  EXPECT_EQ(cockpit.meter.frames, 1u);
}

INSTANTIATE_TEST_SUITE_P(EntryVariants, DiagnosticSession,
                         testing::Values("da660-2c1-10", "da660-2004-2006-companion"));

class Starter : public testing::TestWithParam<std::string> {};

// The starter: the engine turns by itself within 100 steps, charging; a
// second start changes nothing.
TEST_P(Starter, StartsAndRuns)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry(GetParam()));
  cockpit.power(true);
  cockpit.start();
  EXPECT_TRUE(cockpit.starting);
  EXPECT_TRUE(cockpit.plant.cranking);
  const std::uint64_t start_cycle = cockpit.start_cycle;
  cockpit.step();
  cockpit.start();  // during the start
  EXPECT_EQ(cockpit.start_cycle, start_cycle);
  ASSERT_GE(steps_until(cockpit, 100, [&] { return cockpit.rotating; }), 0);
  EXPECT_FALSE(cockpit.starting);
  for (int i = 0; i < 5; i++)
    cockpit.step();
  EXPECT_EQ(cockpit.engine->cpu->rom()->get(supply_byte_address(*cockpit.engine)), 184u);
  cockpit.start();  // running
  EXPECT_EQ(cockpit.start_cycle, start_cycle);
  EXPECT_FALSE(cockpit.starting);
  EXPECT_TRUE(cockpit.rotating);
}

INSTANTIATE_TEST_SUITE_P(OnePerLayout, Starter, testing::Values("da660-2c1-10", "da660-5vk-1x-2008"));

TEST(Starter, RunSwitchOffEndsTheStartAtOnce)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-5vk-11"));
  cockpit.power(true);
  cockpit.start();
  cockpit.step();
  ASSERT_TRUE(cockpit.starting);
  cockpit.set_control("run", false);
  EXPECT_FALSE(cockpit.starting);
  EXPECT_FALSE(cockpit.plant.cranking);
  EXPECT_FALSE(cockpit.plant.run);
}

}  // namespace
