// The firmware on an engine with the plant connected, as key-on connects it
// and the starter starts it: start, idle, charging, run switch off, a start
// that never fires, and the fast and reference paths side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/tests/run_support.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace firmware_run;

constexpr std::int32_t step_instructions = 200000;  // one cockpit step
constexpr std::uint64_t second = 16000000;          // bus cycles

std::vector<image_case> immobiliser_off_images()
{
  std::vector<image_case> picked;
  for (const auto& c : images())
    if (!c.immobiliser)
      picked.push_back(c);
  return picked;
}

// Key-on with the plant on the engine's callbacks.
void key_on_with_plant(firmware_bench& bench, const image_case& c)
{
  bench.key_on(bench.run_storage_initializer(*c.layout));
  bench.run_to(c.layout->reviewed_entry, reviewed_arrivals, reviewed_checks);
  bench.connect_vehicle(true);
}

// Steps until the start has ended; the number of steps taken.
int start_engine(firmware_bench& bench, int max_steps)
{
  bench.start();
  int steps = 0;
  while (bench.cockpit.starting && steps < max_steps) {
    bench.engine.run_instructions(step_instructions);
    steps++;
  }
  return steps;
}

// The run switch off as the control does it.
void run_switch_off(firmware_bench& bench)
{
  bench_cockpit& c = bench.cockpit;
  c.run = false;
  c.starting = false;
  c.plant.cranking = false;
  c.plant.run = false;
  c.apply_sensor_inputs();
}

TEST(EnginePlantRun, StartsIdlesChargesAndStopsWithTheRunSwitch)
{
  const auto picked = immobiliser_off_images();
  ASSERT_EQ(picked.size(), 2u);
  for (const auto& c : picked) {
    SCOPED_TRACE(c.id);
    firmware_bench bench(built_image(c.id));
    ASSERT_NO_THROW(key_on_with_plant(bench, c));
    bench_cockpit& cockpit = bench.cockpit;
    PlantModel& plant = cockpit.plant;
    const int steps = start_engine(bench, 100);
    ASSERT_TRUE(cockpit.rotating) << "not running after " << steps << " steps";
    EXPECT_FALSE(plant.cranking);

    const std::uint64_t missed = plant.missed_combustions;
    const std::uint64_t combustions = plant.combustions;
    const double revolutions = plant.crank_revolutions();
    while (bench.hw->bus_cycles - cockpit.start_cycle < 3 * second)
      bench.engine.run_instructions(step_instructions);
    std::vector<double> rpm;
    for (int i = 0; i < 12; i++) {
      bench.engine.run_instructions(step_instructions);
      rpm.push_back(plant.rpm());
      EXPECT_GE(rpm.back(), 700) << i;
      EXPECT_LE(rpm.back(), 2200) << i;
    }
    EXPECT_GT(*std::max_element(rpm.begin(), rpm.end()) - *std::min_element(rpm.begin(), rpm.end()), 1.0);
    const double crank_cycles = (plant.crank_revolutions() - revolutions) / 2;
    EXPECT_NEAR(double(plant.combustions - combustions), crank_cycles, 1.5);
    EXPECT_EQ(plant.missed_combustions, missed);
    EXPECT_EQ(bench.memory(c.supply_byte), 184) << "charging";
    EXPECT_EQ(bench.engine.crank_pitch, std::uint32_t(cockpit.crank_pitch));
    EXPECT_EQ(bench.hw->cfg_get(xt_cell::pt1_run), 1u);

    run_switch_off(bench);
    const std::uint64_t off = bench.hw->bus_cycles;
    while (plant.crank_speed != 0 && bench.hw->bus_cycles - off < 30 * second)
      bench.engine.run_instructions(step_instructions);
    bench.engine.run_instructions(step_instructions);
    EXPECT_EQ(plant.rpm(), 0.0);
    EXPECT_FALSE(cockpit.rotating);
    EXPECT_FALSE(cockpit.crank_fixture_running);
    for (unsigned cell : {xt_cell::pt1_run, xt_cell::pt1_continuous, xt_cell::pt1_pending_interval})
      EXPECT_EQ(bench.hw->cfg_get(cell), 0u) << cell;
    EXPECT_EQ(bench.hw->cfg_get(xt_cell::adc4), 614u);
    EXPECT_EQ(bench.engine.adc[4], 614u);
    EXPECT_FALSE(bench.hw->model_fault);
  }
}

// An immobiliser image that was never given the key fires nothing: the
// start ends unsuccessful after five seconds.
TEST(EnginePlantRun, StartThatNeverFiresEndsAfterFiveSeconds)
{
  const auto picked = one_image_per_layout(true);
  ASSERT_FALSE(picked.empty());
  const auto& c = picked.front();
  firmware_bench bench(built_image(c.id));
  ASSERT_NO_THROW(key_on_with_plant(bench, c));
  bench.start();
  while (bench.cockpit.starting && bench.hw->bus_cycles - bench.cockpit.start_cycle < 6 * second)
    bench.engine.run_instructions(2000);
  EXPECT_FALSE(bench.cockpit.starting);
  const std::uint64_t lasted = bench.hw->bus_cycles - bench.cockpit.start_cycle;
  EXPECT_GT(lasted, 80000000u);
  EXPECT_LT(lasted, 80000000u + 10000u);
  EXPECT_FALSE(bench.cockpit.rotating);
  EXPECT_FALSE(bench.cockpit.plant.cranking);
  EXPECT_EQ(bench.cockpit.plant.combustions, 0u);
  EXPECT_EQ(bench.engine.output_transitions[3], 0u);
  EXPECT_EQ(bench.engine.output_transitions[6], 0u);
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
  const auto& c = picked.front();
  struct Outcome {
    std::uint64_t digest, count, cycles, instructions;
    std::vector<unsigned char> ram, plant;
  };
  std::vector<Outcome> outcomes;
  for (bool reference : {false, true}) {
    firmware_bench bench(built_image(c.id));
    bench.reference_stepping = reference;
    ASSERT_NO_THROW(key_on_with_plant(bench, c));
    start_engine(bench, 100);
    ASSERT_TRUE(bench.cockpit.rotating) << reference;
    const std::uint64_t idle_end = bench.hw->bus_cycles + second;
    while (bench.hw->bus_cycles < idle_end)
      bench.engine.run_instructions(step_instructions);
    Outcome o{bench.engine.event_digest, bench.engine.event_count, bench.hw->bus_cycles, bench.uc->inst_exec, {}, {}};
    for (std::uint32_t a = 0x0800; a < 0x1000; a++)
      o.ram.push_back(bench.memory(a));
    o.plant = plant_bytes(bench.cockpit.plant);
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
