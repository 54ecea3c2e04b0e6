// The registered images on the engine after the cockpit's key-on.
#include <gtest/gtest.h>

#include "engine/tests/registry_cockpit.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

TEST(EngineFirmware, MeterRequestAfterKeyOnIsLogged)
{
  for (const char* id : {"da660-2c1-10-immo-off", "da660-5vk-1x-2008"}) {
    NativeCockpit cockpit(build_root());
    cockpit.select_image(registry_entry(id));
    ASSERT_NO_THROW(cockpit.power(true)) << id;
    NativeEngine& engine = *cockpit.engine;
    ASSERT_EQ(engine.serial_log.size(), 2u) << id;
    EXPECT_EQ(engine.serial_log[1], json({{"channel", 1}, {"request", "01"}, {"reply", "00 00 00 39 39"}})) << id;
    EXPECT_NE(engine.reply_cycle, 0u) << id;
    EXPECT_NO_THROW(engine.verify_flash()) << id;
  }
}

// Two engines in turn, the same image and inputs: the same run down to the
// event digest.
TEST(EngineFirmware, EnginesInTurnPowerOnAlike)
{
  std::vector<std::uint64_t> digests, counts, cycles;
  for (int i = 0; i < 2; i++) {
    NativeCockpit cockpit(build_root());
    cockpit.select_image(registry_entry("da660-2004-2006-companion"));
    ASSERT_NO_THROW(cockpit.power(true));
    ASSERT_EQ(cockpit.authentication, "Key accepted");
    digests.push_back(cockpit.engine->event_digest);
    counts.push_back(cockpit.engine->event_count);
    cycles.push_back(cockpit.engine->hw->bus_cycles);
  }
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(cycles[0], cycles[1]);
  EXPECT_GT(counts[0], 100u);
}

}  // namespace
