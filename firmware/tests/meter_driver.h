// The instrument meter as the firmware run tests play it on the bench: one
// request per normal step after 200,000 instructions, paced requests 256,000
// bus cycles apart in the diagnostic modes, the two-stage menu entry with its
// hold times, item and value decoding, and the run switch seen through the
// supply input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/tests/bench.h"
#include "mcu/fixture_cells.h"

namespace firmware_run {

class meter_driver {
 public:
  static constexpr uint64_t pacing = 256000;
  static constexpr uint64_t menu_hold = 128000000;
  static constexpr uint32_t supply_key_on = 614;

  explicit meter_driver(firmware_bench& b) : bench(b) {}

  // One cockpit step: in normal mode 200,000 instructions and request 1; in
  // the other modes eight menu steps.
  void step() {
    if (mode == "normal") {
      bench.run(200000);
      const auto reply = bench.exchange(1);
      decode(reply);
      return;
    }
    for (int i = 0; i < 8; i++) menu_step();
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) step();
  }

  // The menu buttons held from now on, the run switch off (the cockpit's way
  // into diagnostics): the supply input no longer follows the relay.
  void hold_menu_buttons() {
    mode = "hold-menu";
    hold_start = 0;
    set_run(false);
  }

  // The run switch as the firmware sees it outside normal mode.
  void set_run(bool on) {
    bench.fixture(xt_cell::relay_fixture, 0);
    bench.fixture(xt_cell::adc4, on ? supply_key_on : 0);
  }

  // Next (+1) or previous (-1) item: 202, then 203 or 204, both paced; the
  // item and value unknown until nine more menu steps have shown them.
  void step_diagnostic(int direction) {
    request(202);
    request(direction > 0 ? 203 : 204);
    id = -1;
    value = -1;
    for (int i = 0; i < 9; i++) menu_step();
  }

  std::vector<int> request(int r) {
    if (last_request != 0) {
      const uint64_t target = last_request + pacing;
      while (bench.hw->bus_cycles < target) {
        const uint64_t left = target - bench.hw->bus_cycles;
        bench.run(left > 39999 ? 10000 : left <= 7 ? 1 : left / 4);
      }
    }
    last_request = bench.hw->bus_cycles;
    const auto reply = bench.exchange(r);
    decode(reply);
    return reply;
  }

  void menu_step() {
    if (mode == "hold-menu") {
      const auto reply = request(205);
      if (hold_start == 0) hold_start = bench.hw->bus_cycles;
      if ((reply[2] & 0x40) && reply[3] == 208 && bench.hw->bus_cycles - hold_start > menu_hold - 1) {
        holds.push_back(bench.hw->bus_cycles - hold_start);
        request(202);
        mode = "hold-confirm";
        hold_start = bench.hw->bus_cycles;
      }
    } else if (mode == "hold-confirm") {
      const auto reply = request(205);
      if ((reply[2] & 0x40) && reply[3] == 1) {
        mode = "diagnostic";
        id = 1;
        holds.push_back(bench.hw->bus_cycles - hold_start);
        request(202);
      }
    } else {
      request(202);
    }
  }

  firmware_bench& bench;
  std::string mode = "normal";
  uint64_t last_request = 0;
  uint64_t hold_start = 0;
  std::vector<uint64_t> holds;  // cycles of the menu hold, then of the confirmation
  int id = -1;                  // diagnostic item the firmware confirmed
  int value = -1;               // its value
  int fault = 0;                // fault code of the last normal reply
  std::vector<int> seen;        // fault codes of normal replies, first appearance
  std::vector<int> last_frame;
  bool warning_seen = false;

 private:
  void decode(const std::vector<int>& reply) {
    last_frame = reply;
    if (reply[2] & 0x80) warning_seen = true;
    if (mode == "normal") {
      if (reply[2] & 0x40) throw std::runtime_error("Unexpected diagnostic/authentication status");
      fault = reply[2] & 0x3F;
      if (fault != 0 && std::find(seen.begin(), seen.end(), fault) == seen.end()) seen.push_back(fault);
    } else if (mode == "diagnostic") {
      if (reply[2] & 0x40) {
        if (reply[3] != id) value = -1;
        id = reply[3];
      } else if (id >= 0) {
        value = reply[3];
      }
    }
  }
};

}  // namespace firmware_run
