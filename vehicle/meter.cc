/*
 * Checks a reply completely before storing any of it, then updates the speed window, the fault
 * list, the transcript and the diagnostic pair in turn. Replies to the cluster drive the window:
 * one helper empties it, the other reopens it at a given cycle, and decoding counts pulses into it
 * between the two. A cycle of 0 and a diagnostic number of -1 mean "none" throughout, and
 * meter_json turns such gaps into null or a default text.
 */
#include "vehicle/meter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "vehicle/helpers.h"
#include "vehicle/tables.h"

namespace {

constexpr std::size_t transcript_lines = 48;
constexpr std::int32_t window_replies = 8;
constexpr std::int32_t no_pulse_count = 255;
constexpr std::int32_t status_bit = 0x40;

}  // namespace

// Leaves window_start_cycle at 0, so the next timed reply in normal mode reopens a window instead
// of being counted.
void MeterLink::clear_speed_window()
{
  pulse_sum = 0;
  window_frames = 0;
  speed_kmh = 0;
  window_start_cycle = 0;
  last_reply_cycle = 0;
  speed_valid = false;
}

// The reply that opens a window gives its cycle but not its pulses, which were collected before
// that moment. The speed stays unknown until eight more replies are counted.
void MeterLink::restart_speed_window(std::uint64_t reply_cycle)
{
  pulse_sum = 0;
  window_frames = 0;
  speed_kmh = 0.0;
  speed_valid = false;
  window_start_cycle = reply_cycle;
  last_reply_cycle = reply_cycle;
}

void MeterLink::decode_meter_frame(const MeterFrame& frame, int request, std::uint64_t reply_cycle)
{
  // Must come first: the indexing below relies on five elements.
  if (frame.size() != 5)
    throw std::invalid_argument("Meter requires five bytes");
  const std::int32_t b1 = frame[1], b2 = frame[2], b3 = frame[3];
  // Summed wide and reduced into 0..255, so that no value can overflow or wrap.
  const std::int64_t sum = std::int64_t{frame[0]} + b1 + b2 + b3;
  // The second reduction handles a negative sum: -1 % 256 is -1, and adding 256 gives 255. For 1,
  // 255, 0 and 10 the sum 266 requires a fifth value of 10.
  if ((sum % 256 + 256) % 256 != frame[4])
    throw std::invalid_argument("Meter rejected checksum");
  const bool normal = mode == "normal";
  if (normal && (b2 & status_bit) != 0)
    throw std::invalid_argument("Unexpected diagnostic/authentication status");

  // Nothing above this point changes the link, which is what lets a refused frame leave it as it
  // was.
  last_frame = frame;
  frames += 1;

  if (normal) {
    const std::int32_t fault = b2 & 0x3F;
    if (reply_cycle == 0) {
      clear_speed_window();
    } else if (window_start_cycle != 0 && last_reply_cycle < reply_cycle && b1 != no_pulse_count) {
      last_reply_cycle = reply_cycle;
      pulse_sum += static_cast<std::uint32_t>(b1);
      window_frames += 1;
      if (window_frames == window_replies) {
        // 60 pulses per tyre turn, 16 MHz bus clock.
        const double circumference = da660r_tyre ? 2010.0 : 1959.7;
        // Pulses over 60 are wheel turns, cycles over 16000000 are seconds, and 0.0036 turns mm/s
        // into km/h. With the 2010 mm tyre, 80 pulses in 2560000 cycles (0.16 s) give 60.3 km/h.
        // The divisor is positive, because a counted reply is newer than the window's start.
        speed_kmh = pulse_sum * circumference * 0.0036 * 16000000 /
                    (static_cast<double>(reply_cycle - window_start_cycle) * 60);
        speed_valid = true;
        pulse_sum = 0;
        window_frames = 0;
        // The closing reply also starts the next window, so no pulses are lost between them, and
        // the finished speed stays valid while the next window fills.
        window_start_cycle = reply_cycle;
      }
    } else {
      restart_speed_window(reply_cycle);
    }
    if (fault != 0 && std::find(seen.begin(), seen.end(), fault) == seen.end())
      seen.push_back(fault);
  } else {
    clear_speed_window();
  }

  std::string line = "TX " + hex_text(request) + "  \xE2\x86\x92  RX";
  for (const std::int32_t value : frame)
    line += " " + hex_text(value);
  log.push_back(std::move(line));
  // One line is added per call, so removing one is enough to keep the limit.
  if (log.size() > transcript_lines)
    log.pop_front();

  if (mode == "diagnostic") {
    if ((b2 & status_bit) != 0) {
      // A different item makes the old value meaningless, while a repeat of the same item keeps
      // it. After item 5 with value 12, a status reply naming 7 leaves item 7 with no value.
      if (b3 != diagnostic_id)
        diagnostic_value = -1;
      diagnostic_id = b3;
    } else if (diagnostic_id >= 0) {
      diagnostic_value = b3;
    }
  }
}

nlohmann::json MeterLink::meter_json(std::uint64_t current_cycle) const
{
  using nlohmann::json;
  json state = json::object();
  state["connected"] = !last_frame.empty();
  state["frames"] = frames;
  json seen_codes = json::array();
  for (const std::int32_t code : seen)
    seen_codes.push_back(static_cast<std::uint32_t>(code));
  state["seen"] = std::move(seen_codes);
  state["log"] = json(log);
  state["mode"] = mode;
  state["speed_kmh"] = speed_valid ? json(speed_kmh) : json(nullptr);
  state["speed_mph"] = speed_valid ? json(speed_kmh / 1.609344) : json(nullptr);
  state["diagnostic_id"] = diagnostic_id >= 0 ? json(diagnostic_id) : json(nullptr);
  state["diagnostic_value"] = diagnostic_value >= 0 ? json(diagnostic_value) : json(nullptr);
  const auto item = diagnostic_item_table.find(diagnostic_id);
  state["diagnostic_name"] = item != diagnostic_item_table.end() ? item->second.name : "Waiting for diagnostic number";
  state["diagnostic_kind"] = item != diagnostic_item_table.end() ? item->second.kind : "information";
  // Hold time in tenths of a second, ties to even. A current cycle before the
  // hold began (0 without an engine) counts as no time.
  double entry_seconds = 0.0;
  // 1600000 cycles are a tenth of a second: 4000000 cycles give 2.5, which rounds to 2 and reads
  // 0.2 s.
  if (hold_start_cycle != 0 && mode != "diagnostic" && current_cycle >= hold_start_cycle)
    entry_seconds = std::nearbyint(static_cast<double>(current_cycle - hold_start_cycle) / 1600000) / 10.0;
  state["entry_seconds"] = entry_seconds;

  // Before the first accepted reply these keys are absent rather than null.
  if (!last_frame.empty()) {
    json bytes = json::array();
    for (const std::int32_t value : last_frame)
      bytes.push_back(static_cast<std::uint32_t>(value));
    state["frame"] = std::move(bytes);
    state["engine_code"] = static_cast<std::uint32_t>(last_frame[0]);
    state["speed_pulses"] = static_cast<std::uint32_t>(last_frame[1]);
    state["coolant_code"] = static_cast<std::uint32_t>(last_frame[3]);
    state["warning"] = (last_frame[2] & 0x80) != 0;
    // Uses the present mode, not the one in which the frame arrived, so a stored frame stops
    // showing a fault once the link leaves normal mode.
    const std::int32_t fault = mode == "normal" ? last_frame[2] & 0x3F : 0;
    state["fault"] = static_cast<std::uint32_t>(fault);
    std::string fault_name;
    if (fault != 0) {
      const auto name = fault_name_table.find(fault);
      fault_name = name != fault_name_table.end() ? name->second : "Unclassified ECU fault";
    }
    state["fault_name"] = fault_name;
  }
  return state;
}
