// The plant connected to a powered engine: output edges in, and every 4000
// bus cycles the start supervision, the PT1 crank fixture and the PT2 speed
// input out. Cells are written only when their value changes, or at the
// start and stop of the crank fixture.
#include <algorithm>
#include <cmath>

#include "vehicle/cockpit_vehicle.h"

namespace {

constexpr unsigned pt1_interval_cell = 19;
constexpr unsigned pt1_low_width_cell = 20;
constexpr unsigned pt1_long_every_cell = 21;
constexpr unsigned pt1_long_factor_cell = 22;
constexpr unsigned pt1_edges_cell = 23;
constexpr unsigned pt1_run_cell = 24;
constexpr unsigned pt1_pending_interval_cell = 35;
constexpr unsigned pt2_period_cell = 36;
constexpr unsigned pt1_continuous_cell = 37;
constexpr unsigned supply_channel = 4;

// A 12-position wheel with one missing tooth: 11 pulses per revolution, the
// gap an interval twice as long; the interval is the pitch in 32-cycle units.
constexpr std::uint32_t pulses_per_revolution = 11;
constexpr std::uint32_t interval_per_pitch = 32;
constexpr std::uint32_t low_width_per_pitch = 16;
constexpr std::uint32_t long_factor = 2;
constexpr std::uint32_t train_edges = 4092;

constexpr double fixture_min_rpm = 80;
constexpr double start_min_rpm = 900;
constexpr std::uint64_t start_combustions_needed = 3;   // more than this
constexpr std::uint64_t start_timeout_cycles = 80000000;  // 5 s
constexpr std::uint32_t min_pitch = 32;
constexpr double bus_clock_hz = 1.6e7;
constexpr double two_pi = 6.283185307179586;

// Ends a start attempt in one of two ways: the engine has caught, or time has run out. Both
// release the starter.
void supervise_start(CockpitVehicle& c, std::uint64_t cycle)
{
  if (!c.starting)
    return;
  PlantModel& plant = c.plant;
  // Combustions are counted from the start of the attempt: beginning at 10, it takes the 14th,
  // together with more than 900 rpm.
  if (plant.combustions - c.start_combustions > start_combustions_needed && plant.rpm() > start_min_rpm) {
    plant.cranking = false;
    c.rotating = true;
    c.starting = false;
    // Called after the flags change, because the port B byte and the supply reading are computed
    // from them.
    c.apply_sensor_inputs();
  }
  // Tests starting again, so an attempt that has just succeeded is not also treated as timed out.
  if (c.starting && cycle - c.start_cycle > start_timeout_cycles) {
    c.starting = false;
    plant.cranking = false;
    c.apply_sensor_inputs();
  }
}

void follow_crank(CockpitVehicle& c, EcuPort& ecu)
{
  const double rpm = c.plant.rpm();
  if (rpm >= fixture_min_rpm) {
    const std::uint32_t pitch = crank_pitch_for(rpm);
    if (!c.crank_fixture_running) {
      // No real crank cycle equals -1, so the first odd-revolution spark of the new train is
      // tested even if its cycle number matches the last one.
      c.plant.combustion_test_cycle = -1;
      start_crank_fixture(ecu, pitch);
      c.crank_fixture_running = true;
    }
    if (std::int64_t(pitch) != c.crank_pitch) {
      c.crank_pitch = std::int32_t(pitch);
      // While the train runs, a new speed goes through the pending cell; the interval cell itself
      // is written when the fixture starts.
      ecu.put_fixture(pt1_pending_interval_cell, pitch * interval_per_pitch);
      ecu.crank_pitch_record() = pitch;
      // The ripple depends on crank_pitch, so it follows the update above.
      c.update_intake_ripple();
    }
  } else if (c.crank_fixture_running) {
    stop_crank_fixture(ecu);
    c.crank_fixture_running = false;
    c.rotating = false;
    c.update_intake_ripple();
    // Read after rotating is cleared, so the converter gets the stopped level.
    const std::uint32_t supply = std::uint32_t(c.supply_counts());
    ecu.put_converter_input(supply_channel, supply);
  }
}

void follow_road_speed(CockpitVehicle& c, EcuPort& ecu)
{
  const std::uint32_t period = speed_period_for(c.plant.wheel_speed / two_pi * 3 * 20);
  if (period != ecu.speed_period_record()) {
    ecu.put_fixture(pt2_period_cell, period);
    ecu.speed_period_record() = period;
  }
}

}  // namespace

void start_crank_fixture(EcuPort& ecu, std::uint32_t pitch)
{
  // The train is halted while its shape is written and released once the shape is complete. A
  // pitch of 1000 gives intervals of 32000 cycles, low for 16000; ten normal intervals and one
  // double one make 384000 cycles, which is 2500 rpm.
  ecu.put_fixture(pt1_run_cell, 0);
  ecu.put_fixture(pt1_interval_cell, pitch * interval_per_pitch);
  ecu.put_fixture(pt1_low_width_cell, pitch * low_width_per_pitch);
  ecu.put_fixture(pt1_long_every_cell, pulses_per_revolution);
  ecu.put_fixture(pt1_long_factor_cell, long_factor);
  ecu.put_fixture(pt1_edges_cell, train_edges);
  ecu.put_fixture(pt1_run_cell, 1);
  ecu.put_fixture(pt1_continuous_cell, 1);
  ecu.crank_pitch_record() = pitch;
}

void stop_crank_fixture(EcuPort& ecu)
{
  ecu.put_fixture(pt1_run_cell, 0);
  ecu.put_fixture(pt1_continuous_cell, 0);
  // Clears the pending interval along with the run flags, so no speed from this train is left
  // waiting.
  ecu.put_fixture(pt1_pending_interval_cell, 0);
}

std::uint32_t crank_pitch_for(double rpm)
{
  // Twelve pitches of 32 cycles make a revolution, hence 16000000 * 60 / 384 = 2.5e6. The speed
  // must be positive and not tiny, or the quotient would not fit; follow_crank passes at least 80
  // rpm, a pitch of 31250.
  return std::max(min_pitch, std::uint32_t(std::nearbyint(2.5e6 / rpm)));
}

std::uint32_t speed_period_for(double pulse_hz)
{
  // The limit of 1 Hz keeps the division away from zero and the period at 16000000 or less; slower
  // wheels report 0.
  return pulse_hz >= 1 ? std::uint32_t(std::nearbyint(bus_clock_hz / pulse_hz)) : 0;
}

void plant_on_output(CockpitVehicle& cockpit, unsigned channel, unsigned value, std::uint64_t cycle)
{
  EcuPort* ecu = cockpit.ecu();
  // 25 pulses mean revolution 2. Without an engine the number is 0, which is even, so sparks are
  // counted but no combustion is tested.
  const std::uint32_t revolution = ecu != nullptr ? ecu->crank_wheel_pulses() / pulses_per_revolution : 0;
  cockpit.plant.on_output(channel, value, cycle, revolution);
}

void plant_on_cycles(CockpitVehicle& cockpit, std::uint64_t cycle)
{
  cockpit.plant.advance(cycle);
  // Motion continues in every mode, but outside normal mode the start timeout and the fixtures are
  // left alone.
  if (cockpit.meter.mode != "normal")
    return;
  EcuPort* ecu = cockpit.ecu();
  if (ecu == nullptr)
    return;
  supervise_start(cockpit, cycle);
  follow_crank(cockpit, *ecu);
  follow_road_speed(cockpit, *ecu);
}
