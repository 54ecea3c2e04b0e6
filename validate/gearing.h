// Road speed end to end: the crank frozen at one engine speed with the plant
// switched off, the speed input at exactly what each gear's ratio implies,
// and the meter's decoded speed against the speed the gearing predicts, for
// every model the image offers; then the neutral input and a stopped road.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/cockpit.h"
#include "validate/totals.h"

// The frozen crank: pitch 417, the engine speed the plant gives it.
inline constexpr std::uint32_t gearing_crank_pitch = 417;
inline constexpr double gearing_nominal_rpm = 2500000.0 / gearing_crank_pitch;

// Bus cycles per speed pulse in a gear 1..5 at the nominal speed, ties to even.
std::uint32_t gearing_pulse_period(std::int32_t gear);
// Road speed in km/h in a gear 1..5 at the nominal speed, for the DA660R tyre
// (2010 mm) or the other one (1959.7 mm).
double gearing_expected_kmh(std::int32_t gear, bool da660r);

// The meter's measurement against the expectation: valid and less than
// 1 km/h off, else "Actual VSS/K-line speed does not match gearing".
void check_gearing_speed(bool speed_valid, double speed_kmh, double expected_kmh);

// The neutral switch input: bit 4 of port B as the MCU reads it (the latch
// where DDRB bit 4 is set, the driven input byte otherwise); set = in gear.
bool gear_engaged_input(NativeEngine& engine);

// Records model by model, gears 1 to 5; starts and ends with the key off.
// The engines' cycles go into the totals when given.
nlohmann::json check_gearing(NativeCockpit& cockpit, ScenarioTotals* totals = nullptr);
