// The instrument cluster's side of the meter line on SCI1: it sends one request
// byte and the ECU answers with a five-byte MeterFrame. MeterLink keeps what the
// cluster knows: the last reply, the road speed worked out from the ECU's
// speed-pulse counts, the fault codes seen, a transcript, the link's mode and the
// diagnostic item and value the ECU reports.
//
// Speed window: the first normal-mode reply with a reply cycle opens a window;
// the eighth newer reply counted after it completes a measurement and opens the
// next window at once. A saturated pulse count (255) or a reply not newer than
// the last counted one restarts the window; a reply without a reply cycle, or
// any reply outside mode "normal", clears it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Bytes in order of transmission, one value 0..255 each: engine code, speed
// pulses since the previous reply (255 = no count), status (bit 7 warning lamp,
// bit 6 diagnostic/authentication status, bits 0..5 fault code), coolant code or
// diagnostic item/value, and the sum of the first four modulo 256.
using MeterFrame = std::vector<std::int32_t>;

// The powered ECU the link talks to; the two members that drive it are
// defined with the engine.
class NativeEngine;

// Paced requests go out at least this many bus cycles (16 ms) apart; a hold
// stage lasts beyond the menu hold, and the hold modes take at most so many
// steps.
inline constexpr std::uint64_t meter_request_interval = 256000;
inline constexpr std::uint64_t meter_menu_hold_cycles = 127999999;
inline constexpr std::uint32_t meter_hold_step_limit = 1600;

struct MeterLink {
  MeterFrame last_frame;              // last accepted reply; empty until the first
  std::vector<std::int32_t> seen;     // distinct non-zero fault codes, first appearance first
  std::uint32_t frames = 0;           // accepted replies
  std::uint32_t hold_steps = 0;       // menu steps taken in the two hold modes
  std::uint32_t pulse_sum = 0;        // pulses counted in the current window
  std::int32_t window_frames = 0;     // replies counted in the current window, 0..8
  double speed_kmh = 0.0;             // last completed measurement
  std::uint64_t window_start_cycle = 0;  // 0 = no window
  std::uint64_t last_reply_cycle = 0;    // newest reply counted into the window
  bool da660r_tyre = false;           // 2010 mm tyre rather than 1959.7 mm
  bool speed_valid = false;
  std::deque<std::string> log;        // transcript, oldest first, at most 48 lines
  std::string mode = "normal";        // "normal", "hold-menu", "hold-confirm" or "diagnostic"
  std::int32_t diagnostic_id = -1;    // item the ECU last confirmed; -1 = none
  std::int32_t diagnostic_value = -1; // its last reported value; -1 = none
  std::uint64_t last_request_cycle = 0;  // last paced request; 0 = none yet
  std::uint64_t hold_start_cycle = 0;    // start of the current hold; 0 = not begun
  nlohmann::json holds = nlohmann::json::array();  // {"stage", "cycles"} per completed hold

  // Takes one reply to the given request. reply_cycle is the bus cycle at which
  // the ECU sent the reply's second byte, 0 when unknown. A frame of the wrong
  // length, with a wrong checksum, or with the diagnostic status bit set in mode
  // "normal" throws std::invalid_argument and changes nothing.
  void decode_meter_frame(const MeterFrame& frame, int request, std::uint64_t reply_cycle);

  // The cluster's state as JSON, at the given current bus cycle (0 without an
  // engine). Changes nothing.
  nlohmann::json meter_json(std::uint64_t current_cycle) const;

  // One paced request: waits until meter_request_interval bus cycles have
  // passed since the last one (the first goes at once), exchanges it and
  // decodes the reply, which it returns.
  MeterFrame request_meter_frame(NativeEngine& engine, int request);
  // One step of the mode machine: request 1 unpaced in "normal", 205 in the
  // hold modes (with the moves to "hold-confirm" and "diagnostic"), 202 in
  // "diagnostic". A hold step beyond the 1600th throws
  // std::invalid_argument "Diagnostic entry timed out".
  void diagnostic_menu_step(NativeEngine& engine);

 private:
  void clear_speed_window();
  void restart_speed_window(std::uint64_t reply_cycle);
};
