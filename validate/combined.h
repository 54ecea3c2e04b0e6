// The workshop part of a full run: two sensor faults detected together and
// cleared, the menu's two holds, the item list walked both ways, the stored
// fault history read and erased (with the storage shown to change), the
// ignition-coil test's pulses, and the return to normal mode.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cockpit.h"
#include "validate/totals.h"

// The external storage's 512 cells, read without side effects.
std::vector<std::uint8_t> storage_snapshot(NativeEngine& engine);

// The items the ECU's menu shows walking forwards from item 1 (63 only for
// application entry 0x4800); after the last it wraps to 1.
std::vector<std::int32_t> diagnostic_menu_order(bool entry_variant);

// Coil output level by bus cycle.
using CoilEdgeMap = std::map<std::uint64_t, std::uint32_t>;
inline constexpr std::uint32_t coil_channel = 3;

// The trace's "output" events of the coil after cycle c0 into the map; of
// two at one cycle the later one stays.
void collect_coil_edges(CoilEdgeMap& edges, const std::deque<EngineEvent>& trace, std::uint64_t c0);

// Steps the selection forwards until the ECU shows the item, at most `limit`
// times (one lap of the menu reaches any item on it); beyond,
// "Firmware condition not reached".
void walk_to_diagnostic_item(NativeCockpit& cockpit, std::int32_t item, std::size_t limit);

// Adds the nine workshop keys to the image's result; starts and ends with
// the key off. The engines' cycles go into the totals when given.
void combined_fault_scenario(NativeCockpit& cockpit, nlohmann::json& result, ScenarioTotals* totals = nullptr);
