#include "vehicle/cockpit_lists.h"

#include <algorithm>
#include <iterator>

using nlohmann::json;

json sensor_fault_list()
{
  json list = json::array();
  for (const SensorFaultPreset& preset : sensor_fault_presets)
    list.push_back({{"id", preset.id}, {"label", preset.label}});
  return list;
}

json cockpit_models(const json& selected_image)
{
  if (selected_image.is_null())
    return {"da660x", "da660r"};
  const json& id = selected_image.at("id");
  if (std::any_of(std::begin(da660x_capable_images), std::end(da660x_capable_images),
                  [&](std::string_view image) { return id == image; }))
    return {"da660x", "da660r"};
  return {"da660r"};
}
