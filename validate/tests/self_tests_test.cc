/*
 * Runs the model self checks as they stand, then runs the meter speed check against decoders that
 * are wrong on purpose. A check reports failure by throwing std::invalid_argument, which the two
 * helpers turn into its message, or into an empty string when nothing was thrown. Each wrong
 * decoder wraps the link's own decoding and breaks one rule, so the expected message shows which
 * step of the check noticed it.
 */
#include "validate/self_tests.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "vehicle/meter.h"

namespace {

// Other exception types are not caught and fail the test by themselves.
std::string failure_of(void (*check)())
{
  try {
    check();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

std::string failure_with(const MeterDecoder& decode)
{
  try {
    check_meter_speed_with(decode);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

// The control case: it forwards unchanged, so the check must pass with it.
void right_decoder(MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle)
{
  link.decode_meter_frame(frame, request, cycle);
}

}  // namespace

TEST(ModelSelfTests, PassInTheirOrder)
{
  void (*const checks[])() = {check_meter_speed, check_plant_combustion, check_gear_table, check_plant_shifts};
  for (const auto check : checks)
    EXPECT_EQ(failure_of(check), "");
}

TEST(ModelSelfTests, MeterSpeedCatchesWrongDecoders)
{
  const struct {
    const char* name;
    MeterDecoder decode;
    const char* failure;
  } cases[] = {
    {"the right decoder", right_decoder, ""},
    {"completes after seven intervals",
     [](MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle) {
       link.decode_meter_frame(frame, request, cycle);
       // The real decoding has already counted this frame; the window is then closed one interval
       // early and restarted at this cycle.
       if (link.window_frames == 7) {
         link.speed_kmh = link.pulse_sum * 1959.7 * 0.0036 * 16000000 /
                          (static_cast<double>(cycle - link.window_start_cycle) * 60);
         link.speed_valid = true;
         link.pulse_sum = 0;
         link.window_frames = 0;
         link.window_start_cycle = cycle;
       }
     },
     "Speed needs eight timed intervals"},
    {"ignores the checksum",
     [](MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle) {
       MeterFrame fixed = frame;
       // Rewrites the fifth byte as the sum of the first four modulo 256, so a corrupted frame
       // arrives looking valid.
       fixed[4] = (frame[0] + frame[1] + frame[2] + frame[3]) % 256;
       link.decode_meter_frame(fixed, request, cycle);
     },
     "Bad checksum changed speed window"},
    // A single diagnostic reply cannot complete a window that the saturated
    // reply just restarted, so this fault shows in the tyre conversion after it.
    {"counts speed in every mode",
     [](MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle) {
       const std::string mode = link.mode;
       link.mode = "normal";
       link.decode_meter_frame(frame, request, cycle);
       // Restored so that only the decoding sees "normal".
       link.mode = mode;
     },
     "100 pulses/sec R tyre conversion"},
    {"takes a saturated count as pulses",
     [](MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle) {
       if (frame[1] == 255) {
         // A valid frame with a zero count: 0 + 0 + 0 + 57 gives the checksum 57.
         link.decode_meter_frame({0, 0, 0, 57, 57}, request, cycle);
         return;
       }
       link.decode_meter_frame(frame, request, cycle);
     },
     "Saturated count treated as a complete measurement"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_with(c.decode), c.failure) << c.name;
}
