// The motorcycle side of the cockpit: controls, sensor-fault preset, meter
// link, plant and start supervision, with the sensor inputs they derive and
// the two plant callbacks a powered engine calls. The cockpit proper (image,
// storage, the engine itself) builds on it and answers ecu().
//
// Fixture cells the inputs write: 1..8 converter channels 0..7, 10 port B
// byte, 39 intake-pressure ripple, 40 relay fixture; the plant adds the PT1
// crank fixture (19..24, 35, 37), the supply (5) and the PT2 speed input (36).
#pragma once

#include <cstdint>
#include <string>

#include "vehicle/ecu_port.h"
#include "vehicle/meter.h"
#include "vehicle/plant.h"

// Supply readings in converter counts: 12 V without charging, and charging
// with the engine running.
inline constexpr std::int32_t supply_stopped_counts = 614;
inline constexpr std::int32_t supply_charging_counts = 737;

struct CockpitVehicle {
  MeterLink meter;
  PlantModel plant;
  bool crank_fixture_running = false;  // the PT1 fixture is programmed and started
  bool model_da660r = false;           // DA660R rather than DA660X
  std::int32_t gear = 0;               // requested gear, 0 (neutral) to 5
  std::int32_t throttle = 0;           // percent
  std::int32_t coolant = 512;          // coolant sensor, converter counts
  std::int32_t crank_pitch = 2800;     // last pitch handed to the PT1 fixture
  bool run = true;                     // run switch
  bool rotating = false;               // started and turning by itself
  bool starting = false;               // starter engaged, start not finished
  bool reference_stepping = false;     // exact stepping wanted for new engines
  std::string authentication = "Key off";
  std::string sensor_fault = "none";
  std::uint64_t start_cycle = 0;       // bus cycle the starter was engaged
  std::uint64_t start_combustions = 0; // plant combustions at that moment

  // The powered ECU, null while the key is off.
  virtual EcuPort* ecu() = 0;

  // The supply reading: in meter mode "normal" it follows running and run
  // switch together; in the diagnostic modes the run switch alone cuts it.
  std::int32_t supply_counts() const;
  // Writes every sensor input from the controls, the engine state and the
  // preset; nothing while the key is off. A channel above 1023 throws
  // std::runtime_error "ADC range", the channels before it written.
  void apply_sensor_inputs();
  // Writes the intake pressure and its ripple amplitude only.
  void update_intake_ripple();

  // Values the inputs derive, for the writes above.
  std::uint32_t port_b_input() const;
  std::uint32_t intake_ripple() const;

 protected:
  ~CockpitVehicle() = default;
};

// The engine's output-edge callback: one edge to the plant, with the crank
// revolution from the crank-wheel pulse count.
void plant_on_output(CockpitVehicle& cockpit, unsigned channel, unsigned value, std::uint64_t cycle);

// The engine's periodic callback (every 4000 bus cycles): the plant
// integrated, then in meter mode "normal" the start supervision, the crank
// fixture following the crank speed and the road-speed input.
void plant_on_cycles(CockpitVehicle& cockpit, std::uint64_t cycle);

// The PT1 crank fixture as a 12-position wheel with one missing tooth,
// started at a fixed pitch (the train stopped first, as its timing cells are
// refused while it runs; the pitch recorded), and stopped.
void start_crank_fixture(EcuPort& ecu, std::uint32_t pitch);
void stop_crank_fixture(EcuPort& ecu);

// Crank pitch of a crank speed: 2.5e6 / rpm, ties to even, at least 32.
std::uint32_t crank_pitch_for(double rpm);
// PT2 period in bus cycles for a speed-pulse rate; 0 below one pulse per second.
std::uint32_t speed_period_for(double pulse_hz);
