// The peripheral block's own rules: the unmodelled-access policy, what a
// register write inside an instruction stores, the port pins, the reset
// values and the status report.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/console_base.h"
#include "mcu/tests/da660_fixture.h"

namespace {

// A console that keeps what is printed on it, line ends included.
class text_console : public cl_console_base
{
public:
  text_console() : cl_console_base(nullptr) {}
  cl_f *output() override { return nullptr; }
  cl_f *input() override { return nullptr; }
  int vprintf(const char *format, va_list ap) override
  {
    char buffer[512];
    const int n = vsnprintf(buffer, sizeof buffer, format, ap);
    text += buffer;
    return n;
  }
  std::string text;
};

TEST_F(Da660Test, UnmodelledReadInsideAnInstructionReportsOnceAndFaults)
{
  rom->set(0x04, 0x5A);
  uc->instPC = 0x2345;
  output o = capture([&] { EXPECT_EQ(read_inside(0x04), 0x5A); });
  EXPECT_EQ(o.err, "DA660 unmodelled read at register 0004, instruction 2345\n");
  EXPECT_TRUE(hw->model_fault);

  // A second unmodelled access before reset prints nothing more.
  o = capture([&] {
    read_inside(0x1FF);
    write_inside(0x107, 1);
  });
  EXPECT_EQ(o.err, "");
}

TEST_F(Da660Test, UnmodelledAccessOutsideAnInstructionIsSilent)
{
  const output o = capture([&] {
    rom->set(0x04, 0x5A);
    EXPECT_EQ(rom->read(0x04), 0x5Au);
    rom->write(0x06, 0x77);
    EXPECT_EQ(rom->read(0x06), 0x77u);
  });
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(hw->model_fault);
}

TEST_F(Da660Test, UnmodelledWriteKeepsTheOldByte)
{
  rom->set(0x1C0, 0x12);
  uc->instPC = 0x1000;
  const output o = capture([&] { write_inside(0x1C0, 0x34); });
  EXPECT_EQ(o.err, "DA660 unmodelled write at register 01c0, instruction 1000\n");
  EXPECT_EQ(stored(0x1C0), 0x12);
  EXPECT_TRUE(hw->model_fault);
}

// What one write inside an instruction stores, from the reset state (plus
// the preparation of each case); a report text means the write is refused as
// unmodelled at that register.
TEST_F(Da660Test, RegisterWritesStoreWhatTheMapSays)
{
  struct write_case
  {
    const char *what;
    std::vector<std::pair<uint16_t, uint8_t>> before;  // stored first, outside an instruction
    bool interrupts_masked;                            // I bit set
    uint16_t offset;
    uint8_t value;
    uint8_t stored;
    const char *report;                                // "" for none
    std::vector<std::pair<uint16_t, uint8_t>> after;   // other registers afterwards
  };
  const std::vector<write_case> cases = {
    { "CALRAM mapping 0x11", {}, false, 0x12, 0x11, 0x11, "", {} },
    { "CALRAM mapping 0x01", {}, false, 0x12, 0x01, 0x01, "", {} },
    { "CALRAM mapping 0x10", {}, false, 0x12, 0x10, 0x00, "alternate CALRAM mapping at register 0012", {} },
    { "HPRIO while I is clear", {}, false, 0x1F, 0xEE, 0xF2, "", {} },
    { "HPRIO while I is set", {}, true, 0x1F, 0xEF, 0xEE, "", {} },
    { "no-function byte", {}, false, 0x24, 0xA5, 0xA5, "", {} },
    { "PORTK bit 7 only", {}, false, 0x32, 0xFF, 0x80, "", {} },
    { "DDRK bit 7 only", {}, false, 0x33, 0x7F, 0x00, "", {} },
    { "CRGFLG w1c, LOCK and TRACK kept", { { 0x37, 0xDE } }, false, 0x37, 0xFF, 0x0C, "", {} },
    { "CRGFLG written 0", { { 0x37, 0xDE } }, false, 0x37, 0x00, 0xDE, "", {} },
    { "RTICTL without bit 7", {}, false, 0x3B, 0xFF, 0x7F, "", {} },
    { "COPCTL first write masked", {}, false, 0x3C, 0xFF, 0xC7, "", {} },
    { "ARMCOP stores 0", {}, false, 0x3F, 0x55, 0x00, "", {} },
    { "CFORC stores 0", {}, false, 0x41, 0xFF, 0x00, "", {} },
    { "TCNT ignored", { { 0x44, 0x12 } }, false, 0x44, 0x34, 0x12, "", {} },
    { "TCNT with fast flag clear", { { 0x46, 0x10 }, { 0x4F, 0x80 } }, false, 0x45, 0x34, 0x00, "",
      { { 0x4F, 0x00 } } },
    { "TSCR1 masked", {}, false, 0x46, 0xFF, 0xF0, "", {} },
    { "TSCR2 masked", {}, false, 0x4D, 0xFF, 0x8F, "", {} },
    { "TFLG1 w1c", { { 0x4E, 0xF0 } }, false, 0x4E, 0x30, 0xC0, "", {} },
    { "TFLG2 w1c bit 7", { { 0x4F, 0x80 } }, false, 0x4F, 0x7F, 0x80, "", {} },
    { "TC2 of an input capture ignored", { { 0x54, 0x11 } }, false, 0x54, 0x22, 0x11, "", {} },
    { "TC2 of an output compare stored", { { 0x40, 0x04 } }, false, 0x54, 0x22, 0x22, "", {} },
    { "TC2 output compare, fast flag clear", { { 0x40, 0x04 }, { 0x46, 0x10 }, { 0x4E, 0x05 } }, false, 0x55,
      0x22, 0x22, "", { { 0x4E, 0x01 } } },
    { "MCCTL without ICLAT and FLMC", {}, false, 0x66, 0xFF, 0xE7, "", {} },
    { "MCFLG w1c bit 7", { { 0x67, 0x80 } }, false, 0x67, 0x80, 0x00, "", {} },
    { "ATDSTAT1 ignored", { { 0x8B, 0x0F } }, false, 0x8B, 0xFF, 0x0F, "", {} },
    { "PORTAD ignored", {}, false, 0x8F, 0xFF, 0x00, "", {} },
    { "ATDDR0 ignored", { { 0x90, 0x03 } }, false, 0x90, 0xFF, 0x03, "", {} },
    { "PWMCNT stores 0", { { 0xAC, 0x33 } }, false, 0xAC, 0x44, 0x00, "", {} },
    { "PWMPER stored", {}, false, 0xB4, 0x40, 0x40, "", {} },
    { "PWM enable 0", {}, false, 0xC4, 0x00, 0x00, "", {} },
    { "PWM enable 1", {}, false, 0xC4, 0x01, 0x00, "PWM channel enable at register 00c4", {} },
    { "SCI0BDH masked", {}, false, 0xC8, 0xFF, 0x1F, "", {} },
    { "SCI1SR1 ignored", {}, false, 0xD4, 0x00, 0xC0, "", {} },
    { "SPI0BR masked", {}, false, 0xDA, 0xFF, 0x77, "", {} },
    { "SPI0SR ignored", {}, false, 0xDB, 0x00, 0x20, "", {} },
    { "PTT stored", {}, false, 0xE0, 0x5A, 0x5A, "", {} },
    { "PTIT ignored", {}, false, 0xE1, 0x5A, 0x00, "", {} },
    { "PTIS ignored", {}, false, 0xE9, 0x5A, 0x00, "", {} },
    { "PTP stored", {}, false, 0xF0, 0x5A, 0x5A, "", {} },
    { "PTIP ignored", {}, false, 0xF1, 0x5A, 0x00, "", {} },
    { "FSEC ignored", { { 0x101, 0x44 } }, false, 0x101, 0xFF, 0x44, "", {} },
  };
  for (const write_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    for (const auto &[offset, value] : c.before)
      rom->write(offset, value);
    uc->CC = uint8_t(c.interrupts_masked ? 0xD0 : 0xC0);
    uc->instPC = 0x1000;
    const output o = capture([&] { write_inside(c.offset, c.value); });
    EXPECT_EQ(stored(c.offset), c.stored);
    const std::string report = *c.report ? std::string("DA660 unmodelled ") + c.report + ", instruction 1000\n" : "";
    EXPECT_EQ(o.err, report);
    EXPECT_EQ(hw->model_fault, *c.report != 0);
    for (const auto &[offset, value] : c.after)
      EXPECT_EQ(stored(offset), value) << std::hex << offset;
  }
}

TEST_F(Da660Test, CopctlTakesOnlyItsFirstWriteAfterReset)
{
  write_inside(xt_reg::COPCTL, 0x00);
  write_inside(xt_reg::COPCTL, 0x07);
  EXPECT_EQ(stored(xt_reg::COPCTL), 0x00);
  uc->reset();
  EXPECT_EQ(stored(xt_reg::COPCTL), 0x43);
  write_inside(xt_reg::COPCTL, 0x41);
  EXPECT_EQ(stored(xt_reg::COPCTL), 0x41);
}

TEST_F(Da660Test, ZeroRegistersReadZeroInsideAnInstruction)
{
  rom->set(xt_reg::ARMCOP, 0x55);
  rom->set(xt_reg::CFORC, 0x33);
  EXPECT_EQ(read_inside(xt_reg::ARMCOP), 0);
  EXPECT_EQ(read_inside(xt_reg::CFORC), 0);
  EXPECT_EQ(rom->read(xt_reg::ARMCOP), 0x55u);
}

TEST_F(Da660Test, FastFlagClearOnTimerReads)
{
  rom->write(xt_reg::TSCR1, 0x10);
  rom->write(xt_reg::TIOS, 0x01);       // channel 0 compares, channel 1 captures
  rom->write(xt_reg::TFLG1, 0x03);
  rom->write(xt_reg::TFLG2, 0x80);
  read_inside(xt_reg::TC0);
  EXPECT_EQ(stored(xt_reg::TFLG1), 0x03);
  read_inside(xt_reg::TC1 + 1);
  EXPECT_EQ(stored(xt_reg::TFLG1), 0x01);
  read_inside(xt_reg::TCNT);
  EXPECT_EQ(stored(xt_reg::TFLG2), 0x00);
}

TEST_F(Da660Test, WritesBetweenInstructionsAreStoredUnchanged)
{
  const output o = capture([&] {
    rom->write(xt_reg::SPI0BR, 0xFF);
    rom->write(xt_reg::HPRIO, 0xEF);
    rom->write(0x12, 0x10);
    rom->write(xt_reg::PORTK, 0x7F);
  });
  EXPECT_EQ(stored(xt_reg::SPI0BR), 0xFF);
  EXPECT_EQ(stored(xt_reg::HPRIO), 0xEF);
  EXPECT_EQ(stored(0x12), 0x10);
  EXPECT_EQ(stored(xt_reg::PORTK), 0x7F);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(hw->model_fault);
}

TEST_F(Da660Test, CpuWritesIntoFlashNeedTheFlashCommandsCell)
{
  rom->set(0x8000, 0xAB);
  uc->instPC = 0x1000;
  output o = capture([&] { write_inside(0x8000, 0x12); });
  EXPECT_EQ(o.err, "DA660 unmodelled CPU flash write at register 8000, instruction 1000\n");
  EXPECT_EQ(stored(0x8000), 0xAB);

  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  o = capture([&] { write_inside(0x1800, 0x12); });
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(stored(0x1800), 0x00);
  EXPECT_FALSE(hw->model_fault);

  // Between instructions the image is written as any memory.
  rom->write(0x9000, 0x5A);
  EXPECT_EQ(stored(0x9000), 0x5A);
}

TEST_F(Da660Test, ReadingABusyFlashBlockFaults)
{
  hw->flash[1].busy_countdown = 10;
  uc->instPC = 0x1000;
  output o = capture([&] { read_inside(0x8000); });   // block 0: idle
  EXPECT_EQ(o.err, "");
  o = capture([&] { read_inside(0x7FFF); });           // block 1: busy
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register 7fff, instruction 1000\n");
}

// Code in the flash window runs through the window's read hook: a fetch
// breakpoint there still stops the running simulation before the
// instruction, and fetching from a busy block still faults.
TEST_F(Da660Test, FetchesFromTheFlashWindowKeepBreakpointsAndTheBusyFault)
{
  for (t_addr a = 0x4000; a < 0x4010; a++)
    rom->set(a, 0xA7);   // NOP
  uc->PC = 0x4000;
  uc->fbrk->add_bp(new cl_fetch_brk(rom, uc->next_brk_number(), 0x4002, brk_permanent, 1));
  sim.start(nullptr, 0);
  sim.steps_done = 1;
  EXPECT_EQ(uc->do_instruction(), resGO);
  EXPECT_EQ(uc->do_instruction(), resGO);
  EXPECT_EQ(uc->do_instruction(), resBREAKPOINT);
  EXPECT_EQ(uc->PC, 0x4002u);
  sim.stop(0);
  EXPECT_EQ(uc->do_instruction(), resGO);   // not running: no break
  EXPECT_EQ(uc->PC, 0x4003u);

  hw->flash[1].busy_countdown = 100;       // the block of 0x4000-0x7FFF
  output o = capture([&] { EXPECT_EQ(uc->do_instruction(), resHALT); });
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register 4003, instruction 4003\n");
  EXPECT_TRUE(hw->model_fault);
}

// The banked-call test before each instruction reads the byte at PC by the
// code stream's page copy: a CALL stored into the page the previous
// instructions ran from (a store changes no cell) is refused, as is one in
// a page the copy does not hold.
TEST_F(Da660Test, ABankedCallStoredIntoTheRunningPageIsRefused)
{
  const struct
  {
    t_addr call;
    const char *line;
  } cases[] = { { 0x4003, "DA660 unsupported banked CALL/RTC at 4003\n" },
                { 0x4100, "DA660 unsupported banked CALL/RTC at 4100\n" } };
  for (const auto &c : cases) {
    uc->reset();
    for (t_addr a = 0x4000; a <= 0x4100; a++)
      rom->set(a, 0xA7);   // NOP
    uc->PC = c.call - 3;
    output o = capture([&] {
      EXPECT_EQ(uc->do_instruction(), resGO);
      EXPECT_EQ(uc->do_instruction(), resGO);
      rom->set(c.call, 0x4A);
      EXPECT_EQ(uc->do_instruction(), resGO);
      EXPECT_EQ(uc->do_instruction(), resHALT);
    });
    EXPECT_EQ(o.err, c.line);
    EXPECT_EQ(uc->PC, c.call);
    EXPECT_TRUE(hw->model_fault);
  }
}

// Of the 256 opcode bytes exactly CALL (0x4A, 0x4B) and RTC (0x0A) are
// refused, before anything of them runs: PC stays, the one line, the fault.
// Every other byte starts its instruction.
TEST_F(Da660Test, OnlyTheBankedCallAndReturnOpcodesAreRefused)
{
  for (unsigned opcode = 0; opcode < 256; opcode++) {
    SCOPED_TRACE(opcode);
    uc->reset();
    put(0x1000, { uint8_t(opcode), 0x20, 0x00, 0x20, 0x00, 0x20 });
    uc->PC = 0x1000;
    const bool banked = opcode == 0x4A || opcode == 0x4B || opcode == 0x0A;
    output o = capture([&] { uc->do_instruction(); });
    const bool refused = o.err.find("banked CALL/RTC") != std::string::npos;
    EXPECT_EQ(refused, banked);
    if (banked) {
      EXPECT_EQ(o.err, "DA660 unsupported banked CALL/RTC at 1000\n");
      EXPECT_EQ(uc->PC, 0x1000u);
      EXPECT_TRUE(hw->model_fault);
    }
  }
}

// Reads of the window served from the image while their block is quiet
// still see what changes after them: a read breakpoint set on a window
// cell, its block becoming busy, and the refusal of a CPU write.
TEST_F(Da660Test, QuietFlashWindowReadsKeepBreakpointsTheBusyFaultAndTheWriteRefusal)
{
  rom->set(0x8000, 0x3C);
  rom->set(0x8001, 0x3D);
  uc->instPC = 0x1000;
  output o = capture([&] {
    EXPECT_EQ(read_inside(0x8000), 0x3C);
    EXPECT_EQ(read_inside(0x8001), 0x3D);
  });
  EXPECT_EQ(o.err, "");

  cl_ev_brk *b = uc->make_event_brk_at(brk_permanent, rom, 'r', 0x8000, 1);
  uc->ebrk->add_bp(b);
  EXPECT_EQ(read_inside(0x8000), 0x3C);
  EXPECT_EQ(uc->events->count, 1);
  EXPECT_EQ(read_inside(0x8001), 0x3D);
  EXPECT_EQ(uc->events->count, 1);
  uc->events->count = 0;

  hw->flash[0].busy_countdown = 5;   // the block of 0x8000-0xFFFF
  o = capture([&] { EXPECT_EQ(read_inside(0x8001), 0x3D); });
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register 8001, instruction 1000\n");
  EXPECT_TRUE(hw->model_fault);

  uc->reset();
  uc->instPC = 0x1000;
  o = capture([&] {
    EXPECT_EQ(read_inside(0x8001), 0x3D);
    write_inside(0x8001, 0x12);
  });
  EXPECT_EQ(o.err, "DA660 unmodelled CPU flash write at register 8001, instruction 1000\n");
  EXPECT_EQ(stored(0x8001), 0x3D);
}

// A program reading the window by an index: the read breakpoint set while
// the block is quiet, after the loop has read the same byte, stops the run
// after the instruction.
TEST_F(Da660Test, IndexedReadsOfTheFlashWindowStopAtAReadBreakpoint)
{
  put(0x4000, { 0xCE, 0x90, 0x00,     // LDX #$9000
                0xA6, 0x00,           // LDAA 0,X
                0x20, 0xF9 });        // BRA to 0x4000
  rom->set(0x9000, 0x5E);
  uc->PC = 0x4000;
  sim.start(nullptr, 0);
  sim.steps_done = 1;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(uc->do_instruction(), resGO);
  EXPECT_EQ(uc->acc.A, 0x5E);
  EXPECT_EQ(uc->PC, 0x4000u);

  uc->ebrk->add_bp(uc->make_event_brk_at(brk_permanent, rom, 'r', 0x9000, 1));
  EXPECT_EQ(uc->do_instruction(), resGO);
  uc->acc.A = 0;
  uc->do_instruction();
  EXPECT_EQ(uc->acc.A, 0x5E);
  EXPECT_EQ(uc->PC, 0x4005u);
  EXPECT_FALSE(sim.running());
  sim.stop(0);
}

// Pins by port: data where the direction bit is 1, the fixture byte where
// it is 0, and the module-driven pins.
TEST_F(Da660Test, PortPinsMixLatchDirectionAndFixture)
{
  struct port_case
  {
    const char *what;
    std::vector<std::pair<uint16_t, uint8_t>> registers;
    std::vector<std::pair<unsigned, uint32_t>> cells;
    uint16_t offset;
    uint8_t pins;
  };
  const std::vector<port_case> cases = {
    { "PORTA", { { 0x00, 0xA5 }, { 0x02, 0xF0 } }, { { 9, 0x3C } }, 0x00, 0xAC },
    { "PORTB", { { 0x01, 0xFF }, { 0x03, 0x01 } }, { { 10, 0x00 } }, 0x01, 0x01 },
    { "PORTE bits 0-1 always inputs", { { 0x08, 0xFF }, { 0x09, 0xFF } }, { { 11, 0x00 } }, 0x08, 0xFC },
    { "PORTE fixture", { { 0x08, 0x00 }, { 0x09, 0x00 } }, { { 11, 0x03 } }, 0x08, 0x03 },
    { "PORTK bit 7 from the latch", { { 0x32, 0x80 }, { 0x33, 0x80 } }, { { 15, 0x00 } }, 0x32, 0x80 },
    { "PORTK bit 7 from the fixture", { { 0x32, 0x00 }, { 0x33, 0x00 } }, { { 15, 0xFF } }, 0x32, 0x80 },
    { "PTT fixture", {}, { { 12, 0x22 } }, 0xE0, 0x22 },
    { "PTIT the same pins", { { 0xE0, 0x0F }, { 0xE2, 0x0F } }, { { 12, 0xF0 } }, 0xE1, 0xFF },
    { "PTT channel 3 timer output", { { 0x40, 0x08 }, { 0x49, 0x40 } }, { { 12, 0x08 } }, 0xE0, 0x00 },
    { "PTT OC7M channel", { { 0x40, 0x02 }, { 0x42, 0x02 } }, { { 12, 0x02 } }, 0xE0, 0x00 },
    { "PTT compare without action", { { 0x40, 0x08 } }, { { 12, 0x08 } }, 0xE0, 0x08 },
    { "PTS fixture", { { 0xE8, 0x01 }, { 0xEA, 0x01 } }, { { 13, 0x10 } }, 0xE8, 0x11 },
    { "PTIS the same pins", {}, { { 13, 0x10 } }, 0xE9, 0x10 },
    { "PTP", { { 0xF0, 0x08 }, { 0xF2, 0x0F } }, { { 14, 0xF1 } }, 0xF0, 0xF8 },
    { "PTIP", {}, { { 14, 0x81 } }, 0xF1, 0x81 },
    { "PORTAD", { { 0x8D, 0x0F } }, { { 16, 0x3C } }, 0x8F, 0x0C },
  };
  for (const port_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    for (const auto &[offset, value] : c.registers)
      rom->write(offset, value);
    for (const auto &[index, value] : c.cells)
      hw->cfg_put(index, value);
    EXPECT_EQ(read_inside(c.offset), c.pins);
    EXPECT_FALSE(hw->model_fault);
  }
}

TEST_F(Da660Test, PortTShowsTheTimerOutputLevel)
{
  rom->write(xt_reg::TIOS, 0x08);
  rom->write(xt_reg::TCTL2, 0xC0);
  hw->timer.output_levels = 0x08;
  EXPECT_EQ(hw->port_value(xt_reg::PTT), 0x08);
  hw->timer.output_levels = 0x00;
  hw->cfg_put(xt_cell::input_pt, 0xFF);
  EXPECT_EQ(hw->port_value(xt_reg::PTT), 0xF7);
}

TEST_F(Da660Test, StorageDataOutputOnPs4WhileSelected)
{
  hw->cfg_put(xt_cell::input_ps, 0x00);
  hw->storage.selected = 1;
  EXPECT_EQ(hw->port_value(xt_reg::PTS), 0x00);   // not on the bus: fixture
  hw->cfg_put(xt_cell::spi_mode, 2);
  EXPECT_EQ(hw->port_value(xt_reg::PTS), 0x10);   // ready
  hw->storage.busy_countdown = 5;
  hw->cfg_put(xt_cell::input_ps, 0x10);
  EXPECT_EQ(hw->port_value(xt_reg::PTS), 0x00);   // busy
  hw->storage.selected = 0;
  EXPECT_EQ(hw->port_value(xt_reg::PTS), 0x10);   // deselected: fixture
}

// The reset values, transcribed: every modelled register byte not listed
// resets to 0.
const std::map<uint16_t, uint8_t> reset_values = {
  { 0x37, 0x40 },  // CRGFLG
  { 0x3A, 0xF1 },  // PLLCTL
  { 0x3C, 0x43 },  // COPCTL
  { 0x1F, 0xF2 },  // HPRIO
  { 0x76, 0xFF }, { 0x77, 0xFF },  // MCCNT
  { 0x83, 0x20 },  // ATDCTL3
  { 0x84, 0x05 },  // ATDCTL4
  { 0xB4, 0xFF }, { 0xB5, 0xFF }, { 0xB6, 0xFF }, { 0xB7, 0xFF },  // PWMPER0-7
  { 0xB8, 0xFF }, { 0xB9, 0xFF }, { 0xBA, 0xFF }, { 0xBB, 0xFF },
  { 0xBC, 0xFF }, { 0xBD, 0xFF }, { 0xBE, 0xFF }, { 0xBF, 0xFF },  // PWMDTY0-7
  { 0xC0, 0xFF }, { 0xC1, 0xFF }, { 0xC2, 0xFF }, { 0xC3, 0xFF },
  { 0xCC, 0xC0 },  // SCI0SR1
  { 0xD4, 0xC0 },  // SCI1SR1
  { 0xDB, 0x20 },  // SPI0SR
  // From the image: FSEC from 0xFF0F, FPROT of block 0 from 0xFF0D; FSTAT
  // of block 0 idle.
  { 0x101, 0x5E },
  { 0x104, 0xBF },
  { 0x105, 0xC0 },
};

TEST_F(Da660Test, ResetRestoresEveryRegisterAndFixtureCell)
{
  put(0xFF0C, { 0x9F, 0xBF, 0x00, 0x5E });
  for (unsigned offset = 0; offset < xt_register_window; offset++)
    rom->write(offset, uint8_t(0xA5 ^ offset));
  for (unsigned i = 0; i < 42; i++)
    hw->cfg_set(i, 77 + i);
  hw->reference_stepping = true;
  int sunk = 0;
  hw->event_sink = [&sunk](const char *, unsigned, unsigned, unsigned long long, unsigned) { sunk++; };
  hw->model_fault = true;
  hw->bus_cycles = 1234;
  hw->sci[1].rx_queue.push(7);
  hw->clock.cop_written = 1;
  hw->modulus.counter = 5;

  uc->reset();

  for (unsigned offset = 0; offset < xt_register_window; offset++) {
    const auto it = reset_values.find(uint16_t(offset));
    EXPECT_EQ(stored(offset), it == reset_values.end() ? 0 : it->second) << std::hex << "offset 0x" << offset;
  }
  const std::map<unsigned, uint32_t> cell_defaults = {
    { 0, 77 }, { 17, 255 }, { 19, 51200 }, { 20, 25600 }, { 21, 11 }, { 22, 2 }, { 23, 132 }, { 28, 104 }, { 29, 64 },
  };
  for (unsigned i = 0; i < 42; i++) {
    const auto it = cell_defaults.find(i);
    const uint32_t expected = it != cell_defaults.end() ? it->second : (i >= 1 && i <= 8 ? 512 : 0);
    EXPECT_EQ(hw->cfg_get(i), expected) << "cell " << i;
  }
  EXPECT_FALSE(hw->model_fault);
  EXPECT_EQ(hw->bus_cycles, 0u);
  EXPECT_TRUE(hw->reference_stepping);
  ASSERT_TRUE(hw->event_sink);
  EXPECT_TRUE(hw->sci[1].rx_queue.empty());
  EXPECT_EQ(hw->clock.cop_written, 0);
  EXPECT_EQ(hw->modulus.counter, 0xFFFF);
  EXPECT_EQ(hw->modulus.load, 0xFFFF);
  EXPECT_EQ(hw->modulus.prescaler, 1u);
  EXPECT_EQ(hw->flash[1].fprot, 0x9F);
  EXPECT_EQ(hw->flash[1].fstat, 0xC0);
  EXPECT_EQ(hw->atd.sequence_length, 8u);
}

TEST_F(Da660Test, StatusReportAfterReset)
{
  put(0xFF0C, { 0xFF, 0xFF, 0xFF, 0xFF });
  uc->reset();
  text_console con;
  hw->print_info(&con);
  EXPECT_EQ(con.text,
               "DA660 partial peripherals; not a full engine model\n"
               "PLL_LOCK=0 MCCNT=65535 MC_LOAD=65535 MCZF=0 FAULT=0\n"
               "ADC_BUSY=0 ADC_SLOT=0 ADC_CONVERSIONS=0 ADC_SEQUENCES=0 SCF=0 CCF=00 IRQ_COUNT=0 IRQ_VECTOR=0000\n"
               "TCNT=0 TIMER_OUT=00 CAPTURES=0 COMPARES=0 RTI_EVENTS=0 COP_SERVICES=0 SPI_BYTES=0 SPI_DROPPED=0\n"
               "FLASH0_PROGRAMS=0 FLASH0_ERASES=0 FLASH0_STATUS=c0\n"
               "FLASH1_PROGRAMS=0 FLASH1_ERASES=0 FLASH1_STATUS=c0\n"
               "SCI0_TX=0 SCI0_RX=0 SCI0_DROPPED=0 SCI0_DIVISOR=0\n"
               "SCI1_TX=0 SCI1_RX=0 SCI1_DROPPED=0 SCI1_DIVISOR=0\n"
               "EEPROM_READS=0 EEPROM_WRITES=0 EEPROM_BUSY=0\n"
               "BUS_CYCLES=0 PULSES=0 PULSE_RUNNING=0\n"
               "VSS_PULSES=0 VSS_INTERVAL=0\n");
  rom->write(xt_reg::SCI1BDH, 0x01);
  rom->write(xt_reg::SCI1BDL, 0x04);
  hw->model_fault = true;
  text_console con2;
  hw->print_info(&con2);
  const std::string &text = con2.text;
  EXPECT_NE(text.find("SCI1_DIVISOR=260\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FAULT=1\n"), std::string::npos) << text;
}

}  // namespace
