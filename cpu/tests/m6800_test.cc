// The M6800 controller on its own: instructions assembled by the GNU
// assembler for the 68HC11 (only the opcodes the M6800 has), run one step at
// a time on a core without hardware. Lengths and encodings come from the
// assembler, cycles and flags from the published M6800 definition.
//
// This program makes no HC12 core: the M6800 dispatch table is shared by the
// family, and the HC12 core's initialisation empties it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cpu/tests/m6800_fixture.h"

namespace {

constexpr uint8_t H = m6800_cc::H, I = m6800_cc::I, N = m6800_cc::N, Z = m6800_cc::Z, V = m6800_cc::V,
                  C = m6800_cc::C;

// One instruction of the set: its assembler text, the published cycle count
// and the memory accesses the core counts besides its fetches.
struct opcode_row
{
  std::string line;
  uint32_t cycles, reads, writes;
};

// Every opcode of the set, by group. Lines that transfer control land just
// after themselves: branches to @end, JMP and JSR to @end or 2,X with IX at
// the slot, RTS and RTI to the address put on the stack.
std::vector<opcode_row> every_opcode()
{
  std::vector<opcode_row> rows;
  // Operands by mode: immediate, direct, indexed, extended.
  const char *const byte_modes[4] = { "#0x12", "*0x40", "5,x", "0x1234" };
  const char *const word_modes[4] = { "#0x1234", "*0x40", "5,x", "0x1234" };
  for (const char *acc : { "a", "b" }) {
    for (const char *op : { "sub", "cmp", "sbc", "and", "bit", "lda", "eor", "adc", "ora", "add" }) {
      const uint32_t cycles[4] = { 2, 3, 5, 4 };
      for (int m = 0; m < 4; m++)
        rows.push_back({ std::string(op) + acc + " " + byte_modes[m], cycles[m], m ? 1u : 0u, 0 });
    }
    const uint32_t store_cycles[4] = { 0, 4, 6, 5 };
    for (int m = 1; m < 4; m++)
      rows.push_back({ std::string("sta") + acc + " " + byte_modes[m], store_cycles[m], 1, 1 });
  }
  for (const char *op : { "neg", "com", "lsr", "ror", "asr", "asl", "rol", "dec", "inc", "tst", "clr" }) {
    const std::string name = op;
    rows.push_back({ name + "a", 2, 0, 0 });
    rows.push_back({ name + "b", 2, 0, 0 });
    const uint32_t reads = name == "clr" ? 0 : 1, writes = name == "tst" ? 0 : 1;
    rows.push_back({ name + " 5,x", 7, reads, writes });
    rows.push_back({ name + " 0x1234", 6, reads, writes });
  }
  for (const char *op : { "cpx", "lds", "ldx" }) {
    const uint32_t cycles[4] = { 3, 4, 6, 5 };
    for (int m = 0; m < 4; m++)
      rows.push_back({ std::string(op) + " " + word_modes[m], cycles[m], m ? 2u : 0u, 0 });
  }
  for (const char *op : { "sts", "stx" }) {
    const uint32_t cycles[4] = { 0, 5, 7, 6 };
    for (int m = 1; m < 4; m++)
      rows.push_back({ std::string(op) + " " + word_modes[m], cycles[m], 0, 2 });
  }
  for (const char *op : { "bra", "bhi", "bls", "bcc", "bcs", "bne", "beq", "bvc", "bvs", "bpl", "bmi", "bge",
                          "blt", "bgt", "ble" })
    rows.push_back({ std::string(op) + " @end", 4, 0, 0 });
  // Not an M6800 opcode: a branch never taken that ticks nothing.
  rows.push_back({ "brn @end", 0, 0, 0 });
  const opcode_row single[] = {
    { "nop", 2, 0, 0 },    { "tap", 2, 0, 0 },    { "tpa", 2, 0, 0 },    { "inx", 4, 0, 0 },
    { "dex", 4, 0, 0 },    { "clv", 2, 0, 0 },    { "sev", 2, 0, 0 },    { "clc", 2, 0, 0 },
    { "sec", 2, 0, 0 },    { "cli", 2, 0, 0 },    { "sei", 2, 0, 0 },    { "sba", 2, 0, 0 },
    { "cba", 2, 0, 0 },    { "tab", 2, 0, 0 },    { "tba", 2, 0, 0 },    { "daa", 2, 0, 0 },
    { "aba", 2, 0, 0 },    { "tsx", 4, 0, 0 },    { "ins", 4, 0, 0 },    { "pula", 4, 1, 0 },
    { "pulb", 4, 1, 0 },   { "des", 4, 0, 0 },    { "txs", 4, 0, 0 },    { "psha", 4, 0, 1 },
    { "pshb", 4, 0, 1 },   { "rts", 5, 2, 0 },    { "rti", 10, 0, 0 },   { "wai", 9, 0, 0 },
    { "swi", 12, 0, 0 },   { "jmp 2,x", 4, 0, 0 }, { "jmp @end", 3, 0, 0 }, { "bsr @end", 8, 0, 2 },
    { "jsr 2,x", 8, 0, 2 }, { "jsr @end", 9, 0, 2 },
  };
  rows.insert(rows.end(), std::begin(single), std::end(single));
  return rows;
}

TEST_F(M6800Test, EveryOpcodeRunsItsAssembledLengthInItsPublishedCycles)
{
  const std::vector<opcode_row> rows = every_opcode();
  std::vector<std::string> lines;
  for (const opcode_row &row : rows)
    lines.push_back(row.line);
  const std::vector<unsigned> lengths = load_slots(lines);
  ASSERT_EQ(lengths.size(), rows.size());

  std::set<unsigned> opcodes;
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(rows[i].line);
    const t_addr at = slot(i), end = at + lengths[i];
    const unsigned opcode = byte_at(at);
    EXPECT_TRUE(opcodes.insert(opcode).second) << "opcode assembled twice: " << std::hex << opcode;
    set_registers(0x12, 0x34, uint16_t(at), stack_top, 0xC0);
    uc.state = stGO;
    uc.registers_stacked = false;
    if (opcode == 0x39)   // RTS
      put_word(stack_top + 1, uint16_t(end));
    if (opcode == 0x3B)   // RTI: CC, B, A, IX, then PC
      put(stack_top + 1, { 0xC0, 0x34, 0x12, uint8_t(at >> 8), uint8_t(at), uint8_t(end >> 8), uint8_t(end) });
    const step_result r = step(at);
    EXPECT_EQ(r.stop, resGO);
    EXPECT_EQ(uc.PC, end);
    EXPECT_EQ(r.fetches, lengths[i]);
    EXPECT_EQ(r.cycles, rows[i].cycles);
    EXPECT_EQ(r.reads, rows[i].reads);
    EXPECT_EQ(r.writes, rows[i].writes);
  }
  // The 197 opcodes of the M6800 and BRN.
  EXPECT_EQ(opcodes.size(), 198u);

  // Every other byte answers "not implemented"; a step reports it, leaves PC
  // on it and ticks nothing.
  for (unsigned op = 0; op < 256; op++) {
    if (opcodes.count(op))
      continue;
    SCOPED_TRACE(op);
    EXPECT_EQ(m6800_dispatch[op](&uc, op), resNOT_DONE);
    uc.state = stGO;
    put(0x1000, { uint8_t(op) });
    const step_result r = step(0x1000);
    EXPECT_EQ(r.stop, resINV_INST);
    EXPECT_EQ(uc.PC, 0x1000u);
    EXPECT_EQ(r.cycles, 0u);
  }
}

// One instruction on registers and the byte at 0x0040; the expected values
// are worked out from the M6800 definition of each instruction.
struct flag_row
{
  const char *line;
  uint8_t a, b;
  uint16_t ix;
  uint8_t cc, mem;
  uint8_t a_after, b_after;
  uint16_t ix_after;
  uint8_t cc_after, mem_after;
};

TEST_F(M6800Test, FlagsOfRepresentativeCases)
{
  constexpr uint8_t base = 0xC0;   // bits 7 and 6 always read 1
  const flag_row rows[] = {
    // line             A     B     IX      CC               mem   A'    B'    IX'     CC'                      mem'
    { "adda #0x01",     0x7F, 0,    0,      base,            0,    0x80, 0,    0,      base | H | N | V,        0 },
    { "adda #0x80",     0x80, 0,    0,      base | C,        0,    0x00, 0,    0,      base | Z | V | C,        0 },
    { "adca #0x00",     0xFF, 0,    0,      base | C,        0,    0x00, 0,    0,      base | H | Z | C,        0 },
    { "adcb #0x01",     0,    0x0E, 0,      base | C,        0,    0,    0x10, 0,      base | H,                0 },
    { "suba #0x01",     0x80, 0,    0,      base | H,        0,    0x7F, 0,    0,      base | H | V,            0 },
    { "suba #0x01",     0x05, 0,    0,      base | C,        0,    0x04, 0,    0,      base,                    0 },
    { "sbca #0x00",     0x00, 0,    0,      base | C,        0,    0xFF, 0,    0,      base | N | C,            0 },
    { "cmpa #0x10",     0x10, 0,    0,      base,            0,    0x10, 0,    0,      base | Z,                0 },
    { "cmpb #0x01",     0,    0x00, 0,      base,            0,    0,    0x00, 0,      base | N | C,            0 },
    { "cmpa #0x01",     0x80, 0,    0,      base,            0,    0x80, 0,    0,      base | V,                0 },
    { "nega",           0x80, 0,    0,      base,            0,    0x80, 0,    0,      base | N | V | C,        0 },
    { "negb",           0,    0x00, 0,      base | V | C,    0,    0,    0x00, 0,      base | Z,                0 },
    { "nega",           0x01, 0,    0,      base,            0,    0xFF, 0,    0,      base | N | C,            0 },
    { "coma",           0x00, 0,    0,      base | V,        0,    0xFF, 0,    0,      base | N | C,            0 },
    { "comb",           0,    0xFF, 0,      base,            0,    0,    0x00, 0,      base | Z | C,            0 },
    { "daa",            0x41, 0,    0,      base | H,        0,    0x47, 0,    0,      base | H,                0 },
    { "daa",            0x9A, 0,    0,      base,            0,    0x00, 0,    0,      base | Z | C,            0 },
    { "daa",            0x15, 0,    0,      base | C,        0,    0x75, 0,    0,      base | C,                0 },
    { "daa",            0x15, 0,    0,      base | H,        0,    0x1B, 0,    0,      base | H,                0 },
    { "daa",            0xFA, 0,    0,      base,            0,    0x60, 0,    0,      base | C,                0 },
    { "daa",            0x99, 0,    0,      base | V,        0,    0x99, 0,    0,      base | N | V,            0 },
    // Bytes no BCD addition leaves: the adjustment still follows its steps.
    { "daa",            0x3C, 0,    0,      base | H,        0,    0x42, 0,    0,      base | H,                0 },
    { "daa",            0xA5, 0,    0,      base | C,        0,    0x05, 0,    0,      base | C,                0 },
    { "lsra",           0x01, 0,    0,      base,            0,    0x00, 0,    0,      base | Z | V | C,        0 },
    { "lsrb",           0,    0x80, 0,      base | N | C,    0,    0,    0x40, 0,      base,                    0 },
    { "rora",           0x01, 0,    0,      base | C,        0,    0x80, 0,    0,      base | N | C,            0 },
    { "asra",           0x81, 0,    0,      base,            0,    0xC0, 0,    0,      base | N | C,            0 },
    { "asla",           0x40, 0,    0,      base,            0,    0x80, 0,    0,      base | N | V,            0 },
    { "aslb",           0,    0x80, 0,      base,            0,    0,    0x00, 0,      base | Z | V | C,        0 },
    { "rola",           0x80, 0,    0,      base,            0,    0x00, 0,    0,      base | Z | V | C,        0 },
    { "rolb",           0,    0x40, 0,      base | C,        0,    0,    0x81, 0,      base | N | V,            0 },
    { "inca",           0x7F, 0,    0,      base | C,        0,    0x80, 0,    0,      base | N | V | C,        0 },
    { "deca",           0x80, 0,    0,      base,            0,    0x7F, 0,    0,      base | V,                0 },
    { "decb",           0,    0x00, 0,      base | C,        0,    0,    0xFF, 0,      base | N | C,            0 },
    { "tsta",           0x80, 0,    0,      base | V | C,    0,    0x80, 0,    0,      base | N,                0 },
    { "clrb",           0,    0x55, 0,      base | N | V | C, 0,   0,    0x00, 0,      base | Z,                0 },
    { "anda #0x0f",     0xF0, 0,    0,      base | V,        0,    0x00, 0,    0,      base | Z,                0 },
    { "bita #0x80",     0x80, 0,    0,      base | V | C,    0,    0x80, 0,    0,      base | N | C,            0 },
    { "eora #0xff",     0x0F, 0,    0,      base,            0,    0xF0, 0,    0,      base | N,                0 },
    { "oraa #0x80",     0x01, 0,    0,      base | C,        0,    0x81, 0,    0,      base | N | C,            0 },
    { "ldaa #0x00",     0x55, 0,    0,      base | V | C,    0,    0x00, 0,    0,      base | Z | C,            0 },
    { "aba",            0x08, 0x08, 0,      base,            0,    0x10, 0x08, 0,      base | H,                0 },
    { "sba",            0x00, 0x01, 0,      base,            0,    0xFF, 0x01, 0,      base | N | C,            0 },
    { "cba",            0x7F, 0xFF, 0,      base,            0,    0x7F, 0xFF, 0,      base | N | V | C,        0 },
    { "tab",            0x80, 0x00, 0,      base | V,        0,    0x80, 0x80, 0,      base | N,                0 },
    // CPX: C is kept; these cases need no borrow from the low byte.
    { "cpx #0x1234",    0,    0,    0x1234, base | C,        0,    0,    0,    0x1234, base | Z | C,            0 },
    { "cpx #0x0100",    0,    0,    0x8000, base,            0,    0,    0,    0x8000, base | V,                0 },
    { "cpx #0x0100",    0,    0,    0x0000, base,            0,    0,    0,    0x0000, base | N,                0 },
    { "ldx #0x8000",    0,    0,    0,      base | V | C,    0,    0,    0,    0x8000, base | N | C,            0 },
    // INX and DEX change Z only.
    { "inx",            0,    0,    0xFFFF, base | N | C,    0,    0,    0,    0x0000, base | N | Z | C,        0 },
    { "inx",            0,    0,    0x0000, base | Z,        0,    0,    0,    0x0001, base,                    0 },
    { "dex",            0,    0,    0x0001, base | N | V | C, 0,   0,    0,    0x0000, base | N | Z | V | C,    0 },
    { "dex",            0,    0,    0x0000, base | Z,        0,    0,    0,    0xFFFF, base,                    0 },
    // TAP keeps bits 7 and 6 set; TPA copies them.
    { "tap",            0x00, 0,    0,      0xFF,            0,    0x00, 0,    0,      base,                    0 },
    { "tap",            0x2F, 0,    0,      base,            0,    0x2F, 0,    0,      0xEF,                    0 },
    { "tpa",            0x00, 0,    0,      0xD5,            0,    0xD5, 0,    0,      0xD5,                    0 },
    { "sev",            0,    0,    0,      base,            0,    0,    0,    0,      base | V,                0 },
    { "clv",            0,    0,    0,      0xFF,            0,    0,    0,    0,      0xFF & ~V,               0 },
    { "sec",            0,    0,    0,      base,            0,    0,    0,    0,      base | C,                0 },
    { "clc",            0,    0,    0,      0xFF,            0,    0,    0,    0,      0xFF & ~C,               0 },
    { "sei",            0,    0,    0,      base,            0,    0,    0,    0,      base | I,                0 },
    { "cli",            0,    0,    0,      0xFF,            0,    0,    0,    0,      0xFF & ~I,               0 },
    // Memory operands at 0x0040: direct, 0x10,X with IX 0x0030, extended.
    { "neg 0x0040",     0,    0,    0,      base,            0x01, 0,    0,    0,      base | N | C,            0xFF },
    { "inc 0x10,x",     0,    0,    0x0030, base | C,        0xFF, 0,    0,    0x0030, base | Z | C,            0x00 },
    { "ror 0x0040",     0,    0,    0,      base | C,        0x02, 0,    0,    0,      base | N | V,            0x81 },
    { "asr 0x10,x",     0,    0,    0x0030, base,            0x80, 0,    0,    0x0030, base | N | V,            0xC0 },
    { "tst 0x10,x",     0,    0,    0x0030, base | V | C,    0x00, 0,    0,    0x0030, base | Z,                0x00 },
    { "clr 0x0040",     0,    0,    0,      base | N | C,    0x99, 0,    0,    0,      base | Z,                0x00 },
    { "staa *0x40",     0x80, 0,    0,      base | V | C,    0x00, 0x80, 0,    0,      base | N | C,            0x80 },
    { "stab 0x10,x",    0,    0x00, 0x0030, base,            0x77, 0,    0x00, 0x0030, base | Z,                0x00 },
    { "adca 0x10,x",    0x01, 0,    0x0030, base | C,        0x01, 0x03, 0,    0x0030, base,                    0x01 },
    { "subb 0x0040",    0,    0x10, 0,      base,            0x20, 0,    0xF0, 0,      base | N | C,            0x20 },
    { "ldab *0x40",     0,    0x00, 0,      base | V,        0x80, 0,    0x80, 0,      base | N,                0x80 },
  };
  std::vector<std::string> lines;
  for (const flag_row &row : rows)
    lines.push_back(row.line);
  ASSERT_EQ(load_slots(lines).size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); i++) {
    const flag_row &row = rows[i];
    SCOPED_TRACE(row.line);
    set_registers(row.a, row.b, row.ix, stack_top, row.cc);
    put(0x0040, { row.mem });
    EXPECT_EQ(step(slot(i)).stop, resGO);
    EXPECT_EQ(uc.acc.A, row.a_after);
    EXPECT_EQ(uc.acc.B, row.b_after);
    EXPECT_EQ(uc.IX, row.ix_after);
    EXPECT_EQ(unsigned(uc.CC), unsigned(row.cc_after));
    EXPECT_EQ(byte_at(0x0040), row.mem_after);
  }
}

// The sixteen relative branches take theirs exactly where the table of the
// conditions says, for every NZVC value.
TEST_F(M6800Test, RelativeBranchesBranchByTheirCondition)
{
  for (int n = 0; n < 16; n++)
    for (uint8_t nzvc = 0; nzvc < 16; nzvc++) {
      SCOPED_TRACE(std::to_string(n) + " nzvc " + std::to_string(nzvc));
      put(0x1000, { uint8_t(0x20 + n), 0xF0 });
      uc.CC = uint8_t(0xC0 | nzvc);
      EXPECT_EQ(step(0x1000).stop, resGO);
      EXPECT_EQ(uc.PC, m6800_branch_taken(n, nzvc) ? 0x0FF2u : 0x1002u);
    }
}

TEST_F(M6800Test, SubroutineCallsStackTheReturnAddressAndRtsTakesItBack)
{
  struct
  {
    const char *line;
    uint16_t ix;
    bool relative;   // the target is an offset from the slot
    t_addr target;
    t_addr length;
  } rows[] = {
    { "jsr 0x2345", 0, false, 0x2345, 3 },
    { "bsr @start-126", 0, true, t_addr(-126), 2 },   // displacement 0x80
    { "bsr @start+0x81", 0, true, 0x81, 2 },          // displacement 0x7F
    { "jsr 0x20,x", 0xFFF0, false, 0x0010, 2 },   // wraps at the top of memory
  };
  std::vector<std::string> lines;
  for (const auto &row : rows)
    lines.push_back(row.line);
  ASSERT_EQ(load_slots(lines).size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(rows[i].line);
    const t_addr target = ((rows[i].relative ? slot(i) : 0) + rows[i].target) & 0xFFFF,
                 back = slot(i) + rows[i].length;
    set_registers(0, 0, rows[i].ix, stack_top, 0xC0);
    const step_result call = step(slot(i));
    EXPECT_EQ(uc.PC, target);
    EXPECT_EQ(uc.SP, stack_top - 2);
    EXPECT_EQ(byte_at(stack_top), uint8_t(back));
    EXPECT_EQ(byte_at(stack_top - 1), uint8_t(back >> 8));
    EXPECT_EQ(call.writes, 2u);
    put(target, { 0x39 });   // RTS
    const step_result ret = step(target);
    EXPECT_EQ(uc.PC, back);
    EXPECT_EQ(uc.SP, stack_top);
    EXPECT_EQ(ret.reads, 2u);
    EXPECT_EQ(ret.cycles, 5u);
  }
}

TEST_F(M6800Test, PushPullAndStackPointerTransfers)
{
  const std::vector<unsigned> lengths =
    load_slots({ "psha", "pshb", "pula", "pulb", "tsx", "txs", "ins", "des" });
  ASSERT_EQ(lengths.size(), 8u);
  set_registers(0x12, 0x34, 0, stack_top, 0xC0);
  step(slot(0));
  step(slot(1));
  EXPECT_EQ(uc.SP, stack_top - 2);
  EXPECT_EQ(byte_at(stack_top), 0x12);
  EXPECT_EQ(byte_at(stack_top - 1), 0x34);
  uc.acc = { 0, 0 };
  step(slot(2));   // PULA takes B's byte, the last pushed
  step(slot(3));
  EXPECT_EQ(uc.acc.A, 0x34);
  EXPECT_EQ(uc.acc.B, 0x12);
  EXPECT_EQ(uc.SP, stack_top);
  EXPECT_EQ(uc.CC, 0xC0);   // no flags change
  // TSX points IX at the last byte pushed; TXS is its reverse.
  step(slot(4));
  EXPECT_EQ(uc.IX, stack_top + 1);
  uc.IX = 0x1000;
  step(slot(5));
  EXPECT_EQ(uc.SP, 0x0FFF);
  uc.SP = 0xFFFF;
  step(slot(6));   // INS wraps
  EXPECT_EQ(uc.SP, 0x0000);
  step(slot(7));
  EXPECT_EQ(uc.SP, 0xFFFF);
}

// SWI requests its source; the acceptance after the step stacks seven bytes,
// sets I and enters the vector; RTI restores everything.
TEST_F(M6800Test, SwiStacksSevenBytesOnAcceptanceAndRtiRestoresThem)
{
  uc.swi_source = add_source(5, 0x71, 0xFFFA, "swi");
  put_word(0xFFFA, 0x3000);
  put(0x1000, { 0x3F });   // SWI
  put(0x3000, { 0x3B });   // RTI
  set_registers(0x12, 0x34, 0x5678, stack_top, 0xC0 | H | C);
  const step_result swi = step(0x1000);
  EXPECT_EQ(swi.stop, resGO);
  EXPECT_EQ(uc.PC, 0x3000u);
  EXPECT_EQ(uc.SP, stack_top - 7);
  expect_frame(stack_top, 0x1001, 0x5678, 0x12, 0x34, 0xC0 | H | C);
  EXPECT_EQ(unsigned(uc.CC), unsigned(0xC0 | H | I | C));
  EXPECT_EQ(byte_at(0x71), 0);   // the request is cleared
  EXPECT_EQ(swi.cycles, 12u + 7u);

  set_registers(0, 0, 0, uc.SP, 0xFF);
  const step_result rti = step(0x3000);
  EXPECT_EQ(uc.PC, 0x1001u);
  EXPECT_EQ(uc.SP, stack_top);
  EXPECT_EQ(uc.acc.A, 0x12);
  EXPECT_EQ(uc.acc.B, 0x34);
  EXPECT_EQ(uc.IX, 0x5678);
  EXPECT_EQ(unsigned(uc.CC), unsigned(0xC0 | H | C));
  EXPECT_EQ(rti.cycles, 10u);
}

// WAI stacks at once and idles; the interrupt that ends the wait does not
// stack again. An interrupt without WAI stacks when it is accepted.
TEST_F(M6800Test, WaiStacksBeforeTheInterruptAndAnInterruptAloneStacksOnAcceptance)
{
  uc.irq_source = add_source(3, 0x72, 0xFFF8, "irq");
  put_word(0xFFF8, 0x3800);
  put(0x1000, { 0x3E, 0x01 });   // WAI, NOP
  set_registers(0xAA, 0xBB, 0x0102, stack_top, 0xC0 | N);

  const step_result wai = step(0x1000);
  EXPECT_EQ(wai.cycles, 9u);
  EXPECT_EQ(uc.state, stIDLE);
  EXPECT_EQ(uc.SP, stack_top - 7);
  expect_frame(stack_top, 0x1001, 0x0102, 0xAA, 0xBB, 0xC0 | N);
  EXPECT_EQ(step(0x1001).cycles, 0u);   // idle: nothing runs
  EXPECT_EQ(uc.PC, 0x1001u);

  uc.rom()->write(0x72, 1);
  const step_result wake = step(0x1001);
  EXPECT_EQ(uc.state, stGO);
  EXPECT_EQ(uc.PC, 0x3800u);
  EXPECT_EQ(uc.SP, stack_top - 7);   // not stacked twice
  EXPECT_EQ(wake.cycles, 0u);
  EXPECT_TRUE(uc.CC & I);
  EXPECT_FALSE(uc.registers_stacked);

  // Without WAI: the NOP runs, then the frame with the address after it.
  uc.reset();   // back to the program level
  set_registers(0x11, 0x22, 0x3344, stack_top, 0xC0);
  uc.rom()->write(0x72, 1);
  const step_result nop = step(0x1001);
  EXPECT_EQ(uc.PC, 0x3800u);
  EXPECT_EQ(uc.SP, stack_top - 7);
  expect_frame(stack_top, 0x1002, 0x3344, 0x11, 0x22, 0xC0);
  EXPECT_EQ(nop.cycles, 2u + 7u);
  EXPECT_EQ(nop.writes, 0u);
}

// The single-bit instructions change the stored CC byte itself: past the
// cell's read-only flag and past its operator, which would set bits 7 and 6.
// TAP, which writes through the cell, changes nothing there.
TEST_F(M6800Test, CcBitInstructionsBypassAReadOnlyCcCellAndItsOperator)
{
  const struct
  {
    const char *line;
    uint8_t before, after;
  } rows[] = {
    { "clv", 0x3F, 0x3D }, { "sev", 0x00, 0x02 }, { "clc", 0x3F, 0x3E },
    { "sec", 0x00, 0x01 }, { "cli", 0x3F, 0x2F }, { "sei", 0x00, 0x10 },
    { "tap", 0x00, 0x00 },
  };
  std::vector<std::string> lines;
  for (const auto &row : rows)
    lines.push_back(row.line);
  ASSERT_EQ(load_slots(lines).size(), std::size(rows));
  uc.cell_CC.set_flag(RO, true);
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(rows[i].line);
    set_registers(0x55, 0, 0, stack_top, rows[i].before);
    EXPECT_EQ(step(slot(i)).stop, resGO);
    EXPECT_EQ(unsigned(uc.CC), unsigned(rows[i].after));
  }
}

TEST_F(M6800Test, IndexedJumpWrapsAtTheTopOfMemory)
{
  ASSERT_EQ(load_slots({ "jmp 0x20,x" }).size(), 1u);
  set_registers(0, 0, 0xFFF0, stack_top, 0xC0);
  const step_result r = step(slot(0));
  EXPECT_EQ(r.stop, resGO);
  EXPECT_EQ(uc.PC, 0x0010u);
  EXPECT_EQ(uc.SP, stack_top);
  EXPECT_EQ(r.cycles, 4u);
}

}  // namespace
