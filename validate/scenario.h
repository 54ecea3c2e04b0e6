// The fixed run of one complete image on a fresh cockpit: key on, start,
// idle and throttle passes, run switch off, a wrong key, then diagnostic mode
// and the throttle-position sweep. Each step checks one expectation; the
// first that fails ends the run with its message.
#pragma once

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

// What a scenario counts besides its report entry.
struct ScenarioTotals {
  std::uint64_t bus_cycles = 0;  // of every engine it powered
};

// The image's report entry; throws the first failed check. In full mode it
// throws "Full mode is not built yet".
nlohmann::json image_scenario(const std::filesystem::path& root, const nlohmann::json& entry, bool reference,
                              bool full);

// The same, adding to the totals.
nlohmann::json image_scenario_counted(const std::filesystem::path& root, const nlohmann::json& entry, bool reference,
                                      bool full, ScenarioTotals& totals);
