// The state snapshot: the one JSON document through which the HTTP side sees
// the emulated motorcycle. With the key on it starts with the engine status;
// "loaded", "images", "error", "bike" and "runtime" follow in every case.
// Building it only reads the model: no register read action, no MCU time.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class NativeEngine;
class NativeCockpit;

inline constexpr std::size_t status_trace_limit = 600;
inline constexpr std::size_t status_transcript_limit = 30;
inline constexpr double bus_clock_hz = 16000000.0;

// One powered ECU: counters, converter inputs, firmware RAM state bits, output
// counts, the newest 600 events and the newest 30 serial exchanges.
nlohmann::json engine_status_json(const NativeEngine& engine);

// The cockpit as the snapshot's "bike" shows it.
nlohmann::json bike_state_json(const NativeCockpit& cockpit);

// The worker's pacing state, the snapshot's "runtime".
struct RuntimePacing {
  bool paused = true;
  double realtime_ratio = 0;
  double behind_ms = 0;
};
nlohmann::json runtime_state_json(const RuntimePacing& pacing);

nlohmann::json state_snapshot(const NativeCockpit& cockpit, const nlohmann::json& image_list,
                              const std::string& last_error, const RuntimePacing& pacing);
