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
