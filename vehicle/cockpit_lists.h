// The choices the cockpit offers: the sensor-fault presets with their labels,
// and the motorcycle models an image can be run as.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

struct SensorFaultPreset {
  std::string_view id;
  std::string_view label;
};

inline constexpr SensorFaultPreset sensor_fault_presets[] = {
  {"none", "Healthy sensors"},
  {"coolant", "Coolant disconnected"},
  {"throttle", "Throttle circuit low"},
  {"pressure", "Intake pressure circuit low"},
  {"air", "Intake temperature disconnected"},
  {"combined", "Coolant + throttle faults"},
};

// The presets as [{"id", "label"}, ...], in the order above.
nlohmann::json sensor_fault_list();

// The models the selected registry entry offers: both for no selection (null)
// and for the two images built for either wheel, only "da660r" otherwise.
nlohmann::json cockpit_models(const nlohmann::json& selected_image);
