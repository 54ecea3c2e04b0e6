// The image into the MCU and back: reset_machine and verify_flash.
#include <gtest/gtest.h>

#include "engine/tests/engine_fixture.h"
#include "framework/memory.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace engine_test;

TEST(EngineMachine, ResetLoadsTheImageAndClearsTheEventRecordButNotTheLog)
{
  NativeEngine engine;
  auto image = image_of(responder_source({1, 1, 1, 1, 4}));
  image[0x0100] = 0x77;  // the register block is never written
  image[0x0200] = 0x5A;
  image[0x0FFF] = 0xA5;
  load(engine, image);
  EXPECT_EQ(engine.cpu->PC, 0xF800u);
  EXPECT_EQ(engine.cpu->rom()->get(0x0200), 0x5Au);
  EXPECT_EQ(engine.cpu->rom()->get(0x0FFF), 0xA5u);
  EXPECT_NE(engine.cpu->rom()->get(0x0100), 0x77u);

  engine.serial_exchange(1);
  engine_event_sink(engine, "output", 3, 1, 0, 0);
  engine.adc[4] = 614;
  engine.crank_pitch = 2500;
  engine.reference_stepping = true;
  ASSERT_GT(engine.event_count, 0u);
  const auto reply_cycle = engine.reply_cycle;
  engine.reset_machine();
  EXPECT_EQ(engine.cpu->PC, 0xF800u);
  EXPECT_EQ(engine.event_count, 0u);
  EXPECT_EQ(engine.event_digest, 0xCBF29CE484222325u);
  EXPECT_TRUE(engine.trace.empty());
  EXPECT_EQ(engine.output_transitions[3], 0u);
  EXPECT_TRUE(engine.hw->reference_stepping);
  EXPECT_EQ(engine.serial_log.size(), 1u);
  EXPECT_EQ(engine.reply_cycle, reply_cycle);
  EXPECT_EQ(engine.adc[4], 614u);
  EXPECT_EQ(engine.crank_pitch, 2500u);
}

TEST(EngineMachine, FlashVerifiedFrom0x1800)
{
  NativeEngine engine;
  load(engine, image_of(silent_source));
  EXPECT_NO_THROW(engine.verify_flash());
  engine.cpu->rom()->set(0x17FF, 0x42);
  EXPECT_NO_THROW(engine.verify_flash());
  engine.cpu->rom()->set(0x1800, 0x42);
  EXPECT_EQ(error_of([&] { engine.verify_flash(); }), "Flash differs from registered BIN");
  engine.reset_machine();
  engine.cpu->rom()->set(0xFFFF, 0x01);
  EXPECT_EQ(error_of([&] { engine.verify_flash(); }), "Flash differs from registered BIN");
}

// Code in RAM programs one flash word through the flash command module.
TEST(EngineMachine, WordProgrammedByTheFirmwareIsFound)
{
  NativeEngine engine;
  load(engine, image_of(R"(
        movb    #0, 0x003C      ; COPCTL: watchdog off
        movb    #0x49, 0x0100   ; FCLKDIV
        movb    #0x30, 0x0105   ; clear PVIOL and ACCERR
        ldd     #0x1234
        std     0x8000
        movb    #0x20, 0x0106   ; word program
        movb    #0x80, 0x0105   ; launch
prog:   brclr   0x0105, #0x40, prog
done:   bra     done
        .org    0x8000-ORIGIN
        .byte   0xFF, 0xFF
        .org    0xFF0C-ORIGIN
        .byte   0xFF, 0xFF, 0xFF, 0xFE
)", 0x0900));
  engine.put_fixture(xt_cell::flash_commands, 1);
  EXPECT_NO_THROW(engine.verify_flash());
  engine.run_instructions(2000);
  EXPECT_EQ(engine.cpu->rom()->get(0x8000), 0x12u);
  EXPECT_EQ(error_of([&] { engine.verify_flash(); }), "Flash differs from registered BIN");
}

}  // namespace
