// The cockpit's sensor inputs: the converter channels, the port B byte, the
// intake-pressure ripple and the relay fixture, from the controls, the engine
// state and the sensor-fault preset.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "vehicle/cockpit_vehicle.h"

namespace {

// Fixture cells (the peripheral block's numbering).
constexpr unsigned port_b_cell = 10;
constexpr unsigned ripple_cell = 39;
constexpr unsigned relay_cell = 40;

constexpr unsigned throttle_channel = 0;
constexpr unsigned pressure_channel = 1;
constexpr unsigned air_channel = 3;
constexpr unsigned supply_channel = 4;
constexpr unsigned coolant_channel = 6;

constexpr std::uint32_t nominal = 512;
constexpr std::uint32_t disconnected = 1023;
constexpr std::uint32_t circuit_low = 0;
constexpr std::uint32_t adc_limit = 1023;

constexpr std::uint32_t port_b_in_gear = 0x10;
constexpr std::uint32_t port_b_start_released = 0x02;  // the start request is active low

bool in_normal_mode(const CockpitVehicle& c) { return c.meter.mode == "normal"; }

std::uint32_t intake_pressure(const CockpitVehicle& c) { return c.sensor_fault == "pressure" ? circuit_low : nominal; }

}  // namespace

// In normal mode a stopped engine or an open run switch both give the stopped level. In the other
// modes an open run switch takes the supply to 0 instead.
std::int32_t CockpitVehicle::supply_counts() const
{
  if (in_normal_mode(*this))
    return rotating && run ? supply_charging_counts : supply_stopped_counts;
  if (!run)
    return 0;
  return rotating ? supply_charging_counts : supply_stopped_counts;
}

std::uint32_t CockpitVehicle::port_b_input() const
{
  // Neutral with no start request reads 0x02; in gear while starting reads 0x10.
  return (gear != 0 ? port_b_in_gear : 0) | (starting ? 0 : port_b_start_released);
}

std::uint32_t CockpitVehicle::intake_ripple() const
{
  // With a crank at rest there is nothing to pulsate, and a pressure circuit held low must stay
  // flat.
  if (!(starting || rotating) || sensor_fault == "pressure")
    return 0;
  // The ripple shrinks as the crank slows and as the throttle opens. A pitch of 2500 (1000 rpm)
  // gives 115; half throttle scales that by 0.625 to 72, full throttle by 0.25 to 29.
  const double speed_term = std::clamp(std::nearbyint(288000.0 / crank_pitch), 64.0, 224.0);
  return std::uint32_t(std::nearbyint((1 - throttle * 0.75 / 100) * speed_term));
}

// Rebuilds the complete set of inputs, so it can be called after a change to any control. Without
// an engine it does nothing.
void CockpitVehicle::apply_sensor_inputs()
{
  EcuPort* port = ecu();
  if (port == nullptr)
    return;
  port->put_fixture(port_b_cell, port_b_input());

  std::array<std::uint32_t, adc_channel_count> values;
  // Gives channels without a reading of their own a defined value.
  values.fill(nominal);
  // Maps 0..100 percent onto 64..400 counts, so 50 percent reads 232. A closed throttle stays
  // distinct from the 0 of a broken circuit.
  values[throttle_channel] = std::uint32_t(std::nearbyint(throttle * 336.0 / 100 + 64));
  values[supply_channel] = std::uint32_t(supply_counts());
  values[coolant_channel] = std::uint32_t(coolant);
  // The preset is applied after the normal readings because it overwrites them; placed earlier, it
  // would be lost.
  if (sensor_fault == "coolant") {
    values[coolant_channel] = disconnected;
  } else if (sensor_fault == "combined") {
    values[coolant_channel] = disconnected;
    values[throttle_channel] = circuit_low;
  } else if (sensor_fault == "throttle") {
    values[throttle_channel] = circuit_low;
  } else if (sensor_fault == "pressure") {
    values[pressure_channel] = circuit_low;
  } else if (sensor_fault == "air") {
    values[air_channel] = disconnected;
  }
  for (unsigned channel = 0; channel < adc_channel_count; channel++) {
    // Also catches negative settings: a coolant value of -1 has become 4294967295 by now.
    if (values[channel] > adc_limit)
      throw std::runtime_error("ADC range");
    port->put_converter_input(channel, values[channel]);
  }

  update_intake_ripple();
  port->put_fixture(relay_cell, in_normal_mode(*this) ? 1 : 0);
}

// Separate from the full refresh so that a change of crank speed can renew the pressure level and
// ripple without touching the other channels.
void CockpitVehicle::update_intake_ripple()
{
  EcuPort* port = ecu();
  if (port == nullptr)
    return;
  const std::uint32_t pressure = intake_pressure(*this);
  port->put_converter_input(pressure_channel, pressure);
  port->put_fixture(ripple_cell, intake_ripple());
}
