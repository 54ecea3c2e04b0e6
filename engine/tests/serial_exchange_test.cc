// The meter-line exchange against assembled responders.
#include <gtest/gtest.h>

#include "engine/tests/engine_fixture.h"

namespace {

using namespace engine_test;

// The request 202 is 0xCA and is logged as two hex digits. The fifth reply byte is the sum of the
// four before it: 0x00 + 0x3C + 0x40 + 0x00 = 0x7C.
TEST(EngineSerialExchange, ReplyReturnedAndLogged)
{
  NativeEngine engine;
  load(engine, image_of(responder_source({0x00, 0x3C, 0x40, 0x00, 0x7C})));
  EXPECT_EQ(engine.serial_exchange(202), (std::vector<std::int32_t>{0x00, 0x3C, 0x40, 0x00, 0x7C}));
  EXPECT_EQ(engine.serial_log.back(),
            (nlohmann::json{{"channel", 1}, {"request", "CA"}, {"reply", "00 3C 40 00 7C"}}));
  EXPECT_NE(engine.reply_cycle, 0u);
  EXPECT_TRUE(engine.serial_replies.empty());
  // The reply's second byte went out at reply_cycle.
  std::uint64_t second = 0;
  int sent = 0;
  // The count rises only for bytes sent on channel 1, because && skips ++sent for every other
  // event.
  for (const EngineEvent& e : engine.trace)
    if (e.kind == "serial_tx" && e.channel == 1 && ++sent == 2)
      second = e.cycle;
  EXPECT_EQ(engine.reply_cycle, second);
}

TEST(EngineSerialExchange, SilentFirmwareRunsTheWholeBudgetThenFails)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  const auto before = engine.cpu->inst_exec;
  EXPECT_EQ(error_of([&] { engine.serial_exchange(1); }), "Serial reply length mismatch");
  // The silent responder uses up 10000 + 20 x 25000 = 510000 instructions before the length is
  // refused.
  EXPECT_EQ(engine.cpu->inst_exec - before, 10000u + 20u * 25000u);
  EXPECT_EQ(engine.serial_log.back(), (nlohmann::json{{"channel", 1}, {"request", "01"}, {"reply", ""}}));
  EXPECT_EQ(engine.reply_cycle, 0u);
}

TEST(EngineSerialExchange, WrongLengthOrSumIsLoggedThenRefused)
{
  struct Case {
    std::vector<int> reply;
    const char* logged;
    const char* error;
  };
  // The first four bytes sum to 10, so 11 fails the checksum. Six bytes fail on length although
  // the fifth is the right sum.
  const Case cases[] = {
    {{1, 2, 3, 4, 11}, "01 02 03 04 0B", "Serial reply checksum mismatch"},
    {{1, 2, 3, 4, 10, 0}, "01 02 03 04 0A 00", "Serial reply length mismatch"},
    {{0xFF}, "FF", "Serial reply length mismatch"},
  };
  for (const Case& c : cases) {
    NativeEngine engine;
    load(engine, image_of(responder_source(c.reply)));
    EXPECT_EQ(error_of([&] { engine.serial_exchange(0xFE); }), c.error) << c.logged;
    EXPECT_EQ(engine.serial_log.back(), (nlohmann::json{{"channel", 1}, {"request", "FE"}, {"reply", c.logged}}));
    // reply_cycle marks the second byte, so a reply of one byte leaves it at 0.
    if (c.reply.size() < 2) {
      EXPECT_EQ(engine.reply_cycle, 0u);
    }
  }
}

TEST(EngineSerialExchange, MCUStopPassesWithoutLogEntry)
{
  NativeEngine engine;
  // The MOVB takes five bytes from 63488, which puts the invalid opcode at 63493.
  load(engine, image_of("        movb #0, 0x003C\n        .byte 0\n"));
  EXPECT_EQ(error_of([&] { engine.serial_exchange(1); }), "MCU stopped at 63493, result 106");
  EXPECT_TRUE(engine.serial_log.empty());
}

}  // namespace
