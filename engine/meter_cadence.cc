// The cluster's request cadence on the meter line and its walk into the
// ECU's diagnostic menu: paced requests, the two hold stages, the menu.
#include <stdexcept>

#include "engine/engine.h"
#include "mcu/peripheral_block.h"
#include "vehicle/meter.h"

namespace {

constexpr int request_normal = 1;
constexpr int request_hold = 205;
constexpr int request_item = 202;
constexpr std::int32_t acknowledge_menu = 208;
constexpr std::int32_t acknowledge_confirm = 1;
constexpr std::int32_t status_diagnostic_bit = 0x40;

std::uint64_t bus_cycle(const NativeEngine& engine)
{
  return engine.hw->bus_cycles;
}

bool acknowledges(const MeterFrame& reply, std::int32_t value)
{
  return (reply[2] & status_diagnostic_bit) != 0 && reply[3] == value;
}

}  // namespace

MeterFrame MeterLink::request_meter_frame(NativeEngine& engine, int request)
{
  if (last_request_cycle != 0) {
    const std::uint64_t target = last_request_cycle + meter_request_interval;
    while (bus_cycle(engine) < target) {
      const std::uint64_t left = target - bus_cycle(engine);
      engine.run_instructions(left > 39999 ? 10000 : left <= 7 ? 1 : std::int32_t(left / 4));
    }
  }
  last_request_cycle = bus_cycle(engine);
  MeterFrame reply = engine.serial_exchange(std::uint32_t(request));
  decode_meter_frame(reply, request, engine.reply_cycle);
  return reply;
}

void MeterLink::diagnostic_menu_step(NativeEngine& engine)
{
  const bool holding = mode == "hold-menu" || mode == "hold-confirm";
  if (holding && ++hold_steps > meter_hold_step_limit)
    throw std::invalid_argument("Diagnostic entry timed out");

  if (mode == "normal") {
    const MeterFrame reply = engine.serial_exchange(request_normal);
    decode_meter_frame(reply, request_normal, engine.reply_cycle);
  } else if (mode == "hold-menu") {
    const MeterFrame reply = request_meter_frame(engine, request_hold);
    if (hold_start_cycle == 0)
      hold_start_cycle = bus_cycle(engine);
    const std::uint64_t held = bus_cycle(engine) - hold_start_cycle;
    if (acknowledges(reply, acknowledge_menu) && held > meter_menu_hold_cycles) {
      holds.push_back({{"stage", "menu"}, {"cycles", held}});
      request_meter_frame(engine, request_item);
      mode = "hold-confirm";
      hold_start_cycle = bus_cycle(engine);
    }
  } else if (mode == "hold-confirm") {
    const MeterFrame reply = request_meter_frame(engine, request_hold);
    if (acknowledges(reply, acknowledge_confirm)) {
      mode = "diagnostic";
      diagnostic_id = 1;
      holds.push_back({{"stage", "confirm"}, {"cycles", bus_cycle(engine) - hold_start_cycle}});
      request_meter_frame(engine, request_item);
    }
  } else {
    request_meter_frame(engine, request_item);
  }
}
