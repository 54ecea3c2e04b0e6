// The registered firmware driven through the cockpit for simulated seconds:
// the starter, the diagnostic menu as the cluster walks it, sensor faults
// and their stored history, the ignition-coil test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/tests/registry_cockpit.h"
#include "firmware/constants.h"
#include "mcu/controller.h"
#include "vehicle/firmware_ram.h"
#include "vehicle/tables.h"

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

std::vector<std::int32_t> menu_of(bool entry_variant)
{
  std::vector<std::int32_t> menu = {1, 3, 5, 6, 7, 8, 9, 20, 21, 30, 36, 48, 50, 51, 52, 60, 61, 62};
  if (!entry_variant)
    menu.push_back(63);
  menu.push_back(70);
  return menu;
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
  EXPECT_GT(cockpit.meter.holds[0].at("cycles").get<std::uint64_t>(), 127999999u);
  EXPECT_EQ(cockpit.meter.holds[1].at("stage"), "confirm");
  EXPECT_GT(cockpit.meter.holds[1].at("cycles").get<std::uint64_t>(), 31999999u);
  EXPECT_EQ(meter_of(cockpit).at("entry_seconds"), 0.0);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 1);
}

// The ECU's value of the shown item, once it has reported one.
std::int32_t value_after_steps(NativeCockpit& cockpit, int steps)
{
  for (int i = 0; i < steps; i++)
    cockpit.step();
  return cockpit.meter.diagnostic_value;
}

struct coil_pulses {
  std::vector<std::uint64_t> rises, falls;
  bool warning = false;
};

// What the coil output does for 6 s after the run switch came back, with a
// paced menu request after every million instructions.
coil_pulses watch_coil(NativeCockpit& cockpit)
{
  coil_pulses seen;
  NativeEngine& engine = *cockpit.engine;
  const auto plant = engine.on_output;
  const std::uint64_t c0 = engine.hw->bus_cycles;
  engine.on_output = [&, plant](unsigned channel, unsigned value, std::uint64_t cycle) {
    if (channel == 3)
      (value != 0 ? seen.rises : seen.falls).push_back(cycle);
    plant(channel, value, cycle);
  };
  while (engine.hw->bus_cycles - c0 < 96000000) {
    engine.run_instructions(1000000);
    cockpit.meter.diagnostic_menu_step(engine);
    seen.warning = seen.warning || (cockpit.meter.last_frame[2] & 0x80) != 0;
  }
  engine.on_output = plant;
  return seen;
}

void expect_coil_test(NativeCockpit& cockpit)
{
  ASSERT_EQ(cockpit.meter.diagnostic_id, 30);
  cockpit.diagnostic_test(true);
  EXPECT_TRUE(cockpit.run);
  const coil_pulses on = watch_coil(cockpit);
  EXPECT_EQ(on.rises.size(), 5u);
  EXPECT_EQ(on.falls.size(), 5u);
  EXPECT_TRUE(on.warning);
  for (std::size_t i = 1; i < on.rises.size(); i++) {
    const double apart = double(on.rises[i] - on.rises[i - 1]) / 16e6;
    EXPECT_NEAR(apart, 1.0, 0.02) << "rises " << i - 1 << " and " << i;
  }
  for (std::size_t i = 0; i < std::min(on.rises.size(), on.falls.size()); i++)
    EXPECT_NEAR(double(on.falls[i] - on.rises[i]) / 16e3, 3.0, 0.1) << "pulse " << i;

  cockpit.diagnostic_test(false);
  EXPECT_FALSE(cockpit.run);
  const coil_pulses off = watch_coil(cockpit);
  EXPECT_TRUE(off.rises.empty());
  EXPECT_TRUE(off.falls.empty());
}

class DiagnosticSession : public testing::TestWithParam<std::string> {};

// The menu per entry variant: the entry hold, item 1 following the
// throttle, the forward walk with its wrap and the coil test on the way,
// the backward step from 1, history and count selected, and the way out.
TEST_P(DiagnosticSession, WalksTheMenu)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry(GetParam()));
  ASSERT_NO_FATAL_FAILURE(enter_diagnostics(cockpit));
  const std::vector<std::int32_t> menu = menu_of(cockpit.engine->entry_variant);

  EXPECT_EQ(value_after_steps(cockpit, 3), 16);
  for (const auto& [throttle, value] : std::vector<std::pair<int, int>>{{25, 37}, {50, 58}, {75, 79}, {100, 100}}) {
    cockpit.set_control("throttle", throttle);
    EXPECT_EQ(value_after_steps(cockpit, 3), value) << "throttle " << throttle;
  }
  cockpit.set_control("throttle", 0);
  cockpit.set_control("fault", "throttle");
  EXPECT_EQ(value_after_steps(cockpit, 3), 0);
  cockpit.set_control("fault", "none");
  EXPECT_EQ(value_after_steps(cockpit, 3), 16);

  // Refused without touching the run switch.
  cockpit.set_control("run", true);
  EXPECT_EQ(error_of([&] { cockpit.step_diagnostic(0); }), "Choose Previous or Next");
  EXPECT_TRUE(cockpit.run);
  EXPECT_EQ(error_of([&] { cockpit.diagnostic_test(true); }), "Select an actuator diagnostic");
  EXPECT_TRUE(cockpit.run);

  std::vector<std::int32_t> walked;
  for (std::size_t i = 0; i < menu.size(); i++) {
    cockpit.step_diagnostic(1);
    EXPECT_FALSE(cockpit.run);
    walked.push_back(cockpit.meter.diagnostic_id);
    if (cockpit.meter.diagnostic_id == 30)
      expect_coil_test(cockpit);
  }
  std::vector<std::int32_t> expected(menu.begin() + 1, menu.end());
  expected.push_back(1);
  EXPECT_EQ(walked, expected);

  cockpit.step_diagnostic(-1);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 70);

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

class FaultHistory : public testing::TestWithParam<std::string> {};

bool seen(const NativeCockpit& cockpit, std::int32_t code)
{
  return std::find(cockpit.meter.seen.begin(), cockpit.meter.seen.end(), code) != cockpit.meter.seen.end();
}

// The combined preset on a stopped engine: both codes seen, the warning
// lamp, the table's names; cleared by the healthy inputs; kept in storage
// across a key cycle; shown by items 61 and 62 and erased from 62.
TEST_P(FaultHistory, StoredShownAndErased)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry(GetParam()));
  cockpit.power(true);
  cockpit.set_control("fault", "combined");
  bool warning = false;
  std::set<std::string> names;
  EXPECT_GE(steps_until(cockpit, 200, [&] {
              const json meter = meter_of(cockpit);
              warning = warning || meter.value("warning", false);
              if (meter.value("fault", 0) != 0)
                names.insert(meter.at("fault_name").get<std::string>());
              return seen(cockpit, 15) && seen(cockpit, 21);
            }),
            0);
  EXPECT_TRUE(warning);
  for (const std::string& name : names)
    EXPECT_TRUE(name == fault_name_table.at(15) || name == fault_name_table.at(21)) << name;
  cockpit.set_control("fault", "none");
  EXPECT_GE(steps_until(cockpit, 160, [&] { return meter_of(cockpit).at("fault") == 0; }), 0);
  for (int i = 0; i < 6; i++)
    cockpit.step();

  // The history outlives the key cycle, in storage bytes 36..39.
  cockpit.power(false);
  const std::vector<std::uint8_t> history(cockpit.storage_fixture.begin() + storage_history_offset,
                                          cockpit.storage_fixture.begin() + storage_history_offset + 4);
  EXPECT_EQ(history, (std::vector<std::uint8_t>{0x10, 0x01, 0x00, 0x00}));  // codes 15 and 21
  ASSERT_NO_FATAL_FAILURE(enter_diagnostics(cockpit));
  EXPECT_EQ(cockpit.engine->storage_description.at("origin"), "Retained external storage fixture");

  cockpit.select_diagnostic_item(61);
  std::set<std::int32_t> shown;
  EXPECT_GE(steps_until(cockpit, 400, [&] {
              if (cockpit.meter.diagnostic_value > 0)
                shown.insert(cockpit.meter.diagnostic_value);
              return shown.size() >= 2;
            }),
            0);
  EXPECT_EQ(shown, (std::set<std::int32_t>{15, 21}));

  cockpit.select_diagnostic_item(62);
  EXPECT_EQ(cockpit.meter.diagnostic_value, 2);
  ASSERT_FALSE(cockpit.run);
  for (int i = 0; i < 4; i++)
    cockpit.step();
  cockpit.set_control("run", true);
  for (int i = 0; i < 4; i++)
    cockpit.step();
  EXPECT_GE(steps_until(cockpit, 80, [&] { return cockpit.meter.diagnostic_value == 0; }), 0);
  const std::vector<std::uint8_t> chip = storage_of(*cockpit.engine);
  EXPECT_EQ(std::vector<std::uint8_t>(chip.begin() + 36, chip.begin() + 40), std::vector<std::uint8_t>(4, 0));
}

INSTANTIATE_TEST_SUITE_P(CombinedFaultImages, FaultHistory,
                         testing::Values("da660-2004-2006-companion", "da660-2c1-10"));

// Each other preset its code; a started engine idles without any.
TEST(Faults, PressureAirAndAHealthyIdle)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10-immo-off"));
  cockpit.power(true);
  for (const auto& [preset, code] : std::vector<std::pair<std::string, int>>{{"pressure", 13}, {"air", 22}}) {
    cockpit.set_control("fault", preset);
    EXPECT_GE(steps_until(cockpit, 200, [&] { return meter_of(cockpit).value("fault", 0) == code; }), 0)
      << preset;
    EXPECT_EQ(meter_of(cockpit).at("fault_name"), fault_name_table.at(code));
    cockpit.set_control("fault", "none");
    EXPECT_GE(steps_until(cockpit, 160, [&] { return meter_of(cockpit).at("fault") == 0; }), 0) << preset;
  }
  cockpit.start();
  ASSERT_GE(steps_until(cockpit, 100, [&] { return cockpit.rotating; }), 0);
  for (int i = 0; i < 40; i++) {
    cockpit.step();
    EXPECT_EQ(meter_of(cockpit).at("fault"), 0) << "idle step " << i;
    EXPECT_TRUE(cockpit.rotating);
  }
}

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

// The exact stepping path keys an immobiliser image on alike.
TEST(KeyOnReference, SameSerialLogAndStorage)
{
  json logs[2];
  for (const bool reference : {false, true}) {
    NativeCockpit cockpit(build_root());
    cockpit.reference_stepping = reference;
    cockpit.select_image(registry_entry("da660-5vk-11"));
    cockpit.power(true);
    EXPECT_EQ(cockpit.engine->reference_stepping, reference);
    EXPECT_EQ(cockpit.authentication, "Key accepted");
    EXPECT_EQ(cockpit.engine->storage_description.at("sha256"), expected_storage_digest);
    logs[reference] = cockpit.engine->serial_log;
  }
  EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
