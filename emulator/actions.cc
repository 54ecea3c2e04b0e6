// The control actions the worker performs, checked in the order of their
// table: an action reads its parameters first, then makes its own checks.
#include <stdexcept>

#include "emulator/runtime.h"
#include "framework/memory.h"
#include "mcu/peripheral_block.h"
#include "vehicle/params.h"

using nlohmann::json;

namespace {

constexpr std::size_t storage_cells = 512;
constexpr std::int32_t default_step_instructions = 100000;

// Only a missing member takes the default; one that is present, null included, goes through
// control_bool.
bool optional_bool(const json& request, const char* name, bool absent)
{
  const auto member = request.find(name);
  return member == request.end() ? absent : control_bool(*member);
}

// The default is returned without a range check, so the caller must pass one inside the range, as
// 100000 is for 1 to 1000000.
std::int32_t optional_int(const json& request, const char* name, std::int32_t lowest, std::int32_t highest,
                          std::int32_t absent)
{
  const auto member = request.find(name);
  return member == request.end() ? absent : control_int(*member, lowest, highest);
}

// The exception type matters: perform hands std::invalid_argument to the submitter without pausing
// the runtime, and handle_action answers it with 400. Other standard exceptions, the JSON
// library's aside, count as runtime failures and pause it.
void refuse_unless(bool condition, const char* message)
{
  if (!condition)
    throw std::invalid_argument(message);
}

json storage_cells_json(NativeEngine& engine)
{
  json cells = json::array();
  for (t_addr cell = 0; cell < storage_cells; ++cell)
    cells.push_back(static_cast<std::uint8_t>(engine.hw->eeprom->get(cell)));
  return cells;
}

// trace_csv reads these members by position, so their order and types can only change together
// with it.
json trace_json(const NativeEngine& engine)
{
  json events = json::array();
  for (const EngineEvent& event : engine.trace)
    events.push_back({event.cycle, event.kind, event.channel, event.value, event.pc});
  return events;
}

}  // namespace

// Runs on the worker with the mutex released, since publish_state and state take it themselves. An
// action that throws skips the closing publish, and the two exports return their own arrays
// instead of the state.
json NativeRuntime::perform_action(const json& request)
{
  refuse_unless(request.is_object(), "Expected a control object");
  const std::string action = request.at("action").get<std::string>();

  if (action == "load") {
    const std::string image = request.at("image").get<std::string>();
    refuse_unless(registry.contains(image), "Select a complete registered BIN");
    cockpit.select_image(registry.at(image));
    paused = true;
    last_error.clear();
    reset_pacing();
  } else if (action == "key") {
    const bool enabled = control_bool(request.at("enabled"));
    const bool wrong_key = optional_bool(request, "wrong_key", false);
    cockpit.power(enabled, wrong_key, false);
    paused = !enabled;
    last_error.clear();
    reset_pacing();
  } else if (action == "control") {
    const json& value = request.at("value");
    const std::string name = request.at("name").get<std::string>();
    cockpit.set_control(name, value);
  } else if (action == "start") {
    cockpit.start();
    // Pacing restarts only on leaving a pause. Without that, a pause of 10 s would count as lag,
    // and the worker would step without waiting until it had caught up. If the runtime is already
    // running, the bases stay and pacing goes on undisturbed.
    const bool was_paused = paused;
    paused = false;
    if (was_paused)
      reset_pacing();
  } else if (action == "pause") {
    paused = control_bool(request.at("paused"));
    reset_pacing();
  } else if (action == "diagnostics") {
    const bool enabled = control_bool(request.at("enabled"));
    cockpit.set_diagnostic_mode(enabled);
    paused = false;
    last_error.clear();
    reset_pacing();
  } else if (action == "diagnostic-item") {
    cockpit.select_diagnostic_item(control_int(request.at("number"), 61, 62));
  } else if (action == "diagnostic-test") {
    cockpit.diagnostic_test(control_bool(request.at("enabled")));
  } else if (action == "diagnostic-next") {
    cockpit.step_diagnostic(control_int(request.at("direction"), -1, 1));
  } else if (action == "clear-history") {
    refuse_unless(cockpit.meter.mode == "diagnostic" && cockpit.meter.diagnostic_id == 62, "Select d:62 first");
    // The eight steps run back to back, outside the pacing. The bases stay, so a running worker
    // may then wait for the wall clock to catch up with the added simulated time.
    cockpit.set_control("run", false);
    for (int n = 0; n < 4; ++n)
      cockpit.step();
    cockpit.set_control("run", true);
    for (int n = 0; n < 4; ++n)
      cockpit.step();
  } else {
    // Tested before the engine is dereferenced, which the actions below rely on. An unknown action
    // therefore also reports "Key is off" while the key is off.
    refuse_unless(key_on(), "Key is off");
    NativeEngine& engine = *cockpit.engine;
    if (action == "tick") {
      refuse_unless(paused, "Pause before single stepping");
      cockpit.step();
      reset_pacing();
    } else if (action == "step") {
      const std::int32_t instructions = optional_int(request, "instructions", 1, 1000000, default_step_instructions);
      refuse_unless(paused, "Pause before single stepping");
      engine.run_instructions(instructions);
      reset_pacing();
    } else if (action == "adc") {
      // The lower bounds of 0 rule out negatives, so the casts to unsigned below keep the values.
      const std::int32_t value = control_int(request.at("value"), 0, 1023);
      const std::int32_t channel = control_int(request.at("channel"), 0, 7);
      engine.put_converter_input(static_cast<unsigned>(channel), static_cast<std::uint32_t>(value));
    } else if (action == "verify") {
      engine.verify_flash();
    } else if (action == "storage-export") {
      // The early return bypasses the publish at the end, so each export publishes for itself.
      publish_state();
      return storage_cells_json(engine);
    } else if (action == "trace-export") {
      publish_state();
      return trace_json(engine);
    } else {
      throw std::invalid_argument("Unknown control");
    }
  }
  publish_state();
  return state();
}
