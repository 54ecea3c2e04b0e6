/*
 * Tests the checks that turn JSON control values into integers and booleans. A value of the wrong
 * JSON type and an integer outside the range are refused with different messages, and nothing is
 * converted from one type to another.
 */
#include "vehicle/params.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Returns an empty string when the value is accepted, so a wrongly accepted value shows up as a
// message mismatch.
std::string refusal_of_int(const nlohmann::json& value, std::int32_t lowest, std::int32_t highest)
{
  try {
    control_int(value, lowest, highest);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ControlInt, AcceptsIntegersInsideTheRange)
{
  EXPECT_EQ(control_int(nlohmann::json::parse("0"), 0, 5), 0);
  EXPECT_EQ(control_int(nlohmann::json::parse("5"), 0, 5), 5);
  EXPECT_EQ(control_int(nlohmann::json::parse("-1"), -1, 1), -1);
  // Stored as an unsigned JSON number, unlike the parsed -1 above; both forms have to pass, and
  // both range ends are inclusive.
  EXPECT_EQ(control_int(nlohmann::json(std::uint64_t{1000000}), 1, 1000000), 1000000);
}

TEST(ControlInt, Refusals)
{
  // The range must be checked before narrowing: 4294967299 is 2^32 + 3 and would become an
  // acceptable 3. A number written with a fraction or exponent is a float even when its value is
  // whole.
  const struct {
    const char* json;
    std::int32_t lowest, highest;
    const char* message;
  } cases[] = {
    {"2.5", 0, 5, "Expected an integer"},
    {"1e2", 0, 1000, "Expected an integer"},
    {"3.0", 0, 5, "Expected an integer"},
    {"true", 0, 5, "Expected an integer"},
    {"\"5\"", 0, 5, "Expected an integer"},
    {"null", 0, 5, "Expected an integer"},
    {"18446744073709551615", 0, 5, "Value outside supported range"},
    {"-9223372036854775808", 0, 5, "Value outside supported range"},
    {"4294967299", 0, 5, "Value outside supported range"},   // 3 if wrapped to 32 bits
    {"-4294967293", 0, 5, "Value outside supported range"},  // 3 if wrapped to 32 bits
    {"6", 0, 5, "Value outside supported range"},
    {"-1", 0, 5, "Value outside supported range"},
    {"1", -5, -1, "Value outside supported range"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal_of_int(nlohmann::json::parse(c.json), c.lowest, c.highest), c.message) << c.json;
}

TEST(ControlBool, OnlyJsonBooleans)
{
  EXPECT_TRUE(control_bool(nlohmann::json(true)));
  EXPECT_FALSE(control_bool(nlohmann::json(false)));
  for (const char* text : {"1", "0", "\"true\"", "null"}) {
    try {
      control_bool(nlohmann::json::parse(text));
      ADD_FAILURE() << text << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Expected a boolean") << text;
    }
  }
}
