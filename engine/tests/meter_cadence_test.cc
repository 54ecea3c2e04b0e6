// The meter on a keyed-on cockpit: one reply per normal step, unpaced; the
// paced requests of the hold and menu modes; the hold step limit.
#include <gtest/gtest.h>

#include "engine/tests/registry_cockpit.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

TEST(Meter, OneFramePerNormalStep)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10"));
  cockpit.power(true);
  ASSERT_EQ(cockpit.meter.frames, 1u);
  EXPECT_EQ(cockpit.meter.log.back(), "TX 01  \xE2\x86\x92  RX 00 00 00 39 39");
  constexpr unsigned steps = 8;
  for (unsigned i = 0; i < steps; i++) {
    const std::uint64_t cycles = cockpit.engine->hw->bus_cycles;
    cockpit.step();
    EXPECT_GT(cockpit.engine->hw->bus_cycles, cycles);
  }
  EXPECT_EQ(cockpit.meter.last_request_cycle, 0u);  // normal requests are not paced
  json meter = cockpit.meter.meter_json(cockpit.engine->hw->bus_cycles);
  EXPECT_EQ(meter.at("frames"), steps + 1);
  EXPECT_EQ(meter.at("engine_code"), 0);
  EXPECT_EQ(meter.at("coolant_code"), 57);
  EXPECT_EQ(meter.at("speed_kmh"), 0.0);
  EXPECT_EQ(meter.at("fault"), 0);

  cockpit.set_control("coolant", 800);
  cockpit.step();
  cockpit.step();
  meter = cockpit.meter.meter_json(cockpit.engine->hw->bus_cycles);
  EXPECT_EQ(meter.at("coolant_code"), 93);
  EXPECT_EQ(meter.at("frames"), steps + 3);
}

// Paced requests: the first of a new link at once, each later one at least
// 256,000 bus cycles after the one before, however soon it is asked for.
TEST(Meter, PacedRequestsKeepTheirInterval)
{
  NativeCockpit cockpit(build_root());
  cockpit.set_control("run", false);
  cockpit.select_image(registry_entry("da660-2c1-10-immo-off"));
  cockpit.power(true, false, true);
  ASSERT_EQ(cockpit.meter.mode, "hold-menu");
  NativeEngine& engine = *cockpit.engine;
  const std::uint64_t first = engine.hw->bus_cycles;
  cockpit.meter.request_meter_frame(engine, 205);
  EXPECT_EQ(cockpit.meter.last_request_cycle, first);
  std::uint64_t previous = first;
  for (int i = 0; i < 4; i++) {
    cockpit.meter.request_meter_frame(engine, 205);
    EXPECT_GE(cockpit.meter.last_request_cycle - previous, 256000u);
    EXPECT_LT(cockpit.meter.last_request_cycle - previous, 256000u + 40000u);
    previous = cockpit.meter.last_request_cycle;
  }
  EXPECT_EQ(cockpit.meter.mode, "hold-menu");

  // A hold step is eight meter steps.
  const std::uint32_t held = cockpit.meter.hold_steps;
  cockpit.step();
  EXPECT_EQ(cockpit.meter.hold_steps, held + 8);
  EXPECT_NE(cockpit.meter.hold_start_cycle, 0u);
  const json meter = cockpit.meter.meter_json(engine.hw->bus_cycles);
  const double seconds = meter.at("entry_seconds").get<double>();
  EXPECT_GT(seconds, 0.0);
  EXPECT_DOUBLE_EQ(seconds * 10, std::round(seconds * 10));
}

TEST(Meter, HoldStepsRunOutAfterThe1600th)
{
  NativeCockpit cockpit(build_root());
  cockpit.set_control("run", false);
  cockpit.select_image(registry_entry("da660-5vk-1x-2008"));
  cockpit.power(true, false, true);
  cockpit.meter.hold_steps = 1599;
  cockpit.meter.diagnostic_menu_step(*cockpit.engine);
  EXPECT_EQ(cockpit.meter.hold_steps, 1600u);
  const std::uint32_t frames = cockpit.meter.frames;
  for (int i = 0; i < 2; i++) {
    try {
      cockpit.meter.diagnostic_menu_step(*cockpit.engine);
      ADD_FAILURE() << "a hold step beyond the limit ran";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Diagnostic entry timed out");
    }
    EXPECT_EQ(cockpit.meter.mode, "hold-menu");
    EXPECT_EQ(cockpit.meter.frames, frames);
  }
  EXPECT_EQ(error_of([&] { cockpit.step(); }), "Diagnostic entry timed out");
}

}  // namespace
