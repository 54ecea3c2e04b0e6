// One powered ECU: its values when fresh, a construction that says
// nothing, one application at a time, and the same run in every engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "console/app.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/stream.h"
#include "engine/tests/engine_fixture.h"
#include "framework/app_base.h"
#include "framework/sim.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace engine_test;

TEST(EngineHost, FreshEngineHasItsInitialValues)
{
  NativeEngine engine;
  EXPECT_EQ(engine.event_digest, 0xCBF29CE484222325u);
  EXPECT_EQ(engine.event_count, 0u);
  EXPECT_TRUE(engine.trace.empty());
  EXPECT_TRUE(engine.serial_replies.empty());
  EXPECT_EQ(engine.serial_log, nlohmann::json::array());
  EXPECT_TRUE(engine.registry_entry.is_null());
  EXPECT_TRUE(engine.storage_description.is_null());
  EXPECT_EQ(engine.crank_pitch, 1600u);
  EXPECT_TRUE(engine.authentication_required);
  EXPECT_FALSE(engine.entry_variant);
  EXPECT_FALSE(engine.reference_stepping);
  EXPECT_EQ(engine.reviewed_entry, 0u);
  EXPECT_EQ(engine.next_cycles_callback, 0u);
  EXPECT_EQ(engine.reply_cycle, 0u);
  EXPECT_EQ(engine.speed_period, 0u);
  EXPECT_FALSE(engine.on_cycles);
  EXPECT_FALSE(engine.on_output);
  for (auto v : engine.adc) EXPECT_EQ(v, 0u);
  for (auto v : engine.output_transitions) EXPECT_EQ(v, 0u);
  for (auto b : engine.image) ASSERT_EQ(b, 0);
  ASSERT_NE(engine.cpu, nullptr);
  ASSERT_NE(engine.hw, nullptr);
  EXPECT_EQ(engine.hw, engine.cpu->peripherals);
  EXPECT_TRUE(engine.hw->event_sink);
}

TEST(EngineHost, ConstructionPrintsNothingAndMakesNoFile)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    NativeEngine engine;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists("NUL"));
}

// The engine's only console is on the null device: none reads standard
// input, none writes to standard output.
TEST(EngineHost, NoConsoleOnStandardInput)
{
  NativeEngine engine;
  cl_commander_base* commander = current_application->get_commander();
  ASSERT_NE(commander, nullptr);
  EXPECT_EQ(commander->standard_console, nullptr);
  for (int i = 0; i < commander->cons->count; i++) {
    auto* console = static_cast<cl_console_base*>(commander->cons->at(i));
    if (cl_f* in = console->input())
      EXPECT_NE(in->file_id, 0) << i;
    if (cl_f* out = console->output())
      EXPECT_GT(out->file_id, 2) << i;
  }
}

// Every event goes to the engine, whatever the event-trace cell says.
TEST(EngineHost, EventTraceCellPrintsNoEventLines)
{
  NativeEngine engine;
  load(engine, image_of(responder_source({0, 0, 0, 0x39, 0x39})));
  engine.put_fixture(xt_cell::event_trace, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(error_of([&] { engine.serial_exchange(1); }), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_GE(engine.event_count, 6u);  // the request in, five bytes out
}

TEST(EngineHost, DestroyThenConstructLeavesOneApplicationTheNewOnes)
{
  auto engine = std::make_unique<NativeEngine>();
  ASSERT_NE(current_application, nullptr);
  EXPECT_EQ(current_application->sim->controller, engine->cpu);
  engine.reset();
  EXPECT_EQ(current_application, nullptr);
  engine = std::make_unique<NativeEngine>();
  ASSERT_NE(current_application, nullptr);
  EXPECT_EQ(current_application->sim->controller, engine->cpu);
  EXPECT_EQ(current_application->get_name(), std::string("Corvala"));
}

// Two engines in turn running the same image with the same inputs: the
// same events at the same cycles, down to the digest.
TEST(EngineHost, EnginesInTurnRunAlike)
{
  const auto image = image_of(responder_source({1, 2, 3, 4, 10}));
  struct Run {
    std::uint64_t digest, count, cycles;
    std::uint32_t pc;
  };
  std::vector<Run> runs;
  for (int i = 0; i < 2; i++) {
    NativeEngine engine;
    load(engine, image);
    for (int request : {1, 2, 254}) engine.serial_exchange(std::uint32_t(request));
    runs.push_back({engine.event_digest, engine.event_count, engine.hw->bus_cycles, std::uint32_t(engine.cpu->PC)});
  }
  EXPECT_EQ(runs[0].digest, runs[1].digest);
  EXPECT_EQ(runs[0].count, runs[1].count);
  EXPECT_EQ(runs[0].cycles, runs[1].cycles);
  EXPECT_EQ(runs[0].pc, runs[1].pc);
  EXPECT_GE(runs[0].count, 18u);
}

}  // namespace
