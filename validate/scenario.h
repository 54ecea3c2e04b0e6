// The fixed run of one complete image on a fresh cockpit: key on, start,
// idle and throttle passes, run switch off, a wrong key, in full mode engine
// dynamics and gearing, then diagnostic mode and the throttle-position sweep
// (and in full mode the workshop scenario for three images). Each step
// checks one expectation; the first that fails ends the run with its message.
#pragma once

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "validate/totals.h"

// The image's report entry; throws the first failed check.
nlohmann::json image_scenario(const std::filesystem::path& root, const nlohmann::json& entry, bool reference,
                              bool full);

// The same, adding to the totals.
nlohmann::json image_scenario_counted(const std::filesystem::path& root, const nlohmann::json& entry, bool reference,
                                      bool full, ScenarioTotals& totals);
