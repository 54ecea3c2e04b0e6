/*
 * Tests the engine and vehicle model: combustion from injector and coil edges, crank and wheel
 * motion over time, gear changes and derived values. An injection leaves fuel for a later spark,
 * and a spark that burns it sets the energy which advancing the clock then releases to the crank.
 * Expected values come from separate formulas or energy balances. Time is in cycles of 16,000,000
 * per second, and a last cycle of 0 means the clock hasn't started, so tests that integrate at
 * once set it to 1.
 */
#include "vehicle/plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 12.566370614359172;

double omega_at(double rpm) { return rpm * two_pi / 60; }

// A plant turning at 200 rad/s in neutral whose clock has started.
PlantModel turning_plant()
{
  PlantModel plant;
  plant.crank_speed = 200;
  plant.last_cycle = 1;
  return plant;
}

// The injector output is active low: level 0 opens it and level 1 closes it, which completes the
// injection.
void inject(PlantModel& plant, std::uint64_t open, std::uint64_t close)
{
  plant.on_output(6, 0, open, 1);
  plant.on_output(6, 1, close, 1);
}

// The coil works the other way round: level 1 charges it, and the fall to 0 makes the spark.
void spark(PlantModel& plant, std::uint64_t charge, std::uint64_t release, std::uint32_t revolution)
{
  plant.on_output(3, 1, charge, revolution);
  plant.on_output(3, 0, release, revolution);
}

// A spark at the given cycle with the crank held at the given speed: the clock
// is moved there without integrating, so the combustion rule sees that speed.
void spark_at_speed(PlantModel& plant, std::uint64_t cycle, std::uint32_t revolution, double omega)
{
  plant.last_cycle = cycle;
  plant.crank_speed = omega;
  // Set directly because a charging edge would need a cycle of its own; without the flag the
  // falling edge would be ignored.
  plant.coil_charging = true;
  plant.on_output(3, 0, cycle, revolution);
}

// Energy of the power stroke released by a fresh injection and a spark at the
// given speed and throttle.
double stroke_energy_at(double rpm, double throttle)
{
  PlantModel plant;
  plant.throttle = throttle;
  plant.last_cycle = 1;
  plant.injector_open = true;
  plant.injector_open_cycle = 1;
  // The crank stands still during this injection, so the speed set for the spark afterwards is
  // what decides the energy.
  plant.on_output(6, 1, 1001, 1);
  spark_at_speed(plant, 2001, 1, omega_at(rpm));
  // If nothing burned, the energy returned below would be meaningless, so this check guards each
  // caller.
  EXPECT_EQ(plant.combustions, 1u) << rpm << " rpm";
  EXPECT_EQ(plant.stroke_angle, 0.0);
  return plant.stroke_energy;
}

}  // namespace

TEST(PlantCombustion, EventSequences)
{
  // The time for two revolutions at 1200 rpm, 0.1 s, in cycles. Fuel older than this no longer
  // burns: 99 % of it, 1,584,000 cycles, still passes and 101 % fails.
  const std::uint64_t window_1200_rpm = 1600000;  // 120 / 1200 s
  // Sparks count whether or not they burn. A miss is counted when an odd revolution's spark finds
  // no usable fuel or the run switch is off; an even revolution's spark is neither a burn nor a
  // miss and leaves the fuel in place. The window stops growing at 1.2 s: 50 rpm would otherwise
  // allow 2.4 s, but 19,360,000 cycles, 1.21 s, is a miss.
  const struct {
    const char* name;
    std::function<void(PlantModel&)> events;
    std::uint64_t combustions, sparks, injections, missed;
  } cases[] = {
    {"spark alone", [](PlantModel& p) { spark(p, 1000, 2000, 1); }, 0, 1, 0, 1},
    {"injector rise while closed", [](PlantModel& p) { p.on_output(6, 1, 1000, 1); }, 0, 0, 0, 0},
    {"coil fall while not charging", [](PlantModel& p) { p.on_output(3, 0, 1000, 1); }, 0, 0, 0, 0},
    {"injection then spark in an odd revolution",
     [](PlantModel& p) { inject(p, 1000, 17000); spark(p, 18000, 19000, 1); }, 1, 1, 1, 0},
    {"spark in an even revolution is not tested",
     [](PlantModel& p) { inject(p, 1000, 17000); spark(p, 18000, 19000, 2); }, 0, 1, 1, 0},
    {"even revolution, then the next odd one burns",
     [](PlantModel& p) { inject(p, 1000, 17000); spark(p, 18000, 19000, 2); spark(p, 20000, 21000, 3); }, 1, 2, 1, 0},
    {"one injection feeds one crank cycle",
     [](PlantModel& p) { inject(p, 1000, 17000); spark(p, 18000, 19000, 1); spark(p, 20000, 21000, 3); }, 1, 2, 1, 1},
    {"one test per crank cycle",
     [](PlantModel& p) {
       inject(p, 1000, 17000); spark(p, 18000, 19000, 1);
       // Fresh fuel doesn't help here: revolution 1 has been tested already, so its second spark
       // adds neither a combustion nor a miss.
       inject(p, 20000, 21000); spark(p, 22000, 23000, 1);
     }, 1, 2, 2, 0},
    {"a new injection feeds the next crank cycle",
     [](PlantModel& p) {
       inject(p, 1000, 17000); spark(p, 18000, 19000, 1);
       inject(p, 20000, 21000); spark(p, 22000, 23000, 3);
     }, 2, 2, 2, 0},
    {"run switch off burns nothing",
     [](PlantModel& p) { p.run = false; inject(p, 1000, 17000); spark(p, 18000, 19000, 1); }, 0, 1, 1, 1},
    {"inside the 120/rpm window",
     [=](PlantModel& p) { inject(p, 1000, 17000); spark_at_speed(p, 17000 + window_1200_rpm * 99 / 100, 1, omega_at(1200)); },
     1, 1, 1, 0},
    {"past the 120/rpm window",
     [=](PlantModel& p) { inject(p, 1000, 17000); spark_at_speed(p, 17000 + window_1200_rpm * 101 / 100, 1, omega_at(1200)); },
     0, 1, 1, 1},
    {"inside 1.2 s at or below 100 rpm",
     [](PlantModel& p) { inject(p, 1000, 17000); spark_at_speed(p, 17000 + 19040000, 1, omega_at(100)); }, 1, 1, 1, 0},
    {"past 1.2 s at or below 100 rpm",
     [](PlantModel& p) { inject(p, 1000, 17000); spark_at_speed(p, 17000 + 19360000, 1, omega_at(50)); }, 0, 1, 1, 1},
  };
  for (const auto& c : cases) {
    PlantModel plant = turning_plant();
    c.events(plant);
    EXPECT_EQ(plant.combustions, c.combustions) << c.name;
    EXPECT_EQ(plant.sparks, c.sparks) << c.name;
    EXPECT_EQ(plant.injections, c.injections) << c.name;
    EXPECT_EQ(plant.missed_combustions, c.missed) << c.name;
  }
}

TEST(PlantCombustion, ActiveLowInjectorPulseAndDuration)
{
  PlantModel plant = turning_plant();
  // The injection counts when the pulse ends, not when it begins. 50002 - 34002 = 16000 cycles
  // make 1.0 ms, and the later pulse of 8000 cycles replaces that with 0.5 ms.
  plant.on_output(6, 0, 34002, 1);
  EXPECT_TRUE(plant.injector_open);
  EXPECT_EQ(plant.injections, 0u);
  plant.on_output(6, 1, 50002, 1);
  EXPECT_FALSE(plant.injector_open);
  EXPECT_EQ(plant.injections, 1u);
  EXPECT_EQ(plant.injection_end_cycle, 50002u);
  EXPECT_EQ(plant.injection_ms, 1.0);
  plant.on_output(6, 0, 60000, 1);
  plant.on_output(6, 1, 68000, 1);
  EXPECT_EQ(plant.injection_ms, 0.5);
}

TEST(PlantCombustion, FractionSeenThroughStrokeEnergy)
{
  // At 0 rpm friction is 4 N·m and the torque limit 58.4 N·m.
  EXPECT_DOUBLE_EQ(stroke_energy_at(0, 100), (4 + 58.4) * four_pi);
  // With the throttle closed a quarter of the full charge still burns at low speed. The energy
  // covers friction and net torque over two revolutions, hence the factor of four pi.
  EXPECT_DOUBLE_EQ(stroke_energy_at(0, 0), 0.25 * (4 + 58.4) * four_pi);
  EXPECT_EQ(stroke_energy_at(300, 0) / stroke_energy_at(300, 100), 0.25);
  EXPECT_EQ(stroke_energy_at(600, 0) / stroke_energy_at(600, 100), 0.25);
  // The closed-throttle share agrees with 150 / rpm, capped at 0.25: 600 rpm just reaches the cap
  // and 1500 rpm gives 0.1.
  EXPECT_NEAR(stroke_energy_at(1500, 0) / stroke_energy_at(1500, 100), 0.1, 1e-12);
  // At 6000 rpm the closed share is 0.025, and half throttle lies midway between that and full:
  // 0.025 + 0.5 * 0.975 = 0.5125.
  EXPECT_NEAR(stroke_energy_at(6000, 50) / stroke_energy_at(6000, 100), 0.5125, 1e-12);
  // Above 35300 / 58.4 rad/s the torque falls as 35300 / omega.
  EXPECT_NEAR(stroke_energy_at(6000, 100), (0.002 * 6000 + 4 + 35300 / omega_at(6000)) * four_pi, 1e-9);
}

TEST(PlantAdvance, PowerStrokeReleasesItsEnergyOverHalfARevolution)
{
  PlantModel plant;
  plant.throttle = 100;
  plant.last_cycle = 1;
  plant.injector_open = true;
  plant.injector_open_cycle = 1;
  plant.on_output(6, 1, 1001, 1);
  spark_at_speed(plant, 2001, 1, omega_at(2000));
  const double energy = plant.stroke_energy;
  // In neutral only the crank's own inertia of 0.1 kg·m² stores energy, so this covers the whole
  // kinetic energy that the stroke can change.
  const double kinetic_before = 0.5 * 0.1 * plant.crank_speed * plant.crank_speed;
  double friction_work = 0;
  std::uint64_t cycle = 2001;
  while (plant.stroke_angle < std::numbers::pi) {
    const double angle = plant.crank_angle;
    // Friction is taken at the speed before the step. The steps are just 25 µs long, so the error
    // stays well inside the 1 % allowed below.
    const double friction = 4 + 0.002 * plant.rpm();
    cycle += 400;
    plant.advance(cycle);
    friction_work += friction * (plant.crank_angle - angle);
  }
  const double kinetic_after = 0.5 * 0.1 * plant.crank_speed * plant.crank_speed;
  EXPECT_NEAR(kinetic_after - kinetic_before + friction_work, energy, 0.01 * energy);
  // The comparison is exact because the angle is held at pi when the stroke ends, even if the last
  // step would carry it further.
  EXPECT_EQ(plant.stroke_angle, std::numbers::pi);
}

TEST(PlantAdvance, FirstCallOnlyStartsTheClock)
{
  PlantModel plant;
  plant.crank_speed = 200;
  plant.advance(5000);
  EXPECT_EQ(plant.last_cycle, 5000u);
  EXPECT_EQ(plant.crank_speed, 200.0);
  // A second call at the same cycle has no time to integrate, so friction takes nothing off.
  plant.advance(5000);
  EXPECT_EQ(plant.crank_speed, 200.0);
}

// Speed at which the starter's torque just balances the losses.
double starter_balance_rpm(const std::function<double(double)>& losses)
{
  // Bisection between standstill and 900 rpm, where the starter's torque reaches zero. It needs
  // losses that don't fall with speed, so that the curves cross once.
  double low = 0, high = 900;
  for (int i = 0; i < 100; ++i) {
    const double rpm = (low + high) / 2;
    (24 * (1 - rpm / 900) > losses(rpm) ? low : high) = rpm;
  }
  return low;
}

TEST(PlantAdvance, StarterSettlesWhereItsTorqueMeetsTheLosses)
{
  PlantModel neutral;
  neutral.cranking = true;
  neutral.last_cycle = 1;
  neutral.advance(1 + 80000000);  // 5 s
  // By hand: 24 * (1 - rpm / 900) = 4 + 0.002 * rpm gives about 697.7 rpm.
  const double neutral_rpm = starter_balance_rpm([](double rpm) { return 4 + 0.002 * rpm; });
  EXPECT_NEAR(neutral.rpm(), neutral_rpm, 0.05);

  // In gear the road load, reduced through the drivetrain, adds to the friction.
  PlantModel geared;
  geared.select_gear(1);
  geared.cranking = true;
  geared.last_cycle = 1;
  // Twice the time of the neutral case, because the vehicle's mass seen through first gear roughly
  // doubles the inertia and slows the settling.
  geared.advance(1 + 160000000);  // 10 s
  const double radius = 1959.7 / 1000 / two_pi;
  const double ratio = 2.0833333333333335 * 2.5 * 3;
  const double geared_rpm = starter_balance_rpm([&](double rpm) {
    const double v = omega_at(rpm) / ratio * radius;
    // Road force times wheel radius is torque at the wheel; dividing by the ratio of 15.625 brings
    // it to the crank. It adds about 0.78 N·m and lowers the balance to roughly 670 rpm.
    return 4 + 0.002 * rpm + (38.245934999999996 + 0.39812500000000006 * v * v) * radius / ratio;
  });
  EXPECT_LT(geared_rpm, neutral_rpm - 10);
  EXPECT_NEAR(geared.rpm(), geared_rpm, 0.05);
  EXPECT_DOUBLE_EQ(geared.wheel_speed, geared.crank_speed / ratio);
}

TEST(PlantShift, Sequences)
{
  const double r1 = 2.0833333333333335 * 2.5 * 3;
  // Between two gears the road speed is kept and the crank takes the new ratio: 6000 rpm in first
  // becomes 3900 in second, a factor of 0.65. Leaving neutral works the other way: the crank keeps
  // its speed and the wheel is set to match.
  const struct {
    const char* name;
    std::int32_t from, to;
    double rpm_before, rpm_after;
    bool wheel_kept;
  } cases[] = {
    {"out of neutral the crank keeps its speed", 0, 1, 6000, 6000, false},
    {"upshift keeps the road speed", 1, 2, 6000, 3900, true},
    {"downshift by the ratio", 2, 1, 3900, 6000, true},
    {"five to four", 5, 4, 5000, 5000 * 0.9090909090909091 / 0.7692307692307693, true},
    {"into neutral the crank keeps its speed", 3, 0, 4000, 4000, true},
    {"the same gear changes nothing", 2, 2, 4000, 4000, true},
  };
  for (const auto& c : cases) {
    PlantModel plant;
    plant.crank_speed = omega_at(c.rpm_before);
    plant.select_gear(c.from);
    const double wheel = plant.wheel_speed;
    plant.select_gear(c.to);
    EXPECT_EQ(plant.gear, c.to) << c.name;
    EXPECT_NEAR(plant.rpm(), c.rpm_after, 1e-9) << c.name;
    if (c.wheel_kept) {
      EXPECT_NEAR(plant.wheel_speed, wheel, 1e-12) << c.name;
    }
  }
  PlantModel plant;
  plant.crank_speed = omega_at(6000);
  plant.select_gear(1);
  EXPECT_DOUBLE_EQ(plant.wheel_speed, plant.crank_speed / r1);
}

TEST(PlantShift, NeutralCoastsOnItsOwn)
{
  PlantModel plant;
  plant.crank_speed = omega_at(3000);
  plant.select_gear(2);
  plant.select_gear(0);
  // The factor is the rolling radius in metres, 1.9597 / (2 * pi). Second gear at 3000 rpm gives
  // about 9.65 m/s to coast from.
  const double v0 = plant.wheel_speed * 0.3118959419771873;
  // The starter spins the stopped crank up; the wheel must not follow.
  plant.crank_speed = 0;
  plant.cranking = true;
  plant.last_cycle = 1;
  plant.advance(1 + 16000000);  // 1 s
  EXPECT_GT(plant.rpm(), 600);
  EXPECT_LT(plant.rpm(), 900);
  // dv/dt = -(a + b v²) / m with rolling force a, air coefficient b, mass m.
  const double a = 38.245934999999996, b = 0.39812500000000006, m = 260;
  // The exact solution of that equation after 1 s, about 9.36 m/s. It checks the stepwise
  // integration against a result that doesn't depend on step size.
  const double v1 = std::sqrt(a / b) * std::tan(std::atan(v0 * std::sqrt(b / a)) - std::sqrt(a * b) / m * 1.0);
  EXPECT_NEAR(plant.wheel_speed * 0.3118959419771873, v1, 1e-4);
  EXPECT_LT(plant.wheel_speed * 0.3118959419771873, v0);
}

TEST(PlantShift, WheelStopsAtZero)
{
  PlantModel plant;
  plant.wheel_speed = 0.5;
  plant.last_cycle = 1;
  // The wheel would stand after about 1 s, but ten pass, so a rolling resistance that kept acting
  // would turn it backwards.
  plant.advance(1 + 160000000);
  EXPECT_EQ(plant.wheel_speed, 0.0);
}

TEST(PlantShift, GearAboveFiveThrowsAndChangesNothing)
{
  // Neutral and an engaged gear take different paths through a shift, so both must refuse gear 6
  // before any field is touched.
  for (const std::int32_t from : {0, 3}) {
    PlantModel plant;
    plant.crank_speed = omega_at(3000);
    plant.select_gear(from);
    const double crank = plant.crank_speed, wheel = plant.wheel_speed;
    EXPECT_THROW(plant.select_gear(6), std::out_of_range);
    EXPECT_EQ(plant.gear, from);
    EXPECT_EQ(plant.crank_speed, crank);
    EXPECT_EQ(plant.wheel_speed, wheel);
  }
  PlantModel plant;
  // Written straight to the field, past the check in select_gear, to show that integration and
  // inertia also throw on the ratio lookup.
  plant.gear = 6;
  plant.last_cycle = 1;
  EXPECT_THROW(plant.advance(2), std::out_of_range);
  EXPECT_THROW(plant.inertia_kg_m2(), std::out_of_range);
}

TEST(PlantDerived, ValuesForTheSnapshot)
{
  PlantModel plant;
  plant.model_da660r = true;
  plant.crank_angle = 2 * two_pi;
  EXPECT_DOUBLE_EQ(plant.crank_revolutions(), 2.0);
  EXPECT_EQ(plant.inertia_kg_m2(), 0.1);
  // 50 km/h on the 2010 mm tyre: 414.6 speed pulses per second, a period of
  // 38592 bus cycles.
  plant.wheel_speed = 50 / 3.6 / (2.010 / two_pi);
  EXPECT_NEAR(plant.road_kmh(), 50, 1e-9);
  EXPECT_EQ(std::nearbyint(1.6e7 / plant.speed_pulse_hz()), 38592.0);
  plant.model_da660r = false;
  plant.select_gear(1);
  // The vehicle's 260 kg acts at the crank through (radius / ratio) squared, about 0.104 kg·m² in
  // first gear, on top of the crank's own 0.1.
  EXPECT_NEAR(plant.inertia_kg_m2(), 260 * std::pow(1.9597 / two_pi / 15.625, 2) + 0.1, 1e-12);
  plant.crank_speed = 628.3185307179587;
  EXPECT_NEAR(plant.rpm(), 6000, 1e-9);
}
