/*
 * Integrates crank and wheel motion up to a bus cycle and turns injector and coil edges into
 * combustions. An edge first brings the motion up to its own cycle; the end of a coil charge then
 * reaches spark, which decides whether the mixture burns and loads stroke_energy. Later calls of
 * advance release that energy while the stroke angle runs. In gear the wheel speed is derived from
 * the crank speed; in neutral the two move independently, and select_gear matches them again.
 */
#include "vehicle/plant.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double bus_clock_hz = 1.6e7;
constexpr double sub_step_s = 2.5e-4;
constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double vehicle_mass_kg = 260;
constexpr double crank_inertia = 0.1;
constexpr double rolling_force = 38.245934999999996;
constexpr double air_coefficient = 0.39812500000000006;
constexpr double idle_fuel_floor = 150;
constexpr double stroke_energy_factor = 12.566370614359172;  // 4 pi

double rpm_of(double omega) { return omega * 60 / two_pi; }

// Falls in a straight line from 24 at standstill through 12 at 450 rpm to 0 at 900; the floor
// keeps a faster crank from being braked by the starter.
double starter_torque(double rpm)
{
  const double torque = 24 * (1 - rpm / 900);
  return torque > 0 ? torque : 0.0;
}

double wheel_radius(bool da660r) { return da660r ? 0.31990143561470963 : 0.3118959419771873; }

// 260 kg at the wheel radius: slows the wheel when nothing drives it.
double wheel_deceleration_divisor(bool da660r) { return da660r ? 83.1743732598245 : 81.0929449140687; }

}  // namespace

// A negative gear becomes a huge index, so at() refuses it as well. First gear gives 15.625.
double PlantModel::total_ratio(std::int32_t g)
{
  return primary_ratio * gear_ratios.at(static_cast<std::size_t>(g)) * secondary_ratio;
}

void PlantModel::advance(std::uint64_t cycle)
{
  // The first call just starts the clock, so time before it is not integrated.
  if (last_cycle == 0) {
    last_cycle = cycle;
    return;
  }
  double dt = static_cast<double>(cycle - last_cycle) / bus_clock_hz;
  last_cycle = cycle;
  if (dt == 0)
    return;
  const double r = wheel_radius(model_da660r);
  double c_prev = std::cos(stroke_angle);
  double omega = crank_speed;
  while (dt > 0) {
    // The last sub-step takes the remainder: 0.6 ms is split into 0.25, 0.25 and 0.1 ms.
    const double h = std::min(sub_step_s, dt);
    // The power stroke releases stroke_energy shaped like (1 - cos) / 2 while
    // the stroke angle runs from 0 to pi.
    stroke_angle += h * omega;
    double c_new;
    if (stroke_angle < std::numbers::pi) {
      c_new = std::cos(stroke_angle);
    } else {
      // Held at pi, the cosine no longer changes, so a finished stroke adds nothing more until a
      // new combustion resets the angle.
      stroke_angle = std::numbers::pi;
      c_new = -1;
    }
    const double rpm = rpm_of(omega);
    const double friction = 4 + 0.002 * rpm;
    const double starter = cranking ? starter_torque(rpm) : 0.0;
    double omega_new;
    if (gear != 0) {
      const double ratio = total_ratio(gear);
      const double inertia = (r / ratio) * (r / ratio) * vehicle_mass_kg + crank_inertia;
      const double v = omega / ratio * r;
      const double road_torque = (rolling_force + air_coefficient * (v * v)) * r / ratio;
      const double drive = starter - friction - road_torque;
      const double omega_t = omega + drive / inertia * h;
      // Energy adds to the square of the speed. The cosine falls by 2 over a whole stroke, so the
      // square gains 2 * stroke_energy / inertia, which is exactly stroke_energy as kinetic
      // energy. A negative omega_t counts as standstill, so friction cannot turn the crank
      // backwards.
      const double omega_sq =
        (c_prev - c_new) * stroke_energy / inertia + (omega_t > 0 ? omega_t * omega_t : 0.0);
      omega_new = std::sqrt(omega_sq);
      crank_angle += (omega + omega_new) / 2 * h;
      crank_speed = omega_new;
      wheel_speed = omega_new / ratio;
    } else {
      const double drive = starter - friction;
      const double omega_t = omega + drive / crank_inertia * h;
      const double omega_sq =
        (c_prev - c_new) * stroke_energy / crank_inertia + (omega_t > 0 ? omega_t * omega_t : 0.0);
      omega_new = std::sqrt(omega_sq);
      crank_speed = omega_new;
      crank_angle += (omega + omega_new) / 2 * h;
      const double v = r * wheel_speed;
      // Without the engine, force divided by mass times radius is the wheel's angular
      // deceleration.
      wheel_speed -= (rolling_force + air_coefficient * (v * v)) / wheel_deceleration_divisor(model_da660r) * h;
      // The rolling force does not fade at low speed and would otherwise drive the wheel into
      // reverse.
      if (wheel_speed < 0)
        wheel_speed = 0;
    }
    dt -= h;
    omega = omega_new;
    c_prev = c_new;
  }
}

void PlantModel::on_output(unsigned channel, unsigned value, std::uint64_t cycle, std::uint32_t revolution)
{
  advance(cycle);
  if (channel == 6) {
    // Active low: the injector is open while the output is low.
    if (value == 0) {
      injector_open = true;
      injector_open_cycle = cycle;
    } else if (injector_open) {
      // A rising edge with no opening before it is ignored, so it cannot count as an injection.
      injections += 1;
      injector_open = false;
      injection_end_cycle = cycle;
      injection_counter += 1;
      injection_ms = static_cast<double>(cycle - injector_open_cycle) * 1000 / 16000000;
    }
  } else if (channel == 3) {
    if (value != 0) {
      coil_charging = true;
      coil_start_cycle = cycle;
    } else if (coil_charging) {
      spark(cycle, revolution);
    }
  }
}

void PlantModel::spark(std::uint64_t cycle, std::uint32_t revolution)
{
  sparks += 1;
  coil_charging = false;
  spark_cycle = cycle;
  // Only odd revolutions end a compression stroke; the spark in the exhaust
  // turn is wasted. At most one test per crank cycle of two revolutions.
  if (revolution % 2 == 0)
    return;
  // Revolutions 6 and 7 both belong to crank cycle 3, but the even one has already returned.
  const auto crank_cycle = static_cast<std::int64_t>(revolution / 2);
  if (crank_cycle == combustion_test_cycle)
    return;
  combustion_test_cycle = crank_cycle;
  // No injection has ended since the last test, so there is no fuel to burn.
  if (injection_counter == tested_injections) {
    missed_combustions += 1;
    return;
  }
  if (injection_end_cycle == 0) {
    tested_injections = injection_counter;
    missed_combustions += 1;
    return;
  }
  // Marked as used before the age and run checks, so fuel that fails them is not tried again in a
  // later cycle.
  tested_injections = injection_counter;
  const double rpm = rpm_of(crank_speed);
  // The time of two revolutions in seconds, 0.1 s at 1200 rpm. Up to 100 rpm it stays at 1.2 s,
  // which also avoids dividing by zero.
  const double window = rpm > 100 ? 120 / rpm : 1.2;
  if (!(window > static_cast<double>(cycle - injection_end_cycle) / bus_clock_hz && run)) {
    missed_combustions += 1;
    return;
  }
  const double t = throttle / 100;
  const double k = (1 - t) * idle_fuel_floor;
  // A closed throttle gives 0.1 at 1500 rpm and full throttle gives 1. Below 600 rpm the idle
  // share stops growing at 0.25.
  double fraction = rpm > 600 ? t + k / rpm : t + k / 600;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const double omega = rpm * 2 * pi / 60;
  // Constant torque up to about 5770 rpm, constant power above it.
  const double torque = omega > 1 ? std::min(35300 / omega, 58.4) : 58.4;
  combustions += 1;
  stroke_angle = 0;
  // Friction is added to the wanted torque, and 4 pi spreads the work over the two revolutions of
  // a crank cycle. Energy left from an unfinished stroke is replaced, not added.
  stroke_energy = (0.002 * rpm + 4 + torque) * stroke_energy_factor * fraction;
}

void PlantModel::select_gear(std::int32_t n)
{
  if (n == gear)
    return;
  const double new_ratio = n == 0 ? 0.0 : total_ratio(n);  // checks n before anything changes
  if (gear != 0) {
    const double w = crank_speed / total_ratio(gear);
    wheel_speed = w;
    if (n == 0) {
      gear = 0;
    } else {
      gear = n;
      // From first to second gear the ratio drops from 15.625 to 10.15625, so 3000 rpm becomes
      // 1950 at the same road speed.
      crank_speed = w * new_ratio;
      // Kept unsimplified: the rounding can differ from plain w in the last bit.
      wheel_speed = w * new_ratio / new_ratio;
    }
  } else {
    gear = n;
    wheel_speed = crank_speed / new_ratio;
  }
}

double PlantModel::rpm() const { return rpm_of(crank_speed); }

double PlantModel::crank_revolutions() const { return crank_angle / two_pi; }

double PlantModel::inertia_kg_m2() const
{
  if (gear == 0)
    return crank_inertia;
  const double reduced = circumference_mm() / 1000 / two_pi / total_ratio(gear);
  return vehicle_mass_kg * (reduced * reduced) + crank_inertia;
}

double PlantModel::road_kmh() const { return circumference_mm() / 1000 / two_pi * wheel_speed * 3.6; }

// The output shaft turns three times per wheel turn, with 20 pulses each time.
double PlantModel::speed_pulse_hz() const { return wheel_speed / two_pi * 3 * 20; }
