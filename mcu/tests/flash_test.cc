// The flash command module: word program and sector erase with their busy
// times, the access errors of a sequence out of order, protection by FPROT,
// the block selection and the fault of a read from a busy block.
#include <gtest/gtest.h>

#include <vector>

#include "framework/brk.h"
#include "mcu/tests/periph_fixture.h"

namespace {

constexpr uint8_t cbeif = 0x80, ccif = 0x40, pviol = 0x20, accerr = 0x10;
constexpr uint8_t idle_status = cbeif | ccif;

class FlashTest : public PeriphTest
{
protected:
  // Both blocks unprotected in the image, flash commands on.
  void SetUp() override
  {
    PeriphTest::SetUp();
    put(0xFF0C, { 0xFF, 0xFF });
    uc->reset();
    hw->cfg_put(xt_cell::flash_commands, 1);
  }
  void clock_divider() { write_inside(xt_reg::FCLKDIV, 0x49); }
  void word(t_addr address, uint16_t value)
  {
    write_inside(address, uint8_t(value >> 8));
    write_inside(address + 1, uint8_t(value));
  }
  void command(t_addr address, uint16_t value, uint8_t cmd)
  {
    word(address, value);
    write_inside(xt_reg::FCMD, cmd);
    write_inside(xt_reg::FSTAT, cbeif);
  }
  uint8_t status() { return stored(xt_reg::FSTAT); }
};

// Programming can only clear bits; the image changes after 40 cycles.
TEST_F(FlashTest, WordProgramAfterFortyCycles)
{
  put(0x8000, { 0xF3, 0x5C });
  clock_divider();
  command(0x8000, 0x1234, 0x20);
  EXPECT_EQ(status(), 0x00);                    // CBEIF and CCIF clear while busy
  EXPECT_EQ(stored(xt_reg::FCMD), 0x20);
  advance(39);
  EXPECT_EQ(stored(0x8000), 0xF3);
  EXPECT_EQ(stored(0x8001), 0x5C);
  advance(1);
  EXPECT_EQ(stored(0x8000), 0x12);              // 0x12 AND 0xF3
  EXPECT_EQ(stored(0x8001), 0x14);              // 0x34 AND 0x5C
  EXPECT_EQ(status(), idle_status);
  EXPECT_EQ(stored(xt_reg::FCMD), 0x00);
  EXPECT_EQ(hw->flash[0].programs, 1u);
  EXPECT_FALSE(hw->model_fault);
  EXPECT_TRUE(events.empty());
}

TEST_F(FlashTest, SectorEraseFillsTheSectorAfter1024Cycles)
{
  for (t_addr a = 0xBFF0; a < 0xC210; a++)
    rom->set(a, 0x00);
  clock_divider();
  command(0xC0A4, 0x0000, 0x40);
  advance(1023);
  EXPECT_EQ(stored(0xC000), 0x00);
  EXPECT_TRUE(events.empty());
  advance(1);
  for (t_addr a = 0xC000; a < 0xC200; a++)
    ASSERT_EQ(stored(a), 0xFF) << std::hex << a;
  EXPECT_EQ(stored(0xBFFF), 0x00);
  EXPECT_EQ(stored(0xC200), 0x00);
  EXPECT_EQ(events, (std::vector<event>{ { "flash_erase", 0, 0xC000, hw->bus_cycles } }));
  EXPECT_EQ(hw->flash[0].erases, 1u);

  // Block 1, selected by FCNFG.
  write_inside(xt_reg::FCNFG, 0x01);
  command(0x4212, 0x0000, 0x40);
  advance(1024);
  EXPECT_EQ(events.back(), (event{ "flash_erase", 1, 0x4200, hw->bus_cycles }));
  EXPECT_EQ(stored(0x43FF), 0xFF);
  EXPECT_EQ(hw->flash[1].erases, 1u);
}

// Every step out of order sets ACCERR and abandons the sequence; nothing is
// written and the model does not stop.
TEST_F(FlashTest, AccessErrors)
{
  struct error_case
  {
    const char *what;
    std::vector<std::pair<uint32_t, uint8_t>> writes;  // address or register, value, inside instructions
  };
  const std::vector<error_case> cases = {
    { "no FCLKDIV", { { 0x8000, 0x12 } } },
    { "odd first byte", { { 0x100, 0x49 }, { 0x8001, 0x34 } } },
    { "other block than BKSEL", { { 0x100, 0x49 }, { 0x4000, 0x12 } } },
    { "second byte not the next address", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8003, 0x34 } } },
    { "third byte", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8001, 0x34 }, { 0x8002, 0x56 } } },
    { "FCMD without a word", { { 0x100, 0x49 }, { 0x106, 0x20 } } },
    { "FCMD after the high byte only", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x106, 0x20 } } },
    { "FCMD with another command", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8001, 0x34 }, { 0x106, 0x41 } } },
    { "launch without a command", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8001, 0x34 }, { 0x105, 0x80 } } },
    { "FSTAT written 0", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8001, 0x34 }, { 0x106, 0x20 }, { 0x105, 0x00 } } },
    { "byte after the command", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x8001, 0x34 }, { 0x106, 0x20 }, { 0x8002, 0 } } },
    { "FCNFG during the sequence", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x103, 0x00 } } },
    { "FPROT during the sequence", { { 0x100, 0x49 }, { 0x8000, 0x12 }, { 0x104, 0xFF } } },
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    hw->cfg_put(xt_cell::flash_commands, 1);
    put(0x8000, { 0xFF, 0xFF, 0xFF });
    const output o = capture([&] {
      for (const auto &[address, value] : c.writes)
        write_inside(address, value);
    });
    EXPECT_EQ(status(), idle_status | accerr);
    EXPECT_EQ(hw->flash[0].sequence, 0);
    // The launch is refused while ACCERR stands.
    write_inside(xt_reg::FSTAT, cbeif);
    advance(2000);
    EXPECT_EQ(stored(0x8000), 0xFF);
    EXPECT_EQ(hw->flash[0].programs, 0u);
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(hw->model_fault);
  }
}

// ACCERR and PVIOL clear by writing 1, which also resets the sequence; a
// flag in the other block refuses a launch.
TEST_F(FlashTest, ErrorFlagsClearByWritingOne)
{
  clock_divider();
  write_inside(0x8001, 0x00);
  EXPECT_EQ(status(), idle_status | accerr);
  write_inside(xt_reg::FSTAT, accerr);
  EXPECT_EQ(status(), idle_status);

  hw->flash[1].fstat |= pviol;
  command(0x8000, 0x0000, 0x20);
  EXPECT_EQ(status(), idle_status | accerr);
  advance(100);
  EXPECT_EQ(hw->flash[0].programs, 0u);

  write_inside(xt_reg::FSTAT, accerr);
  word(0x8000, 0x0000);
  write_inside(xt_reg::FSTAT, pviol);           // resets the latched word
  EXPECT_EQ(hw->flash[0].sequence, 0);
  write_inside(xt_reg::FCMD, 0x20);
  EXPECT_EQ(status(), idle_status | accerr);
}

// Writable: FPOPEN, and outside the high region (2048 << FPHS bytes at the
// block's top) unless FPHDIS, and outside the low region (512 << FPLS bytes
// at its bottom) unless FPLDIS.
TEST_F(FlashTest, ProtectionByFprot)
{
  struct protection_case
  {
    uint8_t fprot;
    uint16_t address;
    bool writable;
  };
  const std::vector<protection_case> cases = {
    { 0x7F, 0x8000, false },  // FPOPEN clear: all protected
    { 0x7F, 0xC000, false },
    { 0xC8, 0xF000, false },  // 4 KB high region
    { 0xC8, 0xEFFE, true },
    { 0xC8, 0x81FE, false },  // 512-byte low region
    { 0xC8, 0x8200, true },
    { 0xC7, 0xF800, false },  // 2 KB high region
    { 0xC7, 0xF7FE, true },
    { 0xF8, 0x8000, false },  // 512 << 0 low, high disabled
    { 0xFB, 0x8FFE, false },  // 4 KB low region
    { 0xFB, 0x9000, true },
    { 0xFF, 0xFFFE, true },
  };
  for (const protection_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "FPROT " << int(c.fprot) << " address " << c.address);
    put(0xFF0D, { c.fprot });
    uc->reset();
    hw->cfg_put(xt_cell::flash_commands, 1);
    clock_divider();
    write_inside(c.address, 0x00);
    EXPECT_EQ(status(), c.writable ? idle_status : idle_status | pviol);
    EXPECT_EQ(hw->flash[0].sequence, c.writable ? 1 : 0);
  }
  // A protected word never reaches the image.
  put(0xFF0D, { 0x7F });
  put(0x8000, { 0xFF, 0xFF });
  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  clock_divider();
  command(0x8000, 0x0000, 0x20);
  advance(100);
  EXPECT_EQ(stored(0x8000), 0xFF);
  EXPECT_NE(status() & pviol, 0);
}

// Protection only grows: the enables can be cleared, not set, and a
// region's size changes only while the region is disabled.
TEST_F(FlashTest, FprotOnlyGrows)
{
  struct fprot_case
  {
    uint8_t image, written, result;
  };
  const std::vector<fprot_case> cases = {
    { 0xFF, 0xC8, 0xC8 }, { 0xC8, 0xFF, 0xC8 }, { 0x7F, 0xFF, 0x7F },
    { 0xFF, 0x00, 0x40 },  // bit 6 kept from the image
    { 0xFF, 0xBF, 0xFF },
    { 0xDB, 0xC0, 0xDB },  // both regions enabled: their sizes kept
    { 0xE0, 0xFB, 0xF8 },  // high region disabled: its size changes; FPLDIS stays clear
  };
  for (const fprot_case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.image) << " written " << int(c.written));
    put(0xFF0D, { c.image });
    uc->reset();
    EXPECT_EQ(stored(xt_reg::FPROT), c.image);
    write_inside(xt_reg::FPROT, c.written);
    EXPECT_EQ(stored(xt_reg::FPROT), c.result);
    EXPECT_EQ(hw->flash[0].fprot, c.result);
  }
}

TEST_F(FlashTest, FcnfgSelectsTheVisibleBlock)
{
  put(0xFF0C, { 0x9B, 0xFF });
  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  clock_divider();
  write_inside(0x8001, 0);                      // ACCERR in block 0
  write_inside(xt_reg::FCNFG, 0x01);
  EXPECT_EQ(stored(xt_reg::FCNFG), 0x01);
  EXPECT_EQ(stored(xt_reg::FPROT), 0x9B);
  EXPECT_EQ(stored(xt_reg::FSTAT), idle_status);
  write_inside(xt_reg::FCNFG, 0x00);
  EXPECT_EQ(stored(xt_reg::FPROT), 0xFF);
  EXPECT_EQ(stored(xt_reg::FSTAT), idle_status | accerr);

  // FCLKDIV loads once.
  write_inside(xt_reg::FCLKDIV, 0x12);
  EXPECT_EQ(stored(xt_reg::FCLKDIV), 0xC9);

  uc->instPC = 0x1000;
  const output o = capture([&] { write_inside(xt_reg::FCNFG, 0x81); });
  EXPECT_EQ(o.err, "DA660 unmodelled flash IRQ/key-access mode at register 0103, instruction 1000\n");
  EXPECT_EQ(stored(xt_reg::FCNFG), 0x00);
}

// A read anywhere in the busy block halts; the other block reads freely.
TEST_F(FlashTest, ReadingTheBusyBlockFaults)
{
  clock_divider();
  command(0xC000, 0x0000, 0x40);
  uc->instPC = 0x1000;
  output o = capture([&] { read_inside(0x4000); });
  EXPECT_EQ(o.err, "");
  o = capture([&] { read_inside(0xFFFE); });
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register fffe, instruction 1000\n");

  // Once the erase has completed the block reads again.
  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  clock_divider();
  command(0xC000, 0x0000, 0x40);
  advance(1024);
  o = capture([&] { read_inside(0xC000); });
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(hw->model_fault);
}

// Word operands and word fetches in the flash window take both bytes in one
// look while the window is served from the image; each still acts as its two
// byte reads: a read breakpoint on either byte of an operand or of the
// instruction fires, and a busy block faults as the two reads do.
TEST_F(FlashTest, WordAccessesOfTheWindowActAsTheirTwoByteReads)
{
  put(0x4000, { 0xFC, 0x80, 0x00 });   // LDD 0x8000
  put(0x8000, { 0x12, 0x34 });
  auto run_ldd = [&] {
    uc->PC = 0x4000;
    uc->acc = { 0, 0 };
    uc->events->count = 0;
    return uc->do_instruction();
  };
  EXPECT_EQ(run_ldd(), resGO);
  EXPECT_EQ(uc->D(), 0x1234);
  EXPECT_EQ(uc->events->count, 0);
  for (t_addr at : { 0x8000u, 0x8001u, 0x4001u, 0x4002u }) {
    uc->ebrk->add_bp(uc->make_event_brk_at(brk_permanent, rom, 'r', at, 1));
    EXPECT_EQ(run_ldd(), resGO) << at;
    EXPECT_EQ(uc->D(), 0x1234) << at;
    EXPECT_EQ(uc->events->count, 1) << at;
    uc->remove_all_brk();
  }
  uc->events->count = 0;

  // LDY 0,X and STY 0,Y: the indexed word read and the word store.
  put(0x4000, { 0xED, 0x00, 0x6D, 0x40 });
  uc->PC = 0x4000;
  uc->IX = 0x8000;
  EXPECT_EQ(uc->do_instruction(), resGO);
  EXPECT_EQ(uc->IY, 0x1234);
  uc->IY = 0x0800;
  uc->ebrk->add_bp(uc->make_event_brk_at(brk_permanent, rom, 'w', 0x0801, 1));
  EXPECT_EQ(uc->do_instruction(), resGO);
  EXPECT_EQ(stored(0x0800), 0x08);
  EXPECT_EQ(stored(0x0801), 0x00);
  EXPECT_EQ(uc->events->count, 1);
  uc->remove_all_brk();
  uc->events->count = 0;

  // The busy block: what the two byte reads inside the instruction report.
  auto busy = [&] {
    uc->reset();
    put(0x4000, { 0xFC, 0x80, 0x00 });
    hw->flash[0].busy_countdown = 100;   // the block of 0x8000-0xFFFF
  };
  busy();
  uc->instPC = 0x4000;
  const output two_reads = capture([&] {
    read_inside(0x8000);
    read_inside(0x8001);
  });
  ASSERT_NE(two_reads.err, "");
  busy();
  output o = capture([&] { EXPECT_EQ(run_ldd(), resHALT); });
  EXPECT_EQ(o.err, two_reads.err);
  EXPECT_TRUE(hw->model_fault);
}

}  // namespace
