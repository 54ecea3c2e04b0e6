// Cockpit steps and the ECU's diagnostic menu as the cluster drives it:
// moving through the items, selecting history and count, actuator tests by
// the run switch, and entering or leaving diagnostics by a key cycle.
#include <stdexcept>

#include "engine/cockpit.h"
#include "vehicle/helpers.h"
#include "vehicle/tables.h"

namespace {

constexpr std::int32_t step_instructions = 200000;
constexpr int held_menu_steps = 8;
constexpr int item_change_steps = 9;
constexpr int select_rounds = 24;
constexpr int request_item = 202;
constexpr int request_next = 203;
constexpr int request_previous = 204;

}  // namespace

void NativeCockpit::step()
{
  if (!engine)
    throw std::invalid_argument("Key is off");
  if (meter.mode == "normal") {
    engine->run_instructions(step_instructions);
    if (authentication != "Key rejected")
      meter.diagnostic_menu_step(*engine);
  } else {
    for (int i = 0; i < held_menu_steps; i++)
      meter.diagnostic_menu_step(*engine);
  }
}

void NativeCockpit::step_diagnostic(std::int32_t direction)
{
  require(engine && meter.mode == "diagnostic", "Enter diagnostics first");
  require(direction == -1 || direction == 1, "Choose Previous or Next");
  if (run) {
    set_control("run", false);
    step();
    step();
  }
  require(meter.mode == "diagnostic", "Enter diagnostics first");
  meter.request_meter_frame(*engine, request_item);
  meter.request_meter_frame(*engine, direction == 1 ? request_next : request_previous);
  meter.diagnostic_id = -1;
  meter.diagnostic_value = -1;
  for (int i = 0; i < item_change_steps; i++)
    meter.diagnostic_menu_step(*engine);
}

void NativeCockpit::select_diagnostic_item(std::int32_t number)
{
  require(number == 61 || number == 62, "Choose history 61 or count 62");
  require(meter.mode == "diagnostic", "Wait for diagnostics");
  for (int round = 0; round < select_rounds; round++) {
    if (meter.diagnostic_id == number)
      return;
    step_diagnostic(-1);
  }
  throw std::runtime_error("ECU did not select diagnostic item");
}

void NativeCockpit::diagnostic_test(bool enabled)
{
  const auto item = diagnostic_item_table.find(meter.diagnostic_id);
  require(meter.mode == "diagnostic" && item != diagnostic_item_table.end() && item->second.kind == "actuator",
          "Select an actuator diagnostic");
  set_control("run", false);
  step();
  step();
  if (enabled)
    set_control("run", true);
}

void NativeCockpit::set_diagnostic_mode(bool enabled)
{
  power(false);
  run = !enabled;
  power(true, false, enabled);
  apply_sensor_inputs();
}
