/*
 * Checks the JSON type first and the range second, so that the final conversion can neither throw
 * nor narrow.
 */
#include "vehicle/params.h"

#include "vehicle/helpers.h"

bool control_bool(const nlohmann::json& value)
{
  require(value.is_boolean(), "Expected a boolean");
  return value.get<bool>();
}

std::int32_t control_int(const nlohmann::json& value, std::int32_t lowest, std::int32_t highest)
{
  require(value.is_number_integer(), "Expected an integer");
  // Compared at full width, so that no large value wraps into the range.
  bool inside;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // The sign of highest is tested first, because a bound of -1 cast to unsigned would become the
    // largest 64-bit number and admit everything.
    inside = highest >= 0 && number <= static_cast<std::uint64_t>(highest) &&
             static_cast<std::int64_t>(number) >= lowest;
  } else {
    const auto number = value.get<std::int64_t>();
    inside = number >= lowest && number <= highest;
  }
  require(inside, "Value outside supported range");
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}
