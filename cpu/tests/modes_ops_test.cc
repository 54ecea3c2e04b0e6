// The instructions of opcodes 0x68-0xFF by addressing mode and the page-0x18
// instructions: one table per family over the immediate, direct, indexed and
// extended forms, each instruction assembled by the GNU assembler. Results
// and flags come from the ALU's pure functions (tested exhaustively on their
// own); what these tables show is that each opcode reaches the right
// operation with the right register and operand, counts its accesses as its
// addressing mode does and takes the cycles of the opcode map.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/hc12_alu.h"
#include "cpu/tests/slots_fixture.h"

namespace {

constexpr uint8_t CC_H = 0x20, CC_N = 0x08, CC_Z = 0x04, CC_V = 0x02, CC_C = 0x01;

// The four operand forms: the operand's place, the assembler text and what
// the form counts and costs.
enum class mode { immediate, direct, indexed, extended };

// Only the immediate form depends on operand width: a word operand adds one byte and one cycle, so
// SUBA takes 2 bytes and 1 cycle where SUBD takes 3 bytes and 2 cycles. In the other forms the
// width changes neither length nor time, only the number of counted reads.
struct mode_form
{
  mode m;
  const char *name;
  // The indexed form has 0 here although its operand is also fetched from memory; the figure is
  // what the simulator's counter shows, not the number of memory accesses. The word tests double
  // it, so a direct word operand expects 2 reads.
  uint32_t reads_per_byte;   // direct and extended count each operand byte
  uint32_t cycles8, cycles16;
  // Whole instruction in bytes, opcode included; added to the slot address it gives the expected
  // PC.
  t_addr length8, length16;
};

constexpr mode_form forms[] = {
  { mode::immediate, "immediate", 0, 1, 2, 2, 3 },
  { mode::direct, "direct", 1, 3, 3, 2, 2 },
  { mode::indexed, "indexed", 0, 3, 3, 2, 2 },
  { mode::extended, "extended", 1, 3, 3, 3, 3 },
};

// Operand places: direct 0x0040, extended 0x2345, indexed 3 bytes after the
// base register (0x0800).
constexpr t_addr direct_at = 0x0040, extended_at = 0x2345, index_base = 0x0800, indexed_at = 0x0803;

// The value matters only to the immediate form and the base register only to the indexed one. For
// immediates, word selects four hex digits instead of two; the indexed text comes out as "3,x" or
// "3,y", from 0x0803 - 0x0800.
std::string operand_text(mode m, unsigned immediate_value, bool word, const char *base = "x")
{
  char text[32];
  switch (m) {
  case mode::immediate:
    snprintf(text, sizeof text, word ? "#0x%04X" : "#0x%02X", immediate_value);
    break;
  case mode::direct:
    snprintf(text, sizeof text, "*0x%02X", unsigned(direct_at));   // "*": the direct form
    break;
  case mode::indexed:
    snprintf(text, sizeof text, "%u,%s", unsigned(indexed_at - index_base), base);
    break;
  case mode::extended:
    snprintf(text, sizeof text, "0x%04X", unsigned(extended_at));
    break;
  }
  return text;
}

// The immediate form has no address of its own and would fall through to the extended one, so
// callers must handle it before they ask.
t_addr operand_address(mode m) { return m == mode::direct ? direct_at : m == mode::indexed ? indexed_at : extended_at; }

// ------------------------------------------------------- 8-bit accumulators

struct byte_operation
{
  const char *stem;   // the mnemonic without its register letter
  // Returns both the register value expected afterwards and the expected flags. Compare and bit
  // test give the register back unchanged, which lets one check in the test loop cover
  // instructions that write a result and those that only set flags.
  alu8 (*reference)(uint8_t d, uint8_t m, uint8_t cc);
};

// The stem plus "a" or "b" must form the assembler's mnemonic, so "lda" becomes "ldaa" and "ora"
// becomes "oraa". The wrapped entries adapt functions that return flags alone to the common
// signature.
const byte_operation byte_operations[] = {
  { "sub", m6800_sub8 },
  { "cmp", [](uint8_t d, uint8_t m, uint8_t cc) { return alu8{ d, m6800_cmp8(d, m, cc) }; } },
  { "sbc", m6800_sbc8 },
  { "and", m6800_and8 },
  { "bit", [](uint8_t d, uint8_t m, uint8_t cc) { return alu8{ d, m6800_bit8(d, m, cc) }; } },
  { "lda", [](uint8_t, uint8_t m, uint8_t cc) { return alu8{ m, m6800_load8(m, cc) }; } },
  { "eor", m6800_eor8 },
  { "adc", m6800_adc8 },
  { "ora", m6800_or8 },
  { "add", m6800_add8 },
};

struct byte_case
{
  uint8_t reg, m, cc;
};

// Operand pairs at the edges of the arithmetic: 0x00 - 0x01 borrows, 0x7F + 0x01 overflows to
// 0x80, 0x80 + 0x80 gives 0 with a carry. 0x0F + 0x00 reaches 0x10 only when the incoming carry is
// added, so it tells ADC from ADD. The incoming flags vary too, so that bits an instruction must
// leave alone are seen both set and clear.
constexpr byte_case byte_cases[] = {
  { 0x00, 0x01, 0xC0 }, { 0x7F, 0x01, 0xC1 }, { 0x80, 0x80, 0xFF },
  { 0x5A, 0xA5, 0xD0 }, { 0x0F, 0x00, 0xC1 }, { 0x80, 0x00, 0xCE },
};

class Hc12ModesTest : public Hc12SlotsTest
{
};

TEST_F(Hc12ModesTest, AccumulatorFamiliesInEveryMode)
{
  struct instruction
  {
    const byte_operation *op;
    bool on_b;
    const mode_form *form;
  };
  // The two vectors run in parallel: entry i describes the instruction assembled into slot i, so
  // both must be filled in the same order. Ten stems, two accumulators and four forms give 80
  // slots.
  std::vector<instruction> slots;
  std::vector<std::string> lines;
  for (const byte_operation &op : byte_operations)
    for (bool on_b : { false, true })
      for (const mode_form &f : forms) {
        slots.push_back({ &op, on_b, &f });
        // The immediate operand is patched per case below.
        lines.push_back(std::string(op.stem) + (on_b ? "b " : "a ") + operand_text(f.m, 0, false));
      }
  ASSERT_TRUE(load_slots(lines));

  for (size_t i = 0; i < slots.size(); i++) {
    const instruction &in = slots[i];
    for (const byte_case &c : byte_cases) {
      SCOPED_TRACE(lines[i] + " reg " + std::to_string(c.reg) + " m " + std::to_string(c.m) + " cc " +
                   std::to_string(c.cc));
      // An immediate operand is part of the code, one byte after the opcode. Patching it there
      // lets each case use the code assembled once; the other forms get their operand at the
      // address built into the instruction text.
      if (in.form->m == mode::immediate)
        put(slot(i) + 1, { c.m });
      else
        put(operand_address(in.form->m), { c.m });
      uc.IX = index_base;
      // A fixed value that no case uses as register or operand, so an instruction that reaches the
      // wrong accumulator changes it or shows a wrong result.
      const uint8_t other = 0x3C;
      uc.acc.A = in.on_b ? other : c.reg;
      uc.acc.B = in.on_b ? c.reg : other;
      uc.CC = c.cc;
      const step_result r = step(slot(i));
      const alu8 expected = in.op->reference(c.reg, c.m, c.cc);
      EXPECT_EQ(r.stop, resGO);
      EXPECT_EQ(in.on_b ? uc.acc.B : uc.acc.A, expected.result);
      EXPECT_EQ(in.on_b ? uc.acc.A : uc.acc.B, other);
      EXPECT_EQ(uc.CC, expected.cc);
      EXPECT_EQ(uc.PC, slot(i) + in.form->length8);
      EXPECT_EQ(r.reads, in.form->reads_per_byte);
      EXPECT_EQ(r.writes, 0u);
      EXPECT_EQ(r.cycles, in.form->cycles8);
    }
  }
}

// -------------------------------------------------------- 16-bit operations

enum class reg16 { d, x, y, sp };

// The default branch stands for SP. D is read and written as one 16-bit register here and in
// set_value, so the word tests need no knowledge of its two halves.
uint16_t value_of(cl_m68hc12 &uc, reg16 r)
{
  switch (r) {
  case reg16::d: return uc.D();
  case reg16::x: return uc.IX;
  case reg16::y: return uc.IY;
  default: return uc.SP;
  }
}

void set_value(cl_m68hc12 &uc, reg16 r, uint16_t v)
{
  switch (r) {
  case reg16::d: uc.cell_D.write(v); break;
  case reg16::x: uc.IX = v; break;
  case reg16::y: uc.IY = v; break;
  default: uc.SP = v; break;
  }
}

struct word_operation
{
  const char *mnemonic;
  // The register the case value is loaded into before the step and the result is read from after
  // it.
  reg16 reg;
  alu16 (*reference)(uint16_t p, uint16_t m, uint8_t cc);
};

// Hands the register operand back as the result, so the common result check also proves that a
// compare leaves its register alone.
alu16 compare16(uint16_t p, uint16_t m, uint8_t cc) { return { p, hc12_cmp16(p, m, cc) }; }
alu16 load16(uint16_t, uint16_t m, uint8_t cc) { return { m, m6800_load16(m, cc) }; }

const word_operation word_operations[] = {
  { "subd", reg16::d, hc12_sub16 }, { "addd", reg16::d, hc12_add16 }, { "cpd", reg16::d, compare16 },
  { "cpy", reg16::y, compare16 },   { "cpx", reg16::x, compare16 },   { "cps", reg16::sp, compare16 },
  { "ldd", reg16::d, load16 },      { "ldy", reg16::y, load16 },      { "ldx", reg16::x, load16 },
  { "lds", reg16::sp, load16 },
};

struct word_case
{
  uint16_t reg, m;
  uint8_t cc;
};

// SUBD 0x8000 - 1 = 0x7FFF with V; ADDD 0xFFFF + 1 = 0 with Z and C.
constexpr word_case word_cases[] = {
  { 0x8000, 0x0001, 0xC0 }, { 0xFFFF, 0x0001, 0xC0 }, { 0x1234, 0x1234, 0xFF },
  { 0x0000, 0x8000, 0xD1 }, { 0x7FFF, 0xFFFF, 0xC2 },
};

TEST_F(Hc12ModesTest, WordFamiliesInEveryMode)
{
  struct instruction
  {
    const word_operation *op;
    const mode_form *form;
  };
  // Parallel to lines, as in the byte test: ten operations in four forms make 40 slots, and the
  // index ties a description to its code.
  std::vector<instruction> slots;
  std::vector<std::string> lines;
  for (const word_operation &op : word_operations)
    for (const mode_form &f : forms) {
      // The base must differ from the tested register, because the case value overwrites that
      // register: LDX indexed from X would start from the case's 0x8000 instead of 0x0800 and miss
      // the operand at 0x0803.
      slots.push_back({ &op, &f });
      // An X operation indexes from Y, every other from X.
      lines.push_back(std::string(op.mnemonic) + " " + operand_text(f.m, 0, true, op.reg == reg16::x ? "y" : "x"));
    }
  ASSERT_TRUE(load_slots(lines));

  for (size_t i = 0; i < slots.size(); i++) {
    const instruction &in = slots[i];
    for (const word_case &c : word_cases) {
      SCOPED_TRACE(lines[i] + " reg " + std::to_string(c.reg) + " m " + std::to_string(c.m));
      put_word(in.form->m == mode::immediate ? slot(i) + 1 : operand_address(in.form->m), c.m);
      // All registers get defaults first and the tested one is overwritten by set_value
      // afterwards. In the reverse order the defaults would wipe out the case value.
      uc.IX = uc.IY = index_base;
      uc.SP = 0x0C00;
      uc.cell_D.write(0x5AA5);
      set_value(uc, in.op->reg, c.reg);
      uc.CC = c.cc;
      const step_result r = step(slot(i));
      const alu16 expected = in.op->reference(c.reg, c.m, c.cc);
      EXPECT_EQ(r.stop, resGO);
      EXPECT_EQ(value_of(uc, in.op->reg), expected.result);
      EXPECT_EQ(uc.CC, expected.cc);
      EXPECT_EQ(uc.PC, slot(i) + in.form->length16);
      // Two operand bytes: 2 reads for direct and extended, 0 for immediate and indexed.
      EXPECT_EQ(r.reads, 2 * in.form->reads_per_byte);
      EXPECT_EQ(r.cycles, in.form->cycles16);
    }
  }
}

// ------------------------------------------------------------------- stores

TEST_F(Hc12ModesTest, StoresIndexedAndExtended)
{
  struct row
  {
    const char *mnemonic;
    int bytes;
    // For the byte stores the D entry is only a filler that keeps the index base on X; the flag b
    // picks the accumulator.
    reg16 reg;   // for the word stores; the byte stores take A or B
    bool b;
  };
  const row rows[] = {
    { "staa", 1, reg16::d, false }, { "stab", 1, reg16::d, true }, { "std", 2, reg16::d, false },
    { "sty", 2, reg16::y, false },  { "stx", 2, reg16::x, false }, { "sts", 2, reg16::sp, false },
  };
  struct form
  {
    mode m;
    uint32_t cycles;
  };
  const form store_forms[] = { { mode::indexed, 2 }, { mode::extended, 3 } };
  std::vector<std::string> lines;
  // Slots are laid out mnemonic first, then form. The checking loops below must nest the same way,
  // since they follow the layout with a running index.
  for (const row &rw : rows)
    for (const form &f : store_forms)
      lines.push_back(std::string(rw.mnemonic) + " " + operand_text(f.m, 0, false, rw.reg == reg16::x ? "y" : "x"));
  ASSERT_TRUE(load_slots(lines));

  // Chosen so that byte and word stores disagree on the flags. With 0x00FF, STAA stores 0xFF and
  // is negative while STD stores a positive word; with 0x8001 it is the other way round, as the
  // low byte is 0x01.
  const uint16_t values[] = { 0x8001, 0x0000, 0x00FF };
  size_t i = 0;
  for (const row &rw : rows)
    for (const form &f : store_forms) {
      for (uint16_t v : values)
        for (uint8_t cc : { uint8_t(0xC0), uint8_t(0xFF) }) {
          SCOPED_TRACE(lines[i] + " value " + std::to_string(v) + " cc " + std::to_string(cc));
          const t_addr at = operand_address(f.m);
          // Filler behind the operand shows how far a store reaches: a byte store must leave the
          // second and third bytes at 0xEE, a word store the third.
          put(at, { 0xEE, 0xEE, 0xEE });
          uc.IX = uc.IY = index_base;
          uc.SP = 0x0C00;
          uc.cell_D.write(0x1234);
          uint8_t expected_cc;
          // The source register is set after the defaults above, or they would overwrite the value
          // to be stored. A store sets its flags from the stored value as a load does, hence the
          // load functions as reference.
          if (rw.bytes == 1) {
            (rw.b ? uc.acc.B : uc.acc.A) = uint8_t(v);
            expected_cc = m6800_load8(uint8_t(v), cc);
          } else {
            set_value(uc, rw.reg, v);
            expected_cc = m6800_load16(v, cc);
          }
          uc.CC = cc;
          const step_result r = step(slot(i));
          EXPECT_EQ(r.stop, resGO);
          EXPECT_EQ(uc.CC, expected_cc);
          if (rw.bytes == 1) {
            EXPECT_EQ(byte_at(at), uint8_t(v));
            EXPECT_EQ(byte_at(at + 1), 0xEE);
          } else {
            EXPECT_EQ(byte_at(at), v >> 8);
            EXPECT_EQ(byte_at(at + 1), uint8_t(v));
          }
          EXPECT_EQ(byte_at(at + 2), 0xEE);
          // An extended byte store counts a read it does not make.
          EXPECT_EQ(r.reads, rw.bytes == 1 && f.m == mode::extended ? 1u : 0u);
          EXPECT_EQ(r.writes, uint32_t(rw.bytes));
          EXPECT_EQ(r.cycles, f.cycles);
        }
      // Advances once per instruction, outside the loops over values and flags, which all reuse
      // the same slot.
      i++;
    }
}

// ------------------------------------------------ read-modify-write, clear

TEST_F(Hc12ModesTest, MemoryModifyForms)
{
  struct row
  {
    const char *line;
    alu8 (*reference)(uint8_t d, uint8_t cc);
    // A nonzero read count also marks the extended rows: the test loop picks 0x2345 or the indexed
    // address 0x0803 from it. A new row must keep that pairing.
    uint32_t reads, cycles;
  };
  const row rows[] = {
    { "neg 0x2345", m6800_neg8, 1, 3 },  { "com 0x2345", m6800_com8, 1, 3 },
    { "inc 0x2345", m6800_inc8, 1, 3 },  { "dec 0x2345", m6800_dec8, 1, 3 },
    { "lsr 0x2345", m6800_lsr8, 1, 3 },  { "rol 0x2345", m6800_rol8, 1, 3 },
    { "ror 0x2345", m6800_ror8, 1, 3 },  { "asr 0x2345", m6800_asr8, 1, 3 },
    { "asl 0x2345", m6800_asl8, 1, 3 },
    { "clr 0x2345", [](uint8_t, uint8_t cc) { return m6800_clr8(cc); }, 1, 3 },
    // Indexed: one write counted, no read.
    { "asl 3,x", m6800_asl8, 0, 3 },
    { "clr 3,x", [](uint8_t, uint8_t cc) { return m6800_clr8(cc); }, 0, 2 },
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));

  for (size_t i = 0; i < std::size(rows); i++)
    for (uint8_t value : { 0x00, 0x01, 0x7F, 0x80, 0xFF })
      for (uint8_t cc : { uint8_t(0xC0), uint8_t(0xF1) }) {
        // The two flag values differ in the incoming carry, which the rotates shift in: ROR of
        // 0x01 gives 0x00 with carry clear and 0x80 with carry set, and leaves the carry set in
        // both cases.
        SCOPED_TRACE(lines[i] + " value " + std::to_string(value) + " cc " + std::to_string(cc));
        const t_addr at = rows[i].reads ? extended_at : indexed_at;
        put(at, { value });
        uc.IX = index_base;
        uc.CC = cc;
        const step_result r = step(slot(i));
        const alu8 expected = rows[i].reference(value, cc);
        EXPECT_EQ(r.stop, resGO);
        EXPECT_EQ(byte_at(at), expected.result);
        EXPECT_EQ(uc.CC, expected.cc);
        EXPECT_EQ(r.reads, rows[i].reads);
        EXPECT_EQ(r.writes, 1u);
        EXPECT_EQ(r.cycles, rows[i].cycles);
      }
}

// -------------------------------------------------------- clear and test

TEST_F(Hc12ModesTest, ClearAndTestForms)
{
  struct row
  {
    const char *line;
    uint32_t reads, cycles;
    // Both false means a test instruction or NOP, which must leave the accumulators as they were.
    bool clears_a, clears_b;
  };
  const row rows[] = {
    { "clra", 0, 1, true, false }, { "clrb", 0, 1, false, true }, { "tsta", 0, 1, false, false },
    { "tstb", 0, 1, false, false }, { "tst 3,x", 0, 2, false, false }, { "tst 0x2345", 1, 3, false, false },
    { "nop", 0, 1, false, false },
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));

  for (size_t i = 0; i < std::size(rows); i++)
    for (uint8_t value : { 0x00, 0x80, 0x7F })
      for (uint8_t cc : { uint8_t(0xC0), uint8_t(0xFF) }) {
        SCOPED_TRACE(lines[i] + " value " + std::to_string(value) + " cc " + std::to_string(cc));
        // One value in both accumulators and both memory places lets a single flag expectation
        // serve every form of TST.
        uc.acc.A = uc.acc.B = value;
        put(indexed_at, { value });
        put(extended_at, { value });
        uc.IX = index_base;
        uc.CC = cc;
        const step_result r = step(slot(i));
        const bool nop = std::string(rows[i].line) == "nop";
        // NOP keeps the incoming flags, a clear sets them whatever the value was, and the
        // remaining rows take theirs from the tested value.
        const uint8_t expected_cc = nop                                        ? cc
                                    : rows[i].clears_a || rows[i].clears_b ? m6800_clr8(cc).cc
                                                                            : m6800_tst8(value, cc);
        EXPECT_EQ(r.stop, resGO);
        EXPECT_EQ(uc.CC, expected_cc);
        EXPECT_EQ(uc.acc.A, rows[i].clears_a ? 0 : value);
        EXPECT_EQ(uc.acc.B, rows[i].clears_b ? 0 : value);
        EXPECT_EQ(r.reads, rows[i].reads);
        EXPECT_EQ(r.writes, 0u);
        EXPECT_EQ(r.cycles, rows[i].cycles);
      }
}

// ------------------------------------------------------------ cycle classes

TEST_F(Hc12ModesTest, IndexedCyclesFollowThePostbyteClass)
{
  struct row
  {
    const char *line;
    uint32_t cycles;
  };
  // Each instruction appears with postbytes of differing cost: short offsets and register forms
  // are cheapest, a 16-bit offset costs more and the indirect forms most. EORB takes 3, 4 and 6
  // cycles, TST 2, 3 and 5, MAXA 4, 6 and 7.
  const row rows[] = {
    { "eorb 3,x", 3 },        { "eorb 0x1234,x", 4 }, { "eorb [d,x]", 6 }, { "eorb [0x10,x]", 6 },
    { "eorb 0x80,x", 3 },     { "eorb 2,x+", 3 },     { "eorb b,x", 3 },   { "tst 3,x", 2 },
    { "tst 0x1234,x", 3 },    { "tst [d,x]", 5 },     { "staa 0x1234,x", 3 }, { "ldd [d,x]", 6 },
    { "maxa 3,x", 4 },        { "maxa 0x1234,x", 6 }, { "maxa [d,x]", 7 }, { "emaxd 0x1234,x", 6 },
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));
  for (size_t i = 0; i < std::size(rows); i++) {
    // Both registers are set again for each row because some rows change them: "2,x+" advances X
    // by 2, LDD and EMAXD write D. With D at 0x0010, "[d,x]" takes its pointer from 0x0810.
    uc.IX = index_base;
    uc.cell_D.write(0x0010);
    const step_result r = step(slot(i));
    EXPECT_EQ(r.stop, resGO) << lines[i];
    EXPECT_EQ(r.cycles, rows[i].cycles) << lines[i];
  }
}

// ---------------------------------------------------- page-0x18 inherents

TEST_F(Hc12ModesTest, AccumulatorPairInstructionsOfPage18)
{
  struct row
  {
    const char *line;
    alu8 (*reference)(uint8_t a, uint8_t b, uint8_t cc);
  };
  // The order must match the list given to load_slots below, as row i is run from slot i.
  const row rows[] = {
    { "aba", m6800_add8 },
    { "sba", m6800_sub8 },
    { "cba", [](uint8_t a, uint8_t b, uint8_t cc) { return alu8{ a, m6800_cmp8(a, b, cc) }; } },
  };
  ASSERT_TRUE(load_slots({ "aba", "sba", "cba" }));
  // Here the register field is A and the operand field is B. 0x0F + 0x01 carries out of the low
  // nibble, which exercises the half carry of ABA.
  const byte_case cases[] = { { 0x0F, 0x01, 0xC0 }, { 0x80, 0x80, 0xFF }, { 0x00, 0x01, 0xD0 } };
  for (size_t i = 0; i < std::size(rows); i++)
    for (const byte_case &c : cases) {
      SCOPED_TRACE(rows[i].line);
      uc.acc.A = c.reg;
      uc.acc.B = c.m;
      uc.CC = c.cc;
      const step_result r = step(slot(i));
      const alu8 expected = rows[i].reference(c.reg, c.m, c.cc);
      EXPECT_EQ(r.stop, resGO);
      EXPECT_EQ(uc.acc.A, expected.result);
      EXPECT_EQ(uc.acc.B, c.m);
      EXPECT_EQ(uc.CC, expected.cc);
      EXPECT_EQ(r.cycles, 2u);
      EXPECT_EQ(uc.PC, slot(i) + 2);
    }
}

TEST_F(Hc12ModesTest, Page18ArithmeticTakesItsCycleCodes)
{
  struct row
  {
    const char *line;
    uint32_t cycles;
    t_addr length;
  };
  // Operands that divide without a fault; EMACS adds into 0x0900.
  const row rows[] = {
    { "daa", 3, 2 },   { "idiv", 12, 2 },  { "fdiv", 12, 2 },         { "emacs 0x0900", 13, 4 },
    { "emuls", 3, 2 }, { "edivs", 12, 2 }, { "idivs", 12, 2 },        { "tbl 0,x", 6, 3 },
    { "etbl 0,x", 10, 3 }, { "mina 0,x", 4, 3 }, { "emind 0,x", 4, 3 }, { "minm 0,x", 4, 3 },
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));
  for (size_t i = 0; i < std::size(rows); i++) {
    // Set for each row, since the divisions and EMULS overwrite their inputs. FDIV needs D below X
    // to give a fraction: 0x0100 over 0x0800 is one eighth, or 0x2000.
    uc.IX = 0x0800;
    uc.IY = 0x0810;
    uc.cell_D.write(0x0100);
    const step_result r = step(slot(i));
    EXPECT_EQ(r.stop, resGO) << lines[i];
    EXPECT_EQ(r.cycles, rows[i].cycles) << lines[i];
    EXPECT_EQ(uc.PC, slot(i) + rows[i].length) << lines[i];
  }
}

// The published set's EMAXM, EMINM, REVW, WAV and STOP are not executed here:
// they take the unimplemented-opcode trap like every page-0x18 code without
// an instruction.
TEST_F(Hc12ModesTest, Page18CodesWithoutAnInstructionTrap)
{
  for (uint8_t second : { 0x1E, 0x1F, 0x3B, 0x3C, 0x3E }) {
    SCOPED_TRACE(second);
    // The trap vector: the handler starts at 0x3000, where the PC must end up.
    put(0xFFF8, { 0x30, 0x00 });
    put(0x2000, { 0x18, second, 0x00, 0x00 });
    uc.SP = 0x0C00;
    uc.CC = 0xC0;
    uc.IX = 0x1111;
    const step_result r = step(0x2000);
    EXPECT_EQ(r.stop, resGO);
    EXPECT_EQ(uc.PC, 0x3000u);
    // The trap stacks nine bytes: the return address, Y and X with two each, A, B and the flags.
    // SP goes from 0x0C00 to 0x0BF7.
    EXPECT_EQ(uc.SP, 0x0C00 - 9);
    // The interrupt mask was clear in the 0xC0 loaded above, so it is the trap that sets it.
    EXPECT_EQ(uc.CC & 0x10, 0x10);
    EXPECT_EQ(uc.IX, 0x1111);
    EXPECT_EQ(byte_at(0x0BFF), 0x02);   // return address low: after the two bytes
    EXPECT_EQ(r.cycles, 11u);
  }
}

// BRA ... BLE: each takes its branch exactly where the table of the
// conditions says, for every NZVC value (taken: two extra cycles).
TEST_F(Hc12ModesTest, ShortBranchHandlersBranchByTheirCondition)
{
  for (int n = 0; n < 16; n++)
    for (uint8_t nzvc = 0; nzvc < 16; nzvc++) {
      SCOPED_TRACE(std::to_string(n) + " nzvc " + std::to_string(nzvc));
      // The offset counts from the end of the two-byte instruction, so a taken branch lands at
      // 0x2002 + 0x10 = 0x2012.
      put(0x2000, { uint8_t(0x20 + n), 0x10 });
      uc.CC = uint8_t(0xC0 | nzvc);
      const step_result r = step(0x2000);
      const bool taken = m6800_branch_taken(n, nzvc);
      EXPECT_EQ(r.stop, resGO);
      EXPECT_EQ(uc.PC, taken ? 0x2012u : 0x2002u);
      EXPECT_EQ(r.cycles, taken ? 3u : 1u);
      EXPECT_EQ(uc.CC, uint8_t(0xC0 | nzvc));
    }
}

// The handlers of LBRA ... LBLE pass their second byte on; the long-branch
// operation itself belongs to the control-flow code.
TEST_F(Hc12ModesTest, LongBranchHandlersBranchByTheirCondition)
{
  for (int n = 0; n < 16; n++)
    for (uint8_t nzvc = 0; nzvc < 16; nzvc++) {
      SCOPED_TRACE(std::to_string(n) + " nzvc " + std::to_string(nzvc));
      // A 16-bit offset, high byte first, counted from the end of the four-byte instruction:
      // 0x2004 + 0x0100 = 0x2104 when taken.
      put(0x2000, { 0x18, uint8_t(0x20 + n), 0x01, 0x00 });
      uc.CC = uint8_t(0xC0 | nzvc);
      const step_result r = step(0x2000);
      const bool taken = m6800_branch_taken(n, nzvc);
      EXPECT_EQ(r.stop, resGO);
      EXPECT_EQ(uc.PC, taken ? 0x2104u : 0x2004u);
      EXPECT_EQ(r.cycles, taken ? 3u : 1u);
    }
}

}  // namespace
