/*
 * Drives one cockpit through the workshop sequence and writes what it observes into the image's
 * JSON result. combined_fault_scenario runs the stages in a fixed order, each relying on the state
 * the last one left: faults must be stored before the history can be read, and item 62 must be
 * selected before the erase. Waiting is bounded by step counts, and a condition not met in time
 * throws. The coil test is the exception to stepping the cockpit: it runs the engine in
 * instruction slices and updates the meter itself.
 */
#include "validate/combined.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "framework/memory.h"
#include "mcu/peripheral_block.h"
#include "validate/capture.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr std::int32_t throttle_fault = 15;
constexpr std::int32_t coolant_fault = 21;
constexpr int fault_steps = 200;
constexpr int clear_steps = 160;
constexpr int settle_steps = 6;
constexpr int diagnostic_entry_steps = 240;
// Both holds are compared with "greater than", so 128000000 cycles (8 s at 16 MHz) is the shortest
// first hold that passes and 32000000 (2 s) the shortest second one.
constexpr std::uint64_t menu_hold_cycles = 127999999;
constexpr std::uint64_t confirm_hold_cycles = 31999999;
constexpr std::int32_t history_item = 61;
constexpr std::int32_t count_item = 62;
constexpr std::int32_t coil_item = 30;
constexpr int history_steps = 400;
constexpr int toggle_steps = 4;
constexpr int erase_steps = 80;
// Both ends are included: the erase must leave the four cells 36, 37, 38 and 39 at zero.
constexpr std::size_t erased_first = 36;
constexpr std::size_t erased_last = 39;
constexpr std::uint64_t coil_window_cycles = 95999999;  // 6 s
constexpr std::int32_t coil_slice_instructions = 1000000;
constexpr std::size_t coil_pulses = 5;
constexpr double bus_hz = 1.6e7;
constexpr char not_reached[] = "Firmware condition not reached";

// Steps while the condition fails, at most `limit` times; then it must hold.
template <typename Condition>
void step_until(NativeCockpit& cockpit, int limit, Condition condition)
{
  // The condition is tested before each step, so one that already holds costs no step. The test
  // after the loop lets a condition that comes true on the very last step still pass.
  for (int i = 0; i < limit && !condition(); i++)
    cockpit.step();
  require(condition(), not_reached);
}

bool seen_fault(const NativeCockpit& cockpit, std::int32_t code)
{
  const auto& seen = cockpit.meter.seen;
  return std::find(seen.begin(), seen.end(), code) != seen.end();
}

json unsigned_array(const std::vector<std::int32_t>& values)
{
  json array = json::array();
  for (const std::int32_t value : values)
    array.push_back(std::uint32_t(value));
  return array;
}

json cycles_array(const std::vector<std::uint64_t>& cycles)
{
  json array = json::array();
  for (const std::uint64_t cycle : cycles)
    array.push_back(cycle);
  return array;
}

// Expects the first item to be showing on entry and leaves it showing at the end. For a menu of 1,
// 3, 70 it would see 1, 3, 70 going forwards, then 1 again after the wrap, then 70, 3, 1 going
// backwards. The menu must not be empty, because front() is read.
void walk_menu(NativeCockpit& cockpit, const std::vector<std::int32_t>& menu)
{
  for (const std::int32_t item : menu) {
    require(cockpit.meter.diagnostic_id == item, "Wrong diagnostic menu order");
    cockpit.step_diagnostic(1);
  }
  require(cockpit.meter.diagnostic_id == menu.front(), "Menu did not wrap");
  for (auto item = menu.rbegin(); item != menu.rend(); ++item) {
    cockpit.step_diagnostic(-1);
    require(cockpit.meter.diagnostic_id == *item, "Wrong reverse diagnostic order");
  }
}

json read_history(NativeCockpit& cockpit)
{
  cockpit.select_diagnostic_item(history_item);
  // The set drops repeats and sorts the codes, so the result does not depend on the order in which
  // the ECU shows them.
  std::set<std::int32_t> history;
  const auto complete = [&] { return history.count(throttle_fault) == 1 && history.count(coolant_fault) == 1; };
  // The value is sampled before every step, and the loop ends as soon as both codes are in or
  // after 400 steps. Values of zero or below are not taken as codes; other positive codes are kept
  // in the result too.
  for (int taken = 0;; taken++) {
    if (cockpit.meter.diagnostic_value > 0)
      history.insert(cockpit.meter.diagnostic_value);
    if (complete() || taken == history_steps)
      break;
    cockpit.step();
  }
  if (cockpit.meter.diagnostic_value > 0)
    history.insert(cockpit.meter.diagnostic_value);
  require(complete(), not_reached);
  return json(std::vector<std::int32_t>(history.begin(), history.end()));
}

// Must be called in diagnostic mode. It leaves the coil test switched on, and the caller turns it
// off.
void coil_test(NativeCockpit& cockpit, json& result, std::size_t menu_length)
{
  walk_to_diagnostic_item(cockpit, coil_item, menu_length);
  cockpit.diagnostic_test(true);
  NativeEngine& engine = engine_of(cockpit);
  const std::uint64_t c0 = engine.hw->bus_cycles;
  std::uint32_t warnings = 0;
  CoilEdgeMap edges;
  // The window is checked between slices only, so the last slice may run past 6 s, and its edges
  // count as well.
  while (engine.hw->bus_cycles - c0 <= coil_window_cycles) {
    engine.run_instructions(coil_slice_instructions);
    // The slice advances only the engine here, so the meter's side of the menu is stepped by hand
    // before its warning is read.
    cockpit.meter.diagnostic_menu_step(engine);
    json meter = cockpit.meter.meter_json(0);
    if (meter["warning"].get<bool>())
      warnings++;
    // Collected after every slice. An event still in the trace from an earlier slice lands on the
    // same cycle key, so it is not counted twice.
    collect_coil_edges(edges, engine.trace, c0);
  }
  std::vector<std::uint64_t> rises, falls;
  // The map iterates in cycle order, so both lists come out sorted and the differences between
  // rises below cannot go negative.
  for (const auto& [cycle, level] : edges)
    (level != 0 ? rises : falls).push_back(cycle);
  require(rises.size() == coil_pulses && falls.size() == coil_pulses && warnings > 0,
          "Coil diagnostic pulse count/warning incorrect");
  // Five rises give four periods, each of which must be within 2 % of one second: 16160000 cycles
  // is 1.01 s and passes, 16480000 is 1.03 s and fails.
  for (std::size_t i = 1; i < rises.size(); i++)
    require(std::fabs(double(rises[i] - rises[i - 1]) / bus_hz - 1) < 0.02, "Coil diagnostic timing incorrect");
  result["coil_test"] = capture_engine(cockpit);
  result["coil_rises"] = cycles_array(rises);
  result["coil_falls"] = cycles_array(falls);
}

}  // namespace

std::vector<std::uint8_t> storage_snapshot(NativeEngine& engine)
{
  std::vector<std::uint8_t> bytes(xt_storage_size);
  for (std::size_t address = 0; address < bytes.size(); address++)
    bytes[address] = std::uint8_t(engine.hw->eeprom->get(address));
  return bytes;
}

std::vector<std::int32_t> diagnostic_menu_order(bool entry_variant)
{
  std::vector<std::int32_t> menu = {1, 3, 5, 6, 7, 8, 9, 20, 21, 30, 36, 48, 50, 51, 52, 60, 61, 62};
  // Item 63 has to go in ahead of 70, because walk_menu compares positions. The list has 20 items
  // with it and 19 without.
  if (!entry_variant)
    menu.push_back(63);
  menu.push_back(70);
  return menu;
}

void collect_coil_edges(CoilEdgeMap& edges, const std::deque<EngineEvent>& trace, std::uint64_t c0)
{
  for (const EngineEvent& event : trace)
    if (event.cycle > c0 && event.channel == coil_channel && event.kind == "output")
      edges[event.cycle] = event.value;
}

void walk_to_diagnostic_item(NativeCockpit& cockpit, std::int32_t item, std::size_t limit)
{
  // An item already showing takes no step. With the limit set to the menu's length, an item that
  // is not on the menu fails after one full lap.
  for (std::size_t taken = 0; cockpit.meter.diagnostic_id != item; taken++) {
    require(taken < limit, not_reached);
    cockpit.step_diagnostic(1);
  }
}

void combined_fault_scenario(NativeCockpit& cockpit, json& result, ScenarioTotals* totals)
{
  // Two sensor faults at once.
  cockpit.run = true;
  cockpit.power(true, false, false);
  cockpit.set_control("fault", "combined");
  step_until(cockpit, fault_steps,
             [&] { return seen_fault(cockpit, throttle_fault) && seen_fault(cockpit, coolant_fault); });
  // Holds every code the meter has listed as seen, not just the two waited for.
  result["active_faults"] = unsigned_array(cockpit.meter.seen);

  // Cleared again.
  cockpit.set_control("fault", "none");
  step_until(cockpit, clear_steps, [&] { return meter_fault_clear(cockpit.meter); });
  run_steps(cockpit, settle_steps);
  // Taken once the faults are clear and before the menu is entered, as the reference the erased
  // storage is compared with.
  const std::vector<std::uint8_t> before = storage_snapshot(engine_of(cockpit));

  // Into the menu through its two holds.
  count_engine(cockpit, totals);
  cockpit.set_diagnostic_mode(true);
  step_until(cockpit, diagnostic_entry_steps, [&] { return cockpit.meter.mode == "diagnostic"; });
  // A reference into the meter's own state, so it is copied into the result before the menu is
  // walked.
  const json& holds = cockpit.meter.holds;
  require(holds.at(0).at("cycles").get<std::uint64_t>() > menu_hold_cycles &&
            holds.at(1).at("cycles").get<std::uint64_t>() > confirm_hold_cycles,
          "Diagnostic hold too short");
  result["holds"] = holds;

  // The engine is fetched again after the mode change instead of being kept from before it.
  const std::vector<std::int32_t> menu = diagnostic_menu_order(engine_of(cockpit).entry_variant);
  walk_menu(cockpit, menu);
  result["menu"] = menu;

  result["history"] = read_history(cockpit);
  cockpit.select_diagnostic_item(count_item);
  // Two different faults were provoked, so a count of 1 would mean that one was not stored.
  require(cockpit.meter.diagnostic_value > 1, "Stored fault count missing");
  // Makes sure the count is still the selected item before the run switch is toggled to erase it.
  require(cockpit.meter.mode == "diagnostic" && cockpit.meter.diagnostic_id == count_item, "Select d:62 first");

  // Erase by the run switch toggle.
  cockpit.set_control("run", false);
  run_steps(cockpit, toggle_steps);
  cockpit.set_control("run", true);
  run_steps(cockpit, toggle_steps);
  step_until(cockpit, erase_steps, [&] { return cockpit.meter.diagnostic_value == 0; });
  run_steps(cockpit, settle_steps);
  const std::vector<std::uint8_t> after = storage_snapshot(engine_of(cockpit));
  // Both parts are needed: cells that were zero all along would pass the second test alone, and a
  // change elsewhere in the storage would pass the first. The + 1 is there because all_of stops
  // before its end iterator.
  require(after != before && std::all_of(after.begin() + erased_first, after.begin() + erased_last + 1,
                                         [](std::uint8_t byte) { return byte == 0; }),
          "EEPROM history did not clear");
  result["cleared_history"] = capture_engine(cockpit);

  coil_test(cockpit, result, menu.size());

  // Back to normal mode.
  cockpit.diagnostic_test(false);
  // The cycles are added before the mode change, as they were on the way into the menu and are
  // again before the key goes off.
  count_engine(cockpit, totals);
  cockpit.set_diagnostic_mode(false);
  require(cockpit.meter.mode == "normal" && cockpit.meter.frames != 0, "Normal mode reconnect failed");
  // Has to come before the key goes off, since the capture reads the engine.
  result["normal_after_diag"] = capture_engine(cockpit);
  count_engine(cockpit, totals);
  cockpit.power(false, false, false);
}
