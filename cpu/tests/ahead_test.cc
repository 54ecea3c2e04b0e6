// The handlers look at an instruction's bytes and plain operands through the
// page table ahead of their fetches and take register and CC writes in place
// while those cells are plain; anything else runs the full form. Each
// instruction of the table is stepped undisturbed and then with the page
// table or a cell made to refuse the shortcut at each point where the
// handler chooses (the code page, the data page, the register cells): the
// step must leave exactly the same registers, counters, cycles and memory,
// and a breakpoint on one of the instruction's own bytes must fire.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cpu/tests/core_fixture.h"
#include "framework/brk.h"

namespace {

struct outcome
{
  int result;
  uint8_t a, b, cc;
  uint16_t ix, iy, sp;
  t_addr pc;
  uint32_t fetches, reads, writes, cycles;
  int cycle_class;
  bool jump_mark;
  std::vector<uint8_t> data;   // 0x07F0-0x081F

  bool operator==(const outcome &) const = default;
  std::string text() const
  {
    std::ostringstream s;
    s << "r=" << result << " A=" << int(a) << " B=" << int(b) << " CC=" << int(cc) << " X=" << ix << " Y=" << iy
      << " SP=" << sp << " PC=" << pc << " f/r/w=" << fetches << "/" << reads << "/" << writes
      << " cycles=" << cycles << " class=" << cycle_class << " mark=" << jump_mark << " data:";
    for (uint8_t d : data)
      s << ' ' << int(d);
    return s.str();
  }
};

enum class disturbance
{
  none,
  code_page,       // a read breakpoint on another byte of the instruction's page
  data_page_read,  // a read breakpoint on another byte of the operand's page
  data_page_write,
  zero_page,       // the same on the direct page
  registers,       // a write breakpoint on every register cell and on CC
};

class Hc12AheadTest : public Hc12CoreTest
{
protected:
  void TearDown() override { undisturb(); }

  void drop_register_operators()
  {
    for (cl_memory_cell *c : register_cells())
      while (c->get_operators() && c->get_operators()[0]) {
        cl_memory_operator *o = c->get_operators()[0];
        c->remove_operator(o);
        delete o;
      }
  }

  std::vector<cl_memory_cell *> register_cells()
  {
    return { &uc.cell_A, &uc.cell_B, &uc.cell_D, &uc.cell_IX, &uc.cell_IY, &uc.cell_SP, &uc.cell_CC };
  }

  void break_on(char op, t_addr addr)
  {
    uc.ebrk->add_bp(uc.make_event_brk_at(brk_permanent, uc.rom(), op, addr, 1));
  }

  void clear_events()
  {
    while (uc.events->count)
      uc.events->remove_at(0);
  }

  // One step of the bytes at 0x2000 from a fixed state; *events receives
  // the events it queued.
  outcome run(const std::vector<uint8_t> &bytes, uint8_t cc, int *events)
  {
    for (t_addr a = 0x07F0; a < 0x0820; a++)
      uc.rom()->set(a, uint8_t(0x5A + 3 * a));
    uc.rom()->set(0x0040, 0x81);
    uc.rom()->set(0x0041, 0x7F);
    t_addr at = 0x2000;
    for (uint8_t b : bytes)
      uc.rom()->set(at++, b);
    for (t_addr a = at; a < 0x2030; a++)
      uc.rom()->set(a, uint8_t(0x11 * (a - at + 1)));
    uc.acc = { 0x34, 0x12 };   // B, A
    uc.CC = cc;
    uc.IX = 0x0800;
    uc.IY = 0x0810;
    uc.SP = 0x0F00;
    uc.fetches = uc.reads = uc.writes = 0;
    uc.cycle_class = 2;
    clear_events();
    uc.PC = 0x2000;
    const uint32_t before = uc.tick_count();
    outcome o;
    o.result = uc.do_instruction();
    o.cycles = uc.tick_count() - before;
    o.a = uc.acc.A;
    o.b = uc.acc.B;
    o.cc = uc.CC;
    o.ix = uc.IX;
    o.iy = uc.IY;
    o.sp = uc.SP;
    o.pc = uc.PC;
    o.fetches = uc.fetches;
    o.reads = uc.reads;
    o.writes = uc.writes;
    o.cycle_class = uc.cycle_class;
    o.jump_mark = uc.jump_mark;
    for (t_addr a = 0x07F0; a < 0x0820; a++)
      o.data.push_back(byte_at(a));
    *events = uc.events->count;
    return o;
  }

  void disturb(disturbance d)
  {
    switch (d) {
    case disturbance::none:
      break;
    case disturbance::code_page:
      break_on('r', 0x20F0);
      break;
    case disturbance::data_page_read:
      break_on('r', 0x08F0);
      break_on('r', 0x0700);
      break;
    case disturbance::data_page_write:
      break_on('w', 0x08F0);
      break_on('w', 0x0700);
      break;
    case disturbance::zero_page:
      break_on('r', 0x00F0);
      break_on('w', 0x00F1);
      break;
    case disturbance::registers:
      for (cl_memory_cell *c : register_cells()) {
        register_breaks.emplace_back(uc.make_event_brk(brk_permanent, c, 'w', 1));
        c->set_brk(&uc, register_breaks.back().get());
      }
      break;
    }
  }

  void undisturb()
  {
    uc.remove_all_brk();
    const std::vector<cl_memory_cell *> cells = register_cells();
    for (auto &b : register_breaks)
      for (cl_memory_cell *c : cells)
        c->del_brk(b.get());
    register_breaks.clear();
    drop_register_operators();
  }

  std::vector<std::unique_ptr<cl_ev_brk>> register_breaks;
};

struct instruction
{
  const char *what;
  std::vector<uint8_t> bytes;
  const char *writes;   // the register cells written: A B D X Y S, C for CC
  uint8_t cc = 0xC0;
};

const instruction instructions[] = {
  { "LDAA #", { 0x86, 0x80 }, "AC" },
  { "LDAA 2,X", { 0xA6, 0x02 }, "AC" },
  { "LDAA -1,Y", { 0xA6, 0x5F }, "AC" },
  { "LDAA -16,X: the page below", { 0xA6, 0x10 }, "AC" },
  { "LDAA 5,PC", { 0xA6, 0xC5 }, "AC" },
  { "LDAA 0x10,PC (9 bits)", { 0xA6, 0xF8, 0x10 }, "AC" },
  { "LDAA -0x20,X (9 bits)", { 0xA6, 0xE1, 0xE0 }, "AC" },
  { "LDAA 0x0008,PC (16 bits)", { 0xA6, 0xFA, 0x00, 0x08 }, "AC" },
  { "LDAA 0x0010,X (16 bits)", { 0xA6, 0xE2, 0x00, 0x10 }, "AC" },
  { "LDAA B,X", { 0xA6, 0xE5 }, "AC" },
  { "LDAA A,Y", { 0xA6, 0xEC }, "AC" },
  { "LDAA 1,X+ (auto increment)", { 0xA6, 0x30 }, "XAC" },
  { "LDAA [D,X] is refused ahead", { 0xA6, 0xE7 }, "AC" },
  { "LDAA extended", { 0xB6, 0x08, 0x03 }, "AC" },
  { "LDAA direct", { 0x96, 0x40 }, "AC" },
  { "LDD #", { 0xCC, 0x12, 0x34 }, "DC" },
  { "LDD extended", { 0xFC, 0x08, 0x04 }, "DC" },
  { "LDD direct", { 0xDC, 0x40 }, "DC" },
  { "LDY 4,X", { 0xED, 0x04 }, "YC" },
  { "LDX 0x0010,X", { 0xEE, 0xE2, 0x00, 0x10 }, "XC" },
  { "CPY 4,X", { 0xAD, 0x04 }, "C" },
  { "ADDA 3,X", { 0xAB, 0x03 }, "AC" },
  { "SUBB extended", { 0xF0, 0x08, 0x07 }, "BC" },
  { "CMPA #", { 0x81, 0x40 }, "C" },
  { "ANDA #", { 0x84, 0x0F }, "AC" },
  { "ORAB 1,Y", { 0xEA, 0x41 }, "BC" },
  { "STD 0,X", { 0x6C, 0x00 }, "C" },
  { "STY 4,X", { 0x6D, 0x04 }, "C" },
  { "STX -1,X: across the page", { 0x6E, 0x1F }, "C" },
  { "STD extended", { 0x7C, 0x08, 0x06 }, "C" },
  { "STAA 5,X", { 0x6A, 0x05 }, "C" },
  { "STAB 1,X-", { 0x6B, 0x3F }, "XC" },
  { "INC 2,X", { 0x62, 0x02 }, "C" },
  { "NEG 2,X", { 0x60, 0x02 }, "C" },
  { "ASR 3,X", { 0x67, 0x03 }, "C" },
  { "CLR 2,X", { 0x69, 0x02 }, "C" },
  { "BNE taken", { 0x26, 0x04 }, "" },
  { "BEQ not taken", { 0x27, 0x04 }, "" },
  { "BEQ taken", { 0x27, 0xF0 }, "", 0xC4 },
  { "BRA", { 0x20, 0x10 }, "" },
  { "INY", { 0x02 }, "YC" },
  { "DEX", { 0x09 }, "XC" },
  { "INX", { 0x08 }, "XC" },
  { "DBNE X back to itself", { 0x04, 0x35, 0xFD }, "X" },
  { "DBNE A", { 0x04, 0x20, 0x10 }, "A" },
  { "IBEQ B", { 0x04, 0x81, 0x10 }, "B" },
  { "TBNE Y", { 0x04, 0x66, 0x10 }, "" },
};

TEST_F(Hc12AheadTest, EveryRefusedShortcutGivesTheSameStep)
{
  const disturbance disturbances[] = { disturbance::code_page, disturbance::data_page_read,
                                       disturbance::data_page_write, disturbance::zero_page,
                                       disturbance::registers };
  for (const instruction &i : instructions) {
    int events = 0;
    const outcome plain = run(i.bytes, i.cc, &events);
    EXPECT_EQ(events, 0) << i.what;
    for (disturbance d : disturbances) {
      disturb(d);
      const outcome other = run(i.bytes, i.cc, &events);
      EXPECT_EQ(other, plain) << i.what << " (disturbance " << int(d) << ")\n  plain: " << plain.text()
                              << "\n  other: " << other.text();
      // A write breakpoint on every register cell fires once per write.
      EXPECT_EQ(events, d == disturbance::registers ? int(strlen(i.writes)) : 0)
        << i.what << " (disturbance " << int(d) << ")";
      undisturb();
    }
  }
}

// A read breakpoint on any byte of the instruction after the opcode fires
// once: that fetch passed the cell.
TEST_F(Hc12AheadTest, ABreakpointOnAnInstructionByteFires)
{
  for (const instruction &i : instructions) {
    int events = 0;
    const outcome plain = run(i.bytes, i.cc, &events);
    for (t_addr k = 1; k < i.bytes.size(); k++) {
      break_on('r', 0x2000 + k);
      const outcome other = run(i.bytes, i.cc, &events);
      EXPECT_EQ(events, 1) << i.what << " byte " << k;
      EXPECT_EQ(other, plain) << i.what << " byte " << k;
      undisturb();
    }
  }
}

// The register cells' own shortcut: an operator on the written register
// shapes the value of INY, DBNE and a load in every form.
TEST_F(Hc12AheadTest, RegisterOperatorsRunOnTheShortcutHandlers)
{
  struct forcing : cl_memory_operator
  {
    explicit forcing(cl_memory_cell *cell) : cl_memory_operator(cell) {}
    t_mem write(t_mem v) override { return v | 0x0100; }
  };
  struct
  {
    const char *what;
    std::vector<uint8_t> bytes;
    uint16_t iy;
  } cases[] = {
    { "INY", { 0x02 }, 0x0911 },
    { "DEY", { 0x03 }, 0x090F },
    { "DBNE Y", { 0x04, 0x26, 0x10 }, 0x090F },
    { "IBNE Y", { 0x04, 0xA6, 0x10 }, 0x0911 },
    { "LDY 4,X", { 0xED, 0x04 }, uint16_t(0x0100 | (uint8_t(0x5A + 3 * 0x0804) << 8) | uint8_t(0x5A + 3 * 0x0805)) },
    { "LDY #", { 0xCD, 0x00, 0x22 }, 0x0122 },
  };
  for (const auto &c : cases) {
    uc.cell_IY.append_operator(new forcing(&uc.cell_IY));
    int events = 0;
    run(c.bytes, 0xC0, &events);
    EXPECT_EQ(uc.IY, c.iy) << c.what;
    drop_register_operators();
  }
}

// The shortcut stores an operation's flags without the CC cell's rule that
// X is never set: they were worked out from CC and keep its X. With X clear
// each instruction's step equals the one with a write breakpoint on every
// register (the cell writes, which apply the rule), and X stays clear.
TEST_F(Hc12AheadTest, FlagsStoredInPlaceKeepAClearX)
{
  std::vector<instruction> cases(std::begin(instructions), std::end(instructions));
  cases.push_back({ "TSTA", { 0x97 }, "C" });
  cases.push_back({ "TST 2,X", { 0xE7, 0x02 }, "C" });
  cases.push_back({ "BITA #", { 0x85, 0x0F }, "C" });
  cases.push_back({ "DEC 2,X", { 0x63, 0x02 }, "C" });
  cases.push_back({ "COM 2,X", { 0x61, 0x02 }, "C" });
  cases.push_back({ "ADCA #", { 0x89, 0xF0 }, "AC" });
  cases.push_back({ "SBCB #", { 0xC2, 0x40 }, "BC" });
  for (const instruction &i : cases)
    for (const uint8_t cc : { uint8_t(i.cc & ~m6800_cc::X), uint8_t(0x3F), uint8_t(0x00) }) {
      int events = 0;
      const outcome plain = run(i.bytes, cc, &events);
      EXPECT_EQ(plain.cc & m6800_cc::X, 0) << i.what << " from CC " << int(cc);
      disturb(disturbance::registers);
      const outcome other = run(i.bytes, cc, &events);
      EXPECT_EQ(other, plain) << i.what << " from CC " << int(cc) << "\n  plain: " << plain.text()
                              << "\n  other: " << other.text();
      undisturb();
    }
}

}  // namespace

// Instructions at the top of the code space. Where the code window holds
// all of an instruction's bytes PC steps within it without its mask; from
// an address without a window (the last 7 bytes) the table's or the
// cells' fetches wrap PC to 0x0000 under the mask. Each is stepped with
// its code page served and refused (a read breakpoint elsewhere on it):
// the same step, the PC after its bytes and the operand its bytes give
// (wrapped ones too).
TEST_F(Hc12AheadTest, InstructionsAtTheTopOfTheCodeSpace)
{
  struct
  {
    const char *what;
    std::vector<uint8_t> bytes;
    uint16_t pc_after;   // 0: a branch, PC checked by the outcome only
  } kinds[] = {
    { "LDD #", { 0xCC, 0x12, 0x34 }, 3 },
    { "LDY 0x0010,X (16 bits)", { 0xED, 0xE2, 0x00, 0x10 }, 4 },
    { "LDAA 0x10,PC (9 bits)", { 0xA6, 0xF8, 0x10 }, 3 },
    { "STY extended", { 0x7D, 0x08, 0x02 }, 3 },
    { "BRA +4", { 0x20, 0x04 }, 0 },
    { "MOVW #,extended", { 0x18, 0x03, 0xAB, 0xCD, 0x08, 0x06 }, 6 },
  };
  const t_addr starts[] = { 0xFFF0, 0xFFF8, 0xFFF9, 0xFFFA, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF };
  for (const auto &k : kinds)
    for (t_addr at : starts) {
      auto step = [&] {
        for (t_addr a = 0; a < 0x10; a++) {
          uc.rom()->set(a, uint8_t(0x30 + a));
          uc.rom()->set(0x0800 + a, uint8_t(0x70 + a));
        }
        for (t_addr a = 0xFFF0; a <= 0xFFFF; a++)
          uc.rom()->set(a, uint8_t(0xA0 + (a & 0xF)));
        for (size_t n = 0; n < k.bytes.size(); n++)
          uc.rom()->set((at + n) & 0xFFFF, k.bytes[n]);
        uc.IX = 0x0800;
        uc.IY = 0x5566;
        uc.PC = 0xFFE0;   // a NOP first: its fetch opens the page's code copy
        uc.rom()->set(0xFFE0, 0xA7);
        uc.do_instruction();
        uc.fetches = uc.reads = uc.writes = 0;
        uc.PC = at;
        const int r = uc.do_instruction();
        std::vector<uint8_t> low;
        for (t_addr a = 0; a < 0x10; a++)
          low.push_back(byte_at(a));
        for (t_addr a = 0x0800; a < 0x0810; a++)
          low.push_back(byte_at(a));
        return std::make_tuple(r, uc.PC, uc.D(), uc.IY, uc.fetches, uc.reads, uc.writes, low);
      };
      const auto plain = step();
      break_on('r', 0xFF00);
      const auto refused = step();
      undisturb();
      const std::string what = std::string(k.what) + " at " + std::to_string(at);
      EXPECT_EQ(plain, refused) << what;
      EXPECT_EQ(std::get<0>(plain), resGO) << what;
      EXPECT_EQ(std::get<4>(plain), k.bytes.size()) << what;
      if (k.pc_after)
        EXPECT_EQ(std::get<1>(plain), (at + k.pc_after) & 0xFFFF) << what;
      else
        EXPECT_EQ(std::get<1>(plain), (at + 2 + 4) & 0xFFFF) << what;
      if (k.bytes[0] == 0xCC) {
        const uint16_t d = uint16_t(byte_at(at + 1) << 8 | byte_at(at + 2));
        EXPECT_EQ(std::get<2>(plain), d) << what;
      }
    }
}
