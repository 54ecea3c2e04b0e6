/*
 * Feeds the speed input pulses computed from the gear ratios and compares the meter's km/h with a
 * value computed from the same ratios. check_gearing runs model_run once per model, and each run
 * has its own key cycle and appends one record per gear to a shared array. The engine is fetched
 * only after the key goes on, and its cycles are counted before the key goes off. A failed require
 * throws, so records are returned only when the whole run passed.
 */
#include "validate/gearing.h"

#include <cmath>

#include "mcu/fixture_cells.h"
#include "mcu/peripheral_block.h"
#include "mcu/register_map.h"
#include "validate/capture.h"
#include "vehicle/cockpit_lists.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr std::uint32_t ripple_counts = 160;
constexpr double pulses_per_output_turn = 20;
constexpr int gear_steps = 24;
constexpr int neutral_steps = 12;
constexpr int stopped_steps = 18;
constexpr std::uint8_t neutral_bit = 0x10;  // port B bit 4

double gear_ratio(std::int32_t gear) { return PlantModel::gear_ratios.at(std::size_t(gear)); }

// The crank fixture runs without end at the fixed pitch.
void freeze_crank(NativeEngine& engine)
{
  engine.put_fixture(xt_cell::intake_ripple, ripple_counts);
  start_crank_fixture(engine, gearing_crank_pitch);
}

// A period of zero stands for a stopped road. The last period is kept on the engine, so asking for
// the same one again writes nothing.
void set_speed_period(NativeEngine& engine, std::uint32_t period)
{
  if (period == engine.speed_period)
    return;
  engine.put_fixture(xt_cell::pt2_period, period);
  engine.speed_period = period;
}

void model_run(NativeCockpit& cockpit, const json& model, json& records, ScenarioTotals* totals)
{
  count_engine(cockpit, totals);
  cockpit.power(false, false, false);
  cockpit.set_control("model", model);
  cockpit.set_control("gear", 0);
  cockpit.set_control("run", true);
  cockpit.power(true, false, false);
  NativeEngine& engine = engine_of(cockpit);
  // With this callback gone the plant no longer acts on the crank, so the pitch set next holds for
  // the whole run.
  engine.on_cycles = nullptr;
  freeze_crank(engine);
  const bool da660r = model == "da660r";

  for (std::int32_t gear = 1; gear <= 5; gear++) {
    cockpit.set_control("gear", gear);
    engine.put_fixture(xt_cell::intake_ripple, ripple_counts);
    const std::uint32_t period = gearing_pulse_period(gear);
    set_speed_period(engine, period);
    run_steps(cockpit, gear_steps);
    const double expected = gearing_expected_kmh(gear, da660r);
    const double received = cockpit.meter.speed_kmh;
    check_gearing_speed(cockpit.meter.speed_valid, received, expected);
    require(gear_engaged_input(engine), "An engaged gear asserted neutral");
    engine.verify_flash();
    json record = json::object();
    record["model"] = model;
    record["gear"] = gear;
    record["nominal_rpm"] = gearing_nominal_rpm;
    record["expected_kmh"] = expected;
    record["received_kmh"] = received;
    record["pulse_period_cycles"] = period;
    record["last_frame"] = meter_frame_json(cockpit.meter.last_frame);
    // Can be a constant, because this line is reached only after verify_flash has returned.
    record["flash_unchanged"] = true;
    records.push_back(std::move(record));
  }

  // Neutral: the input drops, the road pulses keep counting.
  cockpit.set_control("gear", 0);
  require(!gear_engaged_input(engine), "Neutral input did not assert");
  run_steps(cockpit, neutral_steps);
  // The period is still that of gear 5, so a zero here would mean that speed depends on the
  // neutral input.
  require(cockpit.meter.speed_kmh > 0, "Neutral discarded actual road pulses");

  // The road input stops.
  set_speed_period(engine, 0);
  run_steps(cockpit, stopped_steps);
  require(cockpit.meter.speed_kmh == 0, "Stopped road input retained speed");
  count_engine(cockpit, totals);
  cockpit.power(false, false, false);
}

}  // namespace

std::uint32_t gearing_pulse_period(std::int32_t gear)
{
  // Output turns per minute times 20 pulses over 60 gives pulses per second: 300 rpm gives 100.
  // The secondary ratio is left out because pulses are counted per turn of the gearbox output,
  // ahead of it.
  return speed_period_for(gearing_nominal_rpm / (PlantModel::primary_ratio * gear_ratio(gear)) *
                          pulses_per_output_turn / 60);
}

double gearing_expected_kmh(std::int32_t gear, bool da660r)
{
  const double tyre_mm = da660r ? 2010.0 : 1959.7;
  // Wheel turns per minute times millimetres per turn times 60 is millimetres per hour, and a
  // million of those make a kilometre: 100 rpm on 1959.7 mm gives 11.7582 km/h.
  return gearing_nominal_rpm / (PlantModel::primary_ratio * gear_ratio(gear) * PlantModel::secondary_ratio) *
         tyre_mm * 60 / 1000000;
}

void check_gearing_speed(bool speed_valid, double speed_kmh, double expected_kmh)
{
  // An error of exactly 1 fails, and so does a NaN, which compares false.
  require(speed_valid && std::fabs(speed_kmh - expected_kmh) < 1, "Actual VSS/K-line speed does not match gearing");
}

bool gear_engaged_input(NativeEngine& engine)
{
  xt_boot_hw& hw = *engine.hw;
  const std::uint32_t pins = (hw.reg(xt_reg::DDRB) & neutral_bit) != 0 ? hw.reg(xt_reg::PORTB) : hw.cell(xt_cell::input_pb);
  return (pins & neutral_bit) != 0;
}

json check_gearing(NativeCockpit& cockpit, ScenarioTotals* totals)
{
  json records = json::array();
  const json models = cockpit_models(cockpit.selected_image);
  for (const json& model : models)
    model_run(cockpit, model, records, totals);
  return records;
}
