// The key and immobiliser side of the handshake, on the meter line.
#include <algorithm>
#include <stdexcept>

#include "engine/engine.h"
#include "firmware/constants.h"

namespace {

constexpr std::uint32_t request_seed = 62;
constexpr std::uint32_t request_status = 61;
constexpr std::uint32_t request_outcome = 63;
constexpr std::uint32_t challenge_flag = 0x80;
constexpr std::uint32_t challenge_field = 0x3F;
constexpr int right_key_outcomes = 4;

bool is_frame(const std::vector<std::int32_t>& reply, const std::array<std::uint8_t, 5>& frame)
{
  return std::equal(reply.begin(), reply.end(), frame.begin(), frame.end());
}

}  // namespace

void NativeEngine::check_authentication(bool wrong_key)
{
  if (!authentication_required)
    throw std::runtime_error("Authentication is disabled in this BIN");
  const std::vector<std::int32_t> seed = serial_exchange(request_seed);
  if (seed[2] != authentication_status_62)
    throw std::runtime_error("Authentication exchange differs");
  if (serial_exchange(request_status)[2] != authentication_status_61)
    throw std::runtime_error("Authentication exchange differs");

  const std::uint32_t value =
    authentication_challenge_value(std::uint8_t(seed[0]), std::uint8_t(seed[1]), std::uint8_t(seed[3])) ^
    (wrong_key ? 1u : 0u);
  for (const unsigned position : authentication_challenge_positions)
    if (!is_frame(serial_exchange(challenge_flag | ((value >> position) & challenge_field)), authentication_ack_frame))
      throw std::runtime_error("Authentication challenge rejected");

  const auto& outcome = wrong_key ? authentication_refuse_frame : authentication_accept_frame;
  for (int i = 0; i < (wrong_key ? 1 : right_key_outcomes); i++)
    if (!is_frame(serial_exchange(request_outcome), outcome))
      throw std::runtime_error("Authentication response differs");
}
