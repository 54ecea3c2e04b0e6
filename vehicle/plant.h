// The crank and vehicle plant: a single-cylinder four-stroke crank with starter,
// friction and a power stroke per combustion, coupled through the primary
// reduction, a five-speed gearbox and the chain to a rear wheel that carries the
// motorcycle's mass against rolling and air resistance. Time is the MCU's bus
// cycle count at 16 MHz; the plant holds no other clock.
//
// The ignition (output 3) and injector (output 6) edges arrive through
// on_output; the cockpit also calls advance at a fixed cadence. The results are
// pinned numbers, so every formula keeps its order of evaluation.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

struct PlantModel {
  // Gearbox ratio by gear 0..5; 0 for neutral, never a divisor.
  static constexpr std::array<double, 6> gear_ratios = {
    0, 2.5, 1.625, 1.15, 0.9090909090909091, 0.7692307692307693};
  static constexpr double primary_ratio = 2.0833333333333335;
  static constexpr double secondary_ratio = 3;

  bool model_da660r = false;          // DA660R wheel (2010 mm) rather than DA660X (1959.7 mm)
  std::int32_t gear = 0;              // 0 = neutral, 1..5
  double wheel_speed = 0;             // rad/s
  double crank_speed = 0;             // rad/s
  double crank_angle = 0;             // accumulated rad
  double stroke_angle = std::numbers::pi;  // travelled in the current power stroke, 0..pi
  double stroke_energy = 0;           // J released over the current power stroke
  double throttle = 0;                // percent
  bool cranking = false;              // the starter drives the crank
  bool run = true;                    // run switch as the combustion rule sees it
  bool coil_charging = false;         // output 3 high
  bool injector_open = false;         // output 6 low
  std::uint64_t last_cycle = 0;       // integrated up to here; 0 = clock not started
  std::uint64_t coil_start_cycle = 0;
  std::uint64_t spark_cycle = 0;
  std::uint64_t injector_open_cycle = 0;
  std::uint64_t injection_end_cycle = 0;  // 0 = no completed injection yet
  std::uint64_t injection_counter = 0;
  std::uint64_t tested_injections = 0;    // injection_counter at the last combustion test
  std::uint64_t combustions = 0;
  std::uint64_t sparks = 0;
  std::uint64_t injections = 0;
  std::uint64_t missed_combustions = 0;
  std::int64_t combustion_test_cycle = -1;  // crank cycle (two revolutions) last tested
  double injection_ms = 0;            // length of the last completed injection

  // Integrates up to the given bus cycle in sub-steps of at most 0.25 ms.
  // Callers never go back in time.
  void advance(std::uint64_t cycle);

  // One edge of an MCU output at the given cycle, after integrating up to it;
  // revolution is the crank revolution number (crank-wheel pulses / 11).
  void on_output(unsigned channel, unsigned value, std::uint64_t cycle, std::uint32_t revolution);

  // Changes gear, 0..5: out of neutral the crank keeps its speed and the wheel
  // follows it, between gears the road speed is kept, into neutral the crank
  // keeps its speed. A gear above 5 throws std::out_of_range and changes nothing.
  void select_gear(std::int32_t n);

  // Crank turns per wheel turn in the given gear; std::out_of_range above 5.
  static double total_ratio(std::int32_t g);

  double circumference_mm() const { return model_da660r ? 2010.0 : 1959.7; }
  double rpm() const;
  double crank_revolutions() const;
  // Inertia seen at the crank: the mass reflected through the drivetrain in
  // gear, the crank's own in neutral.
  double inertia_kg_m2() const;
  double road_kmh() const;
  // Road-speed sensor pulses, 20 per turn of the gearbox output shaft.
  double speed_pulse_hz() const;

 private:
  void spark(std::uint64_t cycle, std::uint32_t revolution);
};
