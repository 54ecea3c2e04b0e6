// The handlers take their operands inline; the accesses still pass the
// cells: a read or write event breakpoint on the operand's memory cell fires
// in every addressing mode, one on a register cell fires when an instruction
// writes that register (an auto increment of the index included), and the
// access counters stay those of the addressing mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cpu/tests/core_fixture.h"
#include "framework/brk.h"

namespace {

class Hc12OperandEventsTest : public Hc12CoreTest
{
protected:
  void SetUp() override
  {
    Hc12CoreTest::SetUp();
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    uc.SP = 0x0F00;
  }
  void TearDown() override { uc.remove_all_brk(); }

  // An event breakpoint on a memory address.
  void break_on(char op, t_addr addr) { uc.ebrk->add_bp(uc.make_event_brk_at(brk_permanent, uc.rom(), op, addr, 1)); }

  // One step; the events it queued.
  int events_of(const std::vector<uint8_t> &bytes)
  {
    while (uc.events->count)
      uc.events->remove_at(0);
    t_addr at = 0x2000;
    for (uint8_t b : bytes)
      uc.rom()->set(at++, b);
    uc.PC = 0x2000;
    EXPECT_EQ(uc.do_instruction(), resGO);
    return uc.events->count;
  }
};

TEST_F(Hc12OperandEventsTest, MemoryEventsFireInEveryAddressingMode)
{
  struct
  {
    const char *what;
    char op;
    t_addr at;
    std::vector<uint8_t> bytes;
    uint32_t reads, writes;
  } cases[] = {
    { "LDAA direct", 'r', 0x0040, { 0x96, 0x40 }, 1, 0 },
    { "LDAA extended", 'r', 0x2345, { 0xB6, 0x23, 0x45 }, 1, 0 },
    { "LDAA 2,X", 'r', 0x0802, { 0xA6, 0x02 }, 0, 0 },
    { "LDAA -1,Y", 'r', 0x08FF, { 0xA6, 0x5F }, 0, 0 },
    { "LDAA 0x120,X", 'r', 0x0920, { 0xA6, 0xE2, 0x01, 0x20 }, 0, 0 },
    { "LDAA B,X", 'r', 0x0800, { 0xA6, 0xE5 }, 0, 0 },
    { "LDD extended, low byte", 'r', 0x2346, { 0xFC, 0x23, 0x45 }, 2, 0 },
    { "LDD direct, low byte", 'r', 0x0041, { 0xDC, 0x40 }, 2, 0 },
    { "LDY 4,X, low byte", 'r', 0x0805, { 0xED, 0x04 }, 0, 0 },
    { "STAA extended", 'w', 0x2345, { 0x7A, 0x23, 0x45 }, 1, 1 },
    { "STAA direct", 'w', 0x0040, { 0x5A, 0x40 }, 1, 1 },
    { "STD 0,X, high byte", 'w', 0x0800, { 0x6C, 0x00 }, 0, 2 },
    { "STY 4,X, low byte", 'w', 0x0805, { 0x6D, 0x04 }, 0, 2 },
    { "INC 2,X reads", 'r', 0x0802, { 0x62, 0x02 }, 0, 1 },
    { "INC 2,X writes", 'w', 0x0802, { 0x62, 0x02 }, 0, 1 },
    { "CLR extended", 'w', 0x2345, { 0x79, 0x23, 0x45 }, 1, 1 },
    { "BSET direct", 'w', 0x0040, { 0x4C, 0x40, 0x01 }, 1, 1 },
    { "BRSET 3,X reads", 'r', 0x0803, { 0x0E, 0x03, 0x00, 0x00 }, 0, 0 },
    { "JMP [0x10,X] pointer", 'r', 0x0810, { 0x05, 0xE3, 0x00, 0x10 }, 0, 0 },
  };
  uc.acc = { 0x00, 0x00 };   // B = 0, A = 0
  for (const auto &c : cases) {
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    break_on(c.op, c.at);
    uc.reads = uc.writes = 0;
    EXPECT_EQ(events_of(c.bytes), 1)
      << c.what;
    EXPECT_EQ(uc.reads, c.reads) << c.what;
    EXPECT_EQ(uc.writes, c.writes) << c.what;
    uc.remove_all_brk();
  }
}

// An operand on an address without a breakpoint queues nothing.
TEST_F(Hc12OperandEventsTest, AnotherAddressQueuesNothing)
{
  break_on('r', 0x0803);
  EXPECT_EQ(events_of({ 0xA6, 0x02 }), 0);   // LDAA 2,X
  EXPECT_EQ(events_of({ 0xA6, 0x03 }), 1);   // LDAA 3,X
}

TEST_F(Hc12OperandEventsTest, RegisterWriteEventsFireOnTheInlinePaths)
{
  struct
  {
    const char *what;
    cl_memory_cell *cell;
    std::vector<uint8_t> bytes;
    int events;
  } cases[] = {
    { "LDAA #", &uc.cell_A, { 0x86, 0x12 }, 1 },
    { "ANDA #", &uc.cell_A, { 0x84, 0x0F }, 1 },
    { "CMPA #: no write", &uc.cell_A, { 0x81, 0x40 }, 0 },
    { "LDD extended", &uc.cell_D, { 0xFC, 0x23, 0x45 }, 1 },
    { "LDY 4,X", &uc.cell_IY, { 0xED, 0x04 }, 1 },
    { "LDAA 1,Y+ increments Y", &uc.cell_IY, { 0xA6, 0x70 }, 1 },
    { "STAA 1,-X decrements X", &uc.cell_IX, { 0x6A, 0x2F }, 1 },
    { "LDAA 2,X: X unchanged", &uc.cell_IX, { 0xA6, 0x02 }, 0 },
  };
  for (const auto &c : cases) {
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    std::unique_ptr<cl_ev_brk> b(uc.make_event_brk(brk_permanent, c.cell, 'w', 1));
    c.cell->set_brk(&uc, b.get());
    EXPECT_EQ(events_of(c.bytes), c.events)
      << c.what;
    c.cell->del_brk(b.get());
  }
  EXPECT_EQ(uc.IX, 0x0800);   // the last step left X alone
}

// A register cell operator sees the value the instruction writes, and the
// register keeps what the cell stores.
struct forcing_operator : cl_memory_operator
{
  explicit forcing_operator(cl_memory_cell *cell) : cl_memory_operator(cell) {}
  t_mem write(t_mem v) override { return v | 0x01; }
};

TEST_F(Hc12OperandEventsTest, RegisterOperatorsShapeTheStoredValue)
{
  uc.cell_IY.append_operator(new forcing_operator(&uc.cell_IY));
  EXPECT_EQ(events_of({ 0xA6, 0x72 }), 0);   // LDAA 3,Y+: Y = 0x0903 | 1
  EXPECT_EQ(uc.IY, 0x0903);
  uc.IY = 0x0900;
  EXPECT_EQ(events_of({ 0xA6, 0x71 }), 0);   // LDAA 2,Y+: 0x0902 | 1
  EXPECT_EQ(uc.IY, 0x0903);
  uc.rom()->set(0x0804, 0x12);
  uc.rom()->set(0x0805, 0x34);
  EXPECT_EQ(events_of({ 0xED, 0x04 }), 0);   // LDY 4,X
  EXPECT_EQ(uc.IY, 0x1235);
}

// The 5-bit constant offset is decoded ahead of the postbyte table: every
// base register (PC: the address after the postbyte), both ends of the
// offset range, the byte read through its cell (a read event fires) and the
// cycle count of the indexed load.
TEST_F(Hc12OperandEventsTest, FiveBitOffsetsOfEveryBaseRegister)
{
  struct
  {
    uint8_t postbyte;
    t_addr at;
  } cases[] = {
    { 0x00, 0x0800 }, { 0x0F, 0x080F }, { 0x10, 0x07F0 }, { 0x1F, 0x07FF },   // X
    { 0x40, 0x0900 }, { 0x4F, 0x090F }, { 0x50, 0x08F0 },                     // Y
    { 0x80, 0x0F00 }, { 0x8F, 0x0F0F }, { 0x9F, 0x0EFF },                     // SP
    { 0xC0, 0x2002 }, { 0xCF, 0x2011 }, { 0xD0, 0x1FF2 },                     // PC
  };
  for (const auto &c : cases) {
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    uc.SP = 0x0F00;
    uc.cycle_class = 2;   // what a previous postbyte may have left
    uc.rom()->set(c.at, uint8_t(0xA0 ^ c.postbyte));
    break_on('r', c.at);
    EXPECT_EQ(events_of({ 0xA6, c.postbyte }), 1) << int(c.postbyte);
    EXPECT_EQ(uc.acc.A, uint8_t(0xA0 ^ c.postbyte)) << int(c.postbyte);
    EXPECT_EQ(uc.cycle_class, 0) << int(c.postbyte);
    uc.remove_all_brk();
    uint32_t cycles = 0;
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    uc.SP = 0x0F00;
    ASSERT_EQ(step_at(0x2000, { 0xA6, c.postbyte }, &cycles), resGO);
    EXPECT_EQ(cycles, 3u) << int(c.postbyte);
  }
}

}  // namespace

// A word operand whose bytes the table cannot serve in one look (across a
// page edge, across 0xFFFF, or with a breakpoint on one of them) is read
// byte by byte: the word of both addresses, a breakpoint on either byte
// fires once and the read count is the mode's.
namespace {
TEST_F(Hc12OperandEventsTest, WordOperandsTheTableDoesNotServeInOneLook)
{
  struct
  {
    const char *what;
    std::vector<uint8_t> bytes;
    t_addr high, low;
    uint32_t reads;
  } cases[] = {
    { "LDD direct across the page edge", { 0xDC, 0xFF }, 0x00FF, 0x0100, 2 },
    { "LDD extended across the page edge", { 0xFC, 0x08, 0xFF }, 0x08FF, 0x0900, 2 },
    { "LDD extended across 0xFFFF", { 0xFC, 0xFF, 0xFF }, 0xFFFF, 0x0000, 2 },
    { "LDY -1,Y across the page edge", { 0xED, 0x5F }, 0x08FF, 0x0900, 0 },
    { "LDY 0xF7FF,X across 0xFFFF", { 0xED, 0xE2, 0xF7, 0xFF }, 0xFFFF, 0x0000, 0 },
    { "LDD 4,X within a page", { 0xEC, 0x04 }, 0x0804, 0x0805, 0 },
  };
  for (const auto &c : cases)
    for (int brk = 0; brk < 3; brk++) {   // none, on the high byte, on the low byte
      uc.rom()->set(c.high, 0x9A);
      uc.rom()->set(c.low, 0x3C);
      if (brk)
        break_on('r', brk == 1 ? c.high : c.low);
      uc.IX = 0x0800;
      uc.IY = 0x0900;
      uc.acc = { 0, 0 };
      uc.reads = 0;
      EXPECT_EQ(events_of(c.bytes), brk ? 1 : 0) << c.what << " brk " << brk;
      EXPECT_EQ(c.bytes[0] == 0xED ? uc.IY : uc.D(), 0x9A3C) << c.what << " brk " << brk;
      EXPECT_EQ(uc.reads, c.reads) << c.what << " brk " << brk;
      uc.remove_all_brk();
    }
}
}  // namespace
