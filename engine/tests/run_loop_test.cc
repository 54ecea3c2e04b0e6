// The engine's execute loop on assembled images: the stop rule, the two
// stepping paths, the periodic callback's cadence.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/tests/engine_fixture.h"

namespace {

using namespace engine_test;

TEST(EngineRunLoop, BankedCallAtTheResetTargetStopsAndStaysStopped)
{
  for (const char* instruction : {"call 0x8000, 1", "rtc"}) {
    NativeEngine engine;
    load(engine, image_of(std::string("        ") + instruction + "\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(error_of([&] { engine.run_instructions(10); }), "MCU stopped at 63488, result 101") << instruction;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DA660 unsupported banked CALL/RTC at f800\n");
    EXPECT_TRUE(engine.hw->model_fault);
    const auto executed = engine.cpu->inst_exec;
    const auto cycles = engine.hw->bus_cycles;
    testing::internal::CaptureStderr();
    EXPECT_EQ(error_of([&] { engine.run_instructions(10); }), "MCU stopped at 63488, result 101");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LE(engine.cpu->inst_exec, executed + 1);
    EXPECT_EQ(engine.hw->bus_cycles, cycles);
    EXPECT_EQ(engine.cpu->PC, 0xF800u);
  }
}

TEST(EngineRunLoop, InvalidInstructionStopsWith106AtItsAddress)
{
  for (bool reference : {false, true}) {
    NativeEngine engine;
    engine.reference_stepping = reference;
    load(engine, image_of("        nop\n        .byte 0\n"));
    EXPECT_EQ(error_of([&] { engine.run_instructions(5); }), "MCU stopped at 63489, result 106") << reference;
    EXPECT_EQ(engine.cpu->PC, 0xF801u);
    EXPECT_EQ(error_of([&] { engine.run_instructions(1); }), "MCU stopped at 63489, result 106");
  }
  NativeEngine engine;
  load(engine, image_of("        .byte 0\n"));
  EXPECT_EQ(error_of([&] { engine.run_instructions(1); }), "MCU stopped at 63488, result 106");
  EXPECT_EQ(engine.cpu->PC, 0xF800u);
}

// A branch to itself stops only the exact path, with the controller's
// self-jump option on.
TEST(EngineRunLoop, SelfJumpStopsOnlyTheExactPath)
{
  for (bool reference : {false, true}) {
    NativeEngine engine;
    engine.reference_stepping = reference;
    load(engine, image_of(silent_source));
    engine.cpu->stop_selfjump = true;
    const std::string error = error_of([&] { engine.run_instructions(100); });
    EXPECT_EQ(error, reference ? "MCU stopped at 63493, result 113" : "");
  }
}

TEST(EngineRunLoop, CountZeroExecutesNothingAndCallsNothing)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  int calls = 0;
  engine.on_cycles = [&](std::uint64_t) { calls++; };
  const auto executed = engine.cpu->inst_exec;
  engine.run_instructions(0);
  engine.run_instructions(-5);
  EXPECT_EQ(engine.cpu->inst_exec, executed);
  EXPECT_EQ(calls, 0);
}

// Called after the first step, then at the first step at least 4000 cycles
// after the previous call; time that passed without a callback is not made
// up by extra calls.
TEST(EngineRunLoop, CyclesCallbackCadence)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  engine.run_instructions(20000);  // about 60000 cycles without a callback
  std::vector<std::uint64_t> calls;
  engine.on_cycles = [&](std::uint64_t cycle) {
    EXPECT_EQ(cycle, engine.hw->bus_cycles);
    calls.push_back(cycle);
  };
  const std::uint64_t before = engine.hw->bus_cycles;
  engine.run_instructions(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GT(calls[0], before);
  engine.run_instructions(20000);
  ASSERT_GE(calls.size(), 10u);
  for (std::size_t i = 1; i < calls.size(); i++) {
    EXPECT_GE(calls[i] - calls[i - 1], 4000u) << i;
    EXPECT_LT(calls[i] - calls[i - 1], 4004u) << i;  // a branch takes 3 cycles
  }
  EXPECT_EQ(engine.next_cycles_callback, calls.back() + 4000);
}

// Run N times one step, or one run of N: the same callbacks at the same
// cycles and the same events.
TEST(EngineRunLoop, RunsOfOneEqualOneRun)
{
  const auto image = image_of(responder_source({7, 8, 9, 10, 34}));
  std::vector<std::vector<std::uint64_t>> calls(2);
  std::vector<std::uint64_t> digests;
  for (int way = 0; way < 2; way++) {
    NativeEngine engine;
    load(engine, image);
    engine.on_cycles = [&](std::uint64_t cycle) { calls[way].push_back(cycle); };
    engine.put_fixture(27, 5);
    if (way == 0) {
      engine.run_instructions(30000);
    } else {
      for (int i = 0; i < 30000; i++) engine.run_instructions(1);
    }
    digests.push_back(engine.event_digest);
    EXPECT_EQ(engine.serial_replies.size(), 5u);
  }
  EXPECT_EQ(calls[0], calls[1]);
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_GT(calls[0].size(), 20u);
}

TEST(EngineRunLoop, CallbackExceptionsPassUnchanged)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  engine.on_cycles = [](std::uint64_t) { throw std::out_of_range("plant"); };
  EXPECT_THROW(engine.run_instructions(10), std::out_of_range);
}

// The stepping path is read from the peripheral block at every step.
TEST(EngineRunLoop, PathFollowsTheBlockAtEveryStep)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  engine.cpu->stop_selfjump = true;
  engine.run_instructions(10);
  engine.hw->reference_stepping = true;
  EXPECT_EQ(error_of([&] { engine.run_instructions(1); }), "MCU stopped at 63493, result 113");
}

}  // namespace
