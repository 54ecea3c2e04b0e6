/*
 * Runs the meter decoder and the plant model on hand-made input and compares them with figures
 * worked out beforehand. The meter check feeds frames with chosen cycle times into one link, and
 * each stage builds on the window the previous one left. The plant checks set the model's fields
 * directly, then advance it or report output edges at rising cycle numbers. The gear table check
 * is plain arithmetic on the model's ratios. A failed require throws, so the first mismatch ends a
 * check.
 */
#include "validate/self_tests.h"

#include <cmath>
#include <stdexcept>

#include "vehicle/helpers.h"
#include "vehicle/plant.h"

namespace {

// The second byte is the pulse count and the last is the sum of the first four modulo 256: 5 + 57
// = 62, and 255 + 57 = 312 wraps to 56.
const MeterFrame start_frame = {0, 0, 0, 57, 57};
const MeterFrame five_pulse_frame = {0, 5, 0, 57, 62};
const MeterFrame two_pulse_frame = {0, 2, 0, 57, 59};
const MeterFrame three_pulse_frame = {0, 3, 0, 57, 60};
const MeterFrame bad_checksum_frame = {0, 5, 0, 57, 63};
const MeterFrame saturated_frame = {0, 255, 0, 57, 56};

constexpr int request_code = 1;

// The limit itself is outside, and a NaN is never near.
bool near(double value, double expected, double tolerance) { return std::fabs(value - expected) < tolerance; }

double speed_mph(const MeterLink& link) { return link.meter_json(0)["speed_mph"].get<double>(); }

bool speed_mph_null(const MeterLink& link) { return link.meter_json(0)["speed_mph"].is_null(); }

// Integrates up to the cycle, then charges the coil there, as the rise of output 3
// would.
void charge_coil(PlantModel& plant, std::uint64_t cycle)
{
  plant.advance(cycle);
  plant.coil_charging = true;
  plant.coil_start_cycle = cycle;
}

}  // namespace

void check_meter_speed() { check_meter_speed_with(&MeterLink::decode_meter_frame); }

void check_meter_speed_with(const MeterDecoder& decode)
{
  MeterLink link;
  std::uint64_t t = 1000;
  const auto decode_at = [&](const MeterFrame& frame, std::uint64_t cycle) { decode(link, frame, request_code, cycle); };
  const auto validate_speed_frame_step = [&] {
    // At 16 MHz this is 50 ms, so five pulses per frame make 100 pulses per second.
    t += 800000;
    decode_at(five_pulse_frame, t);
  };

  // The first frame only gives a time to measure from, so the seven after it make seven intervals,
  // one short of a speed.
  decode_at(start_frame, t);
  for (int i = 0; i < 7; ++i)
    validate_speed_frame_step();
  require(speed_mph_null(link), "Speed needs eight timed intervals");

  const nlohmann::json s0 = link.meter_json(0);
  for (int i = 0; i < 30; ++i)
    require(link.meter_json(0) == s0, "Snapshot changed speed window");

  bool refused = false;
  try {
    // The time is passed without changing t, so the next good frame still lies 800000 cycles after
    // the last good one and completes the eighth interval.
    decode_at(bad_checksum_frame, t + 800000);
  } catch (const std::invalid_argument&) {
    refused = true;
  }
  require(refused && link.meter_json(0) == s0, "Bad checksum changed speed window");

  validate_speed_frame_step();
  // 100 pulses per second at 20 per turn are 300 output rpm, a third of that at the wheel, and 100
  // × 1959.7 × 60 / 1000000 = 11.7582.
  require(near(link.speed_kmh, 11.7582, 1e-9), "100 pulses/sec X tyre conversion");
  require(near(speed_mph(link), 7.3062067525650205, 1e-9), "MPH conversion");

  // Frames come twice as often with 2 and 3 pulses in turn, still 5 per 800000 cycles. Eight of
  // them replace the whole window, so the speed must stay the same.
  for (int i = 0; i < 8; ++i) {
    t += 400000;
    decode_at(i % 2 == 0 ? two_pulse_frame : three_pulse_frame, t);
  }
  require(near(link.speed_kmh, 11.7582, 1e-9), "Reply cadence changed speed");

  for (int i = 0; i < 8; ++i) {
    t += 800000;
    decode_at(start_frame, t);
  }
  // Eight empty intervals are a measured standstill, which must read as 0 and not as null.
  require(link.meter_json(0)["speed_mph"] == nlohmann::json(0), "Stopped speed did not become zero");

  t += 800000;
  // 255 is the most a byte can hold, so the true count may have been higher.
  decode_at(saturated_frame, t);
  require(speed_mph_null(link), "Saturated count treated as a complete measurement");

  link.mode = "diagnostic";
  validate_speed_frame_step();
  require(speed_mph_null(link), "Diagnostic byte counted as speed");
  link.mode = "normal";

  link.da660r_tyre = true;
  t += 800000;
  // One frame to time from and eight intervals fill the window afresh for the new tyre.
  decode_at(start_frame, t);
  for (int i = 0; i < 8; ++i)
    validate_speed_frame_step();
  require(near(link.speed_kmh, 12.06, 1e-9), "100 pulses/sec R tyre conversion");

  link = MeterLink();
  require(speed_mph_null(link), "Key cycle retained speed");
}

void check_plant_combustion()
{
  PlantModel plant;
  // 200 rad/s is about 1909.86 rpm, the upper bound in the check below, and the 16000 cycles
  // advanced are 1 ms.
  plant.crank_speed = 200;
  plant.last_cycle = 1;

  plant.advance(16001);
  require(plant.rpm() > 0 && plant.rpm() < 1909.8593171027442, "Inertia must coast, not freeze or stop instantly");

  charge_coil(plant, 16002);
  plant.on_output(3, 0, 32002, 1);
  require(plant.combustions == 0, "Spark alone produced combustion");

  plant.on_output(6, 1, 33002, 1);
  plant.advance(34002);
  plant.injector_open = true;
  // Opened at 34002 and closed at 50002, which is 16000 cycles or 1.0 ms. The earlier rise of
  // output 6 found the injector closed and must not count.
  plant.injector_open_cycle = 34002;
  require(plant.injections == 0, "Injector idle-high was treated as a pulse");

  plant.on_output(6, 1, 50002, 1);
  require(plant.injections == 1 && plant.injection_ms == 1.0, "Active-low injector duration");

  charge_coil(plant, 51002);
  plant.on_output(3, 0, 52002, 3);
  require(plant.combustions == 1, "Completed fuel pulse and coil release did not ignite");

  // The coil released in an even revolution (the exhaust turn): a spark that is
  // never tested for combustion.
  charge_coil(plant, 53002);
  plant.advance(54002);
  if (plant.coil_charging) {
    plant.sparks += 1;
    plant.coil_charging = false;
    plant.spark_cycle = 54002;
  }
  require(plant.combustions == 1, "Wasted spark incorrectly produced another power stroke");

  charge_coil(plant, 55002);
  // Revolution 5 is odd like the firing one, so only the missing fuel pulse can prevent a second
  // combustion.
  plant.on_output(3, 0, 56002, 5);
  require(plant.combustions == 1, "Consumed fuel pulse was reused");
}

void check_gear_table()
{
  struct StockSpeed {
    double x_tyre, r_tyre;
  };
  // km/h at 7300 rpm in gears 1..5.
  static constexpr StockSpeed expected[] = {
    {54.9, 56.3}, {84.5, 86.7}, {119.4, 122.5}, {151.1, 154.9}, {178.5, 183.1}};
  for (const double tyre : {1959.7, 2010.0}) {
    for (int gear = 1; gear <= 5; ++gear) {
      // The primary and secondary ratios are written out here, so only the gearbox ratios come
      // from the model.
      const double speed =
        7300 / (PlantModel::gear_ratios.at(gear) * 2.0833333333333335 * 3) * tyre * 60 / 1000000;
      const auto& row = expected[gear - 1];
      const double stock = tyre == 2010.0 ? row.r_tyre : row.x_tyre;
      // The table is rounded to 0.1 km/h, which alone allows an error of 0.05.
      require(std::fabs(speed - stock) < 0.06, "Gearing Commander stock speed mismatch");
    }
  }
}

void check_plant_shifts()
{
  PlantModel plant;
  // 628.3185 rad/s is 6000 rpm. Second gear turns the crank at 0.65 of its speed in first, hence
  // 3900, and shifting back must restore 6000.
  plant.crank_speed = 628.3185307179587;

  plant.select_gear(1);
  const double w0 = plant.wheel_speed;

  plant.select_gear(2);
  require(near(plant.rpm(), 3900, 1e-9) && near(plant.wheel_speed, w0, 1e-9), "Upshift did not preserve road speed");

  plant.select_gear(1);
  require(near(plant.rpm(), 6000, 1e-9), "Downshift RPM ratio");

  plant.select_gear(0);
  plant.last_cycle = 1;
  plant.advance(160001);
  require(plant.wheel_speed > 0 && plant.wheel_speed < w0, "Neutral should coast independently");
}
