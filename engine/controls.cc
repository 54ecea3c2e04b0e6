// The rider's controls: the image and motorcycle chosen, throttle, gear,
// coolant sensor, sensor-fault preset, run switch, and the starter.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/cockpit.h"
#include "mcu/peripheral_block.h"
#include "vehicle/helpers.h"
#include "vehicle/params.h"

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> da660r_images = {"da660-2c1-10", "da660-2c1-10-immo-off", "da660-5vk-11"};
constexpr std::array<std::string_view, 2> da660x_capable_images = {"da660-2004-2006-companion", "da660-5vk-1x-2008"};
constexpr std::array<std::string_view, 6> sensor_fault_presets = {"none",     "coolant", "throttle",
                                                                  "pressure", "air",     "combined"};

template <std::size_t N>
bool is_one_of(const json& value, const std::array<std::string_view, N>& texts)
{
  return std::any_of(texts.begin(), texts.end(), [&](std::string_view text) { return value == json(text); });
}

// The entry's "id"; null when an object has none. An entry that is not an
// object throws the library's type error.
const json& id_of(const json& entry)
{
  static const json none;
  return entry.is_object() && !entry.contains("id") ? none : entry["id"];
}

}  // namespace

void NativeCockpit::select_image(const json& entry)
{
  power(false);
  if (selected_image.is_null() || id_of(selected_image) != id_of(entry))
    storage_fixture.clear();
  selected_image = entry;
  sensor_fault = "none";
  gear = 0;
  throttle = 0;
  model_da660r = is_one_of(id_of(entry), da660r_images);
}

void NativeCockpit::set_control(const std::string& name, const json& value)
{
  if (name == "model") {
    require(!engine, "Turn the key off before changing motorcycle");
    require(!selected_image.is_null(), "Select an ECU first");
    const std::string model = value.get<std::string>();
    require(model == "da660x" || model == "da660r", "Choose DA660X or DA660R");
    if (model == "da660x")
      require(is_one_of(id_of(selected_image), da660x_capable_images), "This BIN is catalogued for DA660R");
    model_da660r = model == "da660r";
  } else if (name == "throttle") {
    throttle = control_int(value, 0, 100);
  } else if (name == "gear") {
    gear = control_int(value, 0, 5);
  } else if (name == "coolant") {
    coolant = control_int(value, 0, 1023);
  } else if (name == "fault") {
    const std::string preset = value.get<std::string>();
    require(is_one_of(json(preset), sensor_fault_presets), "Unknown sensor fault");
    sensor_fault = preset;
  } else if (name == "run") {
    run = control_bool(value);
    if (!run) {
      starting = false;
      plant.cranking = false;
      apply_sensor_inputs();
    }
  } else {
    throw std::invalid_argument("Unknown control");
  }
  plant.throttle = throttle;
  plant.select_gear(gear);
  plant.run = run;
  apply_sensor_inputs();
}

void NativeCockpit::start()
{
  require(engine && run, "Turn the key and run switch on first");
  require(meter.mode == "normal", "Leave diagnostics before starting");
  require(authentication != "Key rejected", "The ECU rejected this key");
  if (rotating || starting)
    return;
  starting = true;
  plant.cranking = true;
  plant.run = run;
  plant.throttle = throttle;
  plant.select_gear(gear);
  apply_sensor_inputs();
  start_cycle = engine->hw->bus_cycles;
  start_combustions = plant.combustions;
}
