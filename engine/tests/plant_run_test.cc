// The firmware on a keyed-on cockpit with its plant: start, idle, charging,
// run switch off, a start that never fires, and the fast and reference
// paths side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/registry_cockpit.h"
#include "mcu/controller.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

constexpr std::uint64_t second = 16000000;  // bus cycles

// The images with the immobiliser disabled in the image.
std::vector<json> immobiliser_off_images()
{
  return {registry_entry("da660-2c1-10-immo-off"), registry_entry("da660-5vk-1x-2008")};
}

std::uint32_t supply_byte_address(const NativeEngine& engine)
{
  return engine.entry_variant ? 0x0BCE : 0x0BF0;
}

// Steps until the start has ended; the number of steps taken.
int start_engine(NativeCockpit& cockpit, int max_steps)
{
  cockpit.start();
  int steps = 0;
  while (cockpit.starting && steps < max_steps) {
    cockpit.step();
    steps++;
  }
  return steps;
}

TEST(EnginePlantRun, StartsIdlesChargesAndStopsWithTheRunSwitch)
{
  const auto picked = immobiliser_off_images();
  ASSERT_EQ(picked.size(), 2u);
  for (const json& entry : picked) {
    SCOPED_TRACE(entry.at("id").get<std::string>());
    NativeCockpit cockpit(build_root());
    cockpit.select_image(entry);
    ASSERT_NO_THROW(cockpit.power(true));
    ASSERT_EQ(cockpit.authentication, "Disabled in BIN");
    NativeEngine& engine = *cockpit.engine;
    const PlantModel& plant = cockpit.plant;
    const int steps = start_engine(cockpit, 100);
    ASSERT_TRUE(cockpit.rotating) << "not running after " << steps << " steps";
    EXPECT_FALSE(plant.cranking);

    const std::uint64_t missed = plant.missed_combustions;
    const std::uint64_t combustions = plant.combustions;
    const double revolutions = plant.crank_revolutions();
    while (engine.hw->bus_cycles - cockpit.start_cycle < 3 * second)
      cockpit.step();
    std::vector<double> rpm;
    for (int i = 0; i < 12; i++) {
      cockpit.step();
      rpm.push_back(plant.rpm());
      EXPECT_GE(rpm.back(), 700) << i;
      EXPECT_LE(rpm.back(), 2200) << i;
    }
    EXPECT_GT(*std::max_element(rpm.begin(), rpm.end()) - *std::min_element(rpm.begin(), rpm.end()), 1.0);
    const double crank_cycles = (plant.crank_revolutions() - revolutions) / 2;
    EXPECT_NEAR(double(plant.combustions - combustions), crank_cycles, 1.5);
    EXPECT_EQ(plant.missed_combustions, missed);
    EXPECT_EQ(engine.cpu->rom()->get(supply_byte_address(engine)), 184u) << "charging";
    EXPECT_EQ(engine.crank_pitch, std::uint32_t(cockpit.crank_pitch));
    EXPECT_EQ(engine.hw->cfg_get(xt_cell::pt1_run), 1u);

    cockpit.set_control("run", false);
    const std::uint64_t off = engine.hw->bus_cycles;
    while (plant.crank_speed != 0 && engine.hw->bus_cycles - off < 30 * second)
      cockpit.step();
    cockpit.step();
    EXPECT_EQ(plant.rpm(), 0.0);
    EXPECT_FALSE(cockpit.rotating);
    EXPECT_FALSE(cockpit.crank_fixture_running);
    for (unsigned cell : {xt_cell::pt1_run, xt_cell::pt1_continuous, xt_cell::pt1_pending_interval})
      EXPECT_EQ(engine.hw->cfg_get(cell), 0u) << cell;
    EXPECT_EQ(engine.hw->cfg_get(xt_cell::adc4), 614u);
    EXPECT_EQ(engine.adc[4], 614u);
    EXPECT_FALSE(engine.hw->model_fault);
  }
}

// An immobiliser image given a wrong key fires nothing. The cockpit
// refuses its starter, so the starter is engaged here as start() engages
// it: the start supervision ends it unsuccessful after five seconds.
TEST(EnginePlantRun, StartThatNeverFiresEndsAfterFiveSeconds)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2004-2006-companion"));
  ASSERT_NO_THROW(cockpit.power(true, true));
  ASSERT_EQ(cockpit.authentication, "Key rejected");
  NativeEngine& engine = *cockpit.engine;
  cockpit.starting = true;
  cockpit.plant.cranking = true;
  cockpit.apply_sensor_inputs();
  cockpit.start_cycle = engine.hw->bus_cycles;
  cockpit.start_combustions = cockpit.plant.combustions;
  while (cockpit.starting && engine.hw->bus_cycles - cockpit.start_cycle < 6 * second)
    engine.run_instructions(2000);
  EXPECT_FALSE(cockpit.starting);
  const std::uint64_t lasted = engine.hw->bus_cycles - cockpit.start_cycle;
  EXPECT_GT(lasted, 80000000u);
  EXPECT_LT(lasted, 80000000u + 10000u);
  EXPECT_FALSE(cockpit.rotating);
  EXPECT_FALSE(cockpit.plant.cranking);
  EXPECT_EQ(cockpit.plant.combustions, 0u);
  EXPECT_EQ(engine.output_transitions[3], 0u);
  EXPECT_EQ(engine.output_transitions[6], 0u);
}

// The plant's state, compared bit for bit.
std::vector<unsigned char> plant_bytes(const PlantModel& p)
{
  std::vector<unsigned char> bytes;
  const auto add = [&](const auto& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), b, b + sizeof v);
  };
  add(p.model_da660r), add(p.gear), add(p.wheel_speed), add(p.crank_speed), add(p.crank_angle);
  add(p.stroke_angle), add(p.stroke_energy), add(p.throttle), add(p.cranking), add(p.run);
  add(p.coil_charging), add(p.injector_open), add(p.last_cycle), add(p.coil_start_cycle);
  add(p.spark_cycle), add(p.injector_open_cycle), add(p.injection_end_cycle), add(p.injection_counter);
  add(p.tested_injections), add(p.combustions), add(p.sparks), add(p.injections);
  add(p.missed_combustions), add(p.combustion_test_cycle), add(p.injection_ms);
  return bytes;
}

// One start and a second of idle on either path: the same run. A
// difference is a fault of one of the paths, not a tolerance.
TEST(EnginePlantRun, FastAndReferencePathsRunTheSameStartAndIdle)
{
  const auto picked = immobiliser_off_images();
  ASSERT_FALSE(picked.empty());
  const json& entry = picked.front();
  struct Outcome {
    std::uint64_t digest, count, cycles, instructions;
    std::vector<unsigned char> ram, plant;
  };
  std::vector<Outcome> outcomes;
  for (bool reference : {false, true}) {
    NativeCockpit cockpit(build_root());
    cockpit.reference_stepping = reference;
    cockpit.select_image(entry);
    ASSERT_NO_THROW(cockpit.power(true));
    NativeEngine& engine = *cockpit.engine;
    start_engine(cockpit, 100);
    ASSERT_TRUE(cockpit.rotating) << reference;
    const std::uint64_t idle_end = engine.hw->bus_cycles + second;
    while (engine.hw->bus_cycles < idle_end)
      cockpit.step();
    Outcome o{engine.event_digest, engine.event_count, engine.hw->bus_cycles, engine.cpu->inst_exec, {}, {}};
    for (std::uint32_t a = 0x0800; a < 0x1000; a++)
      o.ram.push_back(std::uint8_t(engine.cpu->rom()->get(a)));
    o.plant = plant_bytes(cockpit.plant);
    outcomes.push_back(o);
  }
  EXPECT_EQ(outcomes[0].digest, outcomes[1].digest);
  EXPECT_EQ(outcomes[0].count, outcomes[1].count);
  EXPECT_EQ(outcomes[0].cycles, outcomes[1].cycles);
  EXPECT_EQ(outcomes[0].instructions, outcomes[1].instructions);
  EXPECT_EQ(outcomes[0].ram, outcomes[1].ram);
  EXPECT_EQ(outcomes[0].plant, outcomes[1].plant);
}

}  // namespace
