// One request/reply exchange with the firmware on SCI1, as the meter makes
// it: a lead-in run, the request byte queued as if from the wire, slices
// until five bytes have come, the log entry, then the length and checksum
// checks.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "mcu/fixture_cells.h"
#include "vehicle/helpers.h"

namespace {

constexpr std::int32_t lead_in_instructions = 10000;
constexpr std::int32_t slice_instructions = 25000;
constexpr std::int32_t reply_budget = 500000;
constexpr std::size_t frame_size = 5;
constexpr unsigned meter_channel = 1;

std::string reply_text(const std::vector<std::int32_t>& reply)
{
  std::string text;
  for (const std::int32_t byte : reply) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(byte) & 0xFF);
    if (!text.empty())
      text += ' ';
    text += digits;
  }
  return text;
}

}  // namespace

std::vector<std::int32_t> NativeEngine::serial_exchange(std::uint32_t request)
{
  run_instructions(lead_in_instructions);
  serial_replies.clear();
  reply_cycle = 0;
  put_fixture(xt_cell::sci1_rx_byte, request);
  for (std::int32_t remaining = reply_budget; serial_replies.size() < frame_size && remaining != 0;
       remaining -= slice_instructions)
    run_instructions(slice_instructions);

  std::vector<std::int32_t> reply(serial_replies.begin(), serial_replies.end());
  serial_replies.clear();
  serial_log.push_back({{"channel", meter_channel},
                        {"request", hex_text(std::int32_t(request))},
                        {"reply", reply_text(reply)}});
  if (serial_log.size() > serial_log_limit)
    serial_log.erase(serial_log.begin());

  if (reply.size() != frame_size)
    throw std::runtime_error("Serial reply length mismatch");
  if ((reply[0] + reply[1] + reply[2] + reply[3]) % 256 != reply[4])
    throw std::runtime_error("Serial reply checksum mismatch");
  return reply;
}
