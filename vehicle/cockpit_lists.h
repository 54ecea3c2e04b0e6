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

// Images selected as the DA660R, and the images that may also run as the
// DA660X; every other image selects the DA660X and may run only as the DA660R.
inline constexpr std::string_view da660r_images[] = {"da660-2c1-10", "da660-2c1-10-immo-off", "da660-5vk-11"};
inline constexpr std::string_view da660x_capable_images[] = {"da660-2004-2006-companion", "da660-5vk-1x-2008"};

// The presets as [{"id", "label"}, ...], in the order above.
nlohmann::json sensor_fault_list();

// The models the selected registry entry offers: both for no selection (null)
// and for the two images built for either wheel, only "da660r" otherwise.
nlohmann::json cockpit_models(const nlohmann::json& selected_image);
