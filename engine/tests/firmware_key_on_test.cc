// The registered images on the engine after the bench's key-on.
#include <gtest/gtest.h>

#include "firmware/tests/run_support.h"

namespace {

using namespace firmware_run;

TEST(EngineFirmware, MeterRequestAfterKeyOnIsLogged)
{
  for (const auto& c : one_image_per_layout()) {
    firmware_bench bench(built_image(c.id));
    ASSERT_NO_THROW(power_on(bench, c)) << c.id;
    EXPECT_EQ(bench.engine.serial_log, nlohmann::json::array()) << c.id;
    EXPECT_EQ(bench.exchange(1), (std::vector<int>{0, 0, 0, 0x39, 0x39})) << c.id;
    EXPECT_EQ(bench.engine.serial_log,
              (nlohmann::json::array({{{"channel", 1}, {"request", "01"}, {"reply", "00 00 00 39 39"}}})))
        << c.id;
    EXPECT_NE(bench.engine.reply_cycle, 0u) << c.id;
    EXPECT_NO_THROW(bench.engine.verify_flash()) << c.id;
  }
}

}  // namespace

namespace {

// Two engines in turn, the same image and inputs: the same run down to the
// event digest.
TEST(EngineFirmware, EnginesInTurnPowerOnAlike)
{
  const auto c = one_image_per_layout(true).front();
  std::vector<std::uint64_t> digests, counts, cycles;
  for (int i = 0; i < 2; i++) {
    firmware_bench bench(built_image(c.id));
    ASSERT_NO_THROW(power_on(bench, c));
    ASSERT_NO_THROW(present_key(bench, false));
    bench.exchange(1);
    digests.push_back(bench.engine.event_digest);
    counts.push_back(bench.engine.event_count);
    cycles.push_back(bench.hw->bus_cycles);
  }
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(cycles[0], cycles[1]);
  EXPECT_GT(counts[0], 100u);
}

}  // namespace
