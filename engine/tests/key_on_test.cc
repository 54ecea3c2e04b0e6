#include <gtest/gtest.h>

#include "engine/tests/registry_cockpit.h"
#include "firmware/constants.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

const char initializer_origin[] = "Firmware default-writing routine; not a physical ECU EEPROM dump";

// Every registered image keys on: the immobiliser answered as its option
// byte says, the storage made by the firmware's own initializer, the key
// handshake and the wake-up in the serial log, one meter frame.
TEST(KeyOn, EveryRegisteredImage)
{
  for (const json& entry : registry()) {
    SCOPED_TRACE(entry.at("id").get<std::string>());
    NativeCockpit cockpit(build_root());
    cockpit.select_image(entry);
    cockpit.power(true);
    ASSERT_NE(cockpit.engine, nullptr);
    const NativeEngine& engine = *cockpit.engine;
    EXPECT_EQ(engine.registry_entry, entry);
    EXPECT_EQ(engine.storage_description,
              json({{"origin", initializer_origin}, {"sha256", std::string(expected_storage_digest)}}));
    const std::vector<std::string> wake_and_frame = {"FE", "01"};
    std::vector<std::string> expected;
    if (engine.authentication_required) {
      EXPECT_EQ(cockpit.authentication, "Key accepted");
      expected = {"3E", "3D", "", "", "", "3F", "3F", "3F", "3F", "FE", "01"};
    } else {
      EXPECT_EQ(cockpit.authentication, "Disabled in BIN");
      expected = wake_and_frame;
    }
    std::vector<std::string> requests = logged_requests(engine);
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < requests.size(); i++) {
      if (expected[i].empty()) {
        const int challenge = std::stoi(requests[i], nullptr, 16);
        EXPECT_EQ(challenge & 0xC0, 0x80) << requests[i];
      } else {
        EXPECT_EQ(requests[i], expected[i]);
      }
    }
    EXPECT_EQ(cockpit.meter.frames, 1u);
    EXPECT_EQ(cockpit.meter.mode, "normal");
  }
}

}  // namespace

namespace {

// A wrong key: the handshake ends refused after six exchanges, no wake-up
// and no meter frame; steps run the firmware but talk to nobody; the
// starter and the diagnostic flag are refused or ignored.
TEST(KeyOn, WrongKeyIsRejected)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10"));
  cockpit.power(true, true, true);
  ASSERT_NE(cockpit.engine, nullptr);
  EXPECT_EQ(cockpit.authentication, "Key rejected");
  const std::vector<std::string> requests = logged_requests(*cockpit.engine);
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0], "3E");
  EXPECT_EQ(requests[1], "3D");
  EXPECT_EQ(requests[5], "3F");
  EXPECT_EQ(cockpit.engine->serial_log[5].at("reply"), "C3 C3 C3 C3 0C");
  EXPECT_EQ(cockpit.meter.frames, 0u);
  EXPECT_EQ(cockpit.meter.mode, "normal");  // the diagnostic flag has no effect

  const std::uint64_t before = cockpit.engine->hw->bus_cycles;
  cockpit.step();
  EXPECT_GT(cockpit.engine->hw->bus_cycles, before);
  EXPECT_EQ(cockpit.engine->serial_log.size(), 6u);
  EXPECT_EQ(cockpit.meter.frames, 0u);

  EXPECT_EQ(error_of([&] { cockpit.start(); }), "The ECU rejected this key");
  EXPECT_FALSE(cockpit.starting);
  EXPECT_FALSE(cockpit.plant.cranking);
}

// With the immobiliser disabled in the image the key is never asked for:
// a wrong key changes nothing, and asking anyway runs no instruction.
TEST(KeyOn, ImmobiliserDisabledImage)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10-immo-off"));
  cockpit.power(true, true);
  ASSERT_NE(cockpit.engine, nullptr);
  EXPECT_EQ(cockpit.authentication, "Disabled in BIN");
  EXPECT_EQ(logged_requests(*cockpit.engine), (std::vector<std::string>{"FE", "01"}));
  const std::uint64_t cycles = cockpit.engine->hw->bus_cycles;
  EXPECT_EQ(error_of([&] { cockpit.engine->check_authentication(false); }),
            "Authentication is disabled in this BIN");
  EXPECT_EQ(cockpit.engine->hw->bus_cycles, cycles);
  EXPECT_EQ(cockpit.engine->serial_log.size(), 2u);
}

}  // namespace
