/*
 * Builds the JSON lists of choices from the preset table and from the selected image's id; a
 * selected entry without an "id" makes at() throw.
 */
#include "vehicle/cockpit_lists.h"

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
  if (id == "da660-2004-2006-companion" || id == "da660-5vk-1x-2008")
    return {"da660x", "da660r"};
  return {"da660r"};
}
