// The serial log over many exchanges: simulated seconds of firmware.
#include <gtest/gtest.h>

#include "engine/tests/engine_fixture.h"

namespace {

using namespace engine_test;

TEST(EngineSerialExchange, LogKeepsTheNewest256)
{
  NativeEngine engine;
  load(engine, image_of(responder_source({0, 0, 0, 0x39, 0x39})));
  for (int i = 0; i < 300; i++) engine.serial_exchange(std::uint32_t(i % 256));
  ASSERT_EQ(engine.serial_log.size(), 256u);
  EXPECT_EQ(engine.serial_log.front()["request"], "2C");  // exchange 44
  EXPECT_EQ(engine.serial_log.back()["request"], "2B");   // exchange 299
}

}  // namespace
