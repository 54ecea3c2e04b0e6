// The opcode map against a transcription of the HC12 opcode tables, kept in the
// shape of those tables (groups of consecutive opcodes, the 0x80-0xFF grid with
// its column rules), so that a slip in either one shows as a difference.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cpu/hc12_indexed.h"
#include "cpu/hc12_tables.h"

namespace {

// Packed cycle codes, named by their counts for cycle classes 0/1/2.
constexpr int32_t c2_3_5 = 0x532;
// Read the hex digits from the right: 0x643 means 3 cycles for class 0, 4 for class 1 and 6 for
// class 2.
constexpr int32_t c3_4_6 = 0x643;
constexpr int32_t c4_6_7 = 0x764;
// One hex digit per class still suffices, because the 10 cycles of class 2 fit as A.
constexpr int32_t c8_9_10 = 0xA98;

struct expected_op
{
  // False for both kinds of opcode without an instruction: blank rows on page 0, which have no
  // text, and trap rows on page 0x18, which do. The comparison tells the two apart by the text.
  bool has_setup = false;
  std::string text;
  int length = 0;
  int32_t cycles = 0;
  bool defined = false;  // set once by the transcription
};

using expected_page = std::array<expected_op, 256>;

// Consecutive opcodes that share length and cycles; no texts means no setup.
struct group
{
  // Opcode of the first text; text i belongs to opcode first + i.
  int first;
  std::vector<const char *> texts;
  int length;
  int32_t cycles;
};

// Fills the length and cycle columns of groups without texts. add_groups skips such groups before
// it copies anything, so the -1 never reaches an expected row.
constexpr int none = -1;

// Returns void because a failed ASSERT leaves the function with a plain return. The opcodes after
// a double entry then stay undefined, and expect_page_equals reports the first of them as missing.
void add_groups(expected_page &page, const std::vector<group> &groups, const char *page_name)
{
  for (const group &g : groups) {
    // A group without texts still stands for one opcode, which has to be marked as defined, so
    // that a deliberate gap differs from a forgotten one.
    const int count = g.texts.empty() ? 1 : int(g.texts.size());
    for (int i = 0; i < count; i++) {
      expected_op &op = page[g.first + i];
      ASSERT_FALSE(op.defined) << page_name << " opcode " << g.first + i << " transcribed twice";
      op.defined = true;
      if (g.texts.empty())
        continue;
      // Replaces the whole entry, so the defined mark has to be given again as the last value.
      op = { true, g.texts[i], g.length, g.cycles, true };
    }
  }
}

// The groups fill 0x00-0x7F and the grid 0x80-0xFF, so together they define each opcode once.
// Lengths here are negative exactly for the rows with an indexed operand, such as -2 for "JMP %p";
// their cycles are packed by class where the postbyte changes the time.
expected_page transcribed_page0()
{
  expected_page page{};
  add_groups(page,
             {
                 { 0x00, {}, none, none },
                 { 0x01, { "MEM" }, 1, 5 },
                 { 0x02, { "INY" }, 1, 1 },
                 { 0x03, { "DEY" }, 1, 1 },
                 { 0x04, {}, none, none },
                 { 0x05, { "JMP %p" }, -2, c3_4_6 },
                 { 0x06, { "JMP %e" }, 3, 4 },
                 { 0x07, { "BSR %r" }, 2, 4 },
                 { 0x08, { "INX" }, 1, 1 },
                 { 0x09, { "DEX" }, 1, 1 },
                 { 0x0A, { "RTC" }, 1, 7 },
                 { 0x0B, { "RTI" }, 1, 8 },
                 { 0x0C, { "BSET %p,%b" }, -4, 4 },
                 { 0x0D, { "BCLR %p,%b" }, -4, 4 },
                 { 0x0E, { "BRSET %p,%b,%r" }, -4, 5 },
                 { 0x0F, { "BRCLR %p,%b,%r" }, -4, 5 },
                 { 0x10, { "ANDCC %b" }, 2, 1 },
                 { 0x11, { "EDIV" }, 1, 11 },
                 { 0x12, { "MUL" }, 1, 1 },
                 { 0x13, { "EMUL" }, 1, 3 },
                 { 0x14, { "ORCC %b" }, 2, 1 },
                 { 0x15, { "JSR %p" }, -2, c4_6_7 },
                 { 0x16, { "JSR %e" }, 3, 4 },
                 { 0x17, { "JSR %d" }, 2, 4 },
                 { 0x18, {}, none, none },
                 { 0x19, { "LEAY %p" }, -2, c2_3_5 },
                 { 0x1A, { "LEAX %p" }, -2, c2_3_5 },
                 { 0x1B, { "LEAS %p" }, -2, c2_3_5 },
                 { 0x1C, { "BSET %e,%b" }, 4, 4 },
                 { 0x1D, { "BCLR %e,%b" }, 4, 4 },
                 { 0x1E, { "BRSET %e,%b,%r" }, 5, 5 },
                 { 0x1F, { "BRCLR %e,%b,%r" }, 5, 5 },
                 { 0x20,
                   { "BRA %r", "BRN %r", "BHI %r", "BLS %r", "BCC %r", "BCS %r", "BNE %r", "BEQ %r",
                     "BVC %r", "BVS %r", "BPL %r", "BMI %r", "BGE %r", "BLT %r", "BGT %r", "BLE %r" },
                   2, 1 },
                 { 0x30, { "PULX", "PULY", "PULA", "PULB" }, 1, 3 },
                 { 0x34, { "PSHX", "PSHY", "PSHA", "PSHB" }, 1, 2 },
                 { 0x38, { "PULC" }, 1, 3 },
                 { 0x39, { "PSHC" }, 1, 2 },
                 { 0x3A, { "PULD" }, 1, 3 },
                 { 0x3B, { "PSHD" }, 1, 2 },
                 { 0x3C, {}, none, none },
                 { 0x3D, { "RTS" }, 1, 5 },
                 { 0x3E, {}, none, none },
                 { 0x3F, { "SWI" }, 1, 9 },
                 { 0x40, { "NEGA", "COMA", "INCA", "DECA", "LSRA", "ROLA", "RORA", "ASRA", "ASLA" }, 1, 1 },
                 { 0x49, { "LSRD" }, 1, 1 },
                 { 0x4A, { "CALL 'ep'" }, 4, 7 },
                 { 0x4B, { "CALL 'ip'" }, -2, c8_9_10 },
                 { 0x4C, { "BSET %d,%b" }, 3, 4 },
                 { 0x4D, { "BCLR %d,%b" }, 3, 4 },
                 { 0x4E, { "BRSET %d,%b,%r" }, 4, 5 },
                 { 0x4F, { "BRCLR %d,%b,%r" }, 4, 5 },
                 { 0x50, { "NEGB", "COMB", "INCB", "DECB", "LSRB", "ROLB", "RORB", "ASRB", "ASLB" }, 1, 1 },
                 { 0x59, { "LSLD" }, 1, 1 },
                 { 0x5A, { "STAA %d", "STAB %d", "STD %d", "STY %d", "STX %d", "STS %d" }, 2, 2 },
                 { 0x60,
                   { "NEG %p", "COM %p", "INC %p", "DEC %p", "LSR %p", "ROL %p", "ROR %p", "ASR %p",
                     "ASL %p" },
                   -2, c3_4_6 },
                 { 0x69, { "CLR %p" }, -2, c2_3_5 },
                 { 0x6A, { "STAA %p", "STAB %p", "STD %p", "STY %p", "STX %p", "STS %p" }, -2, c2_3_5 },
                 { 0x70,
                   { "NEG %e", "COM %e", "INC %e", "DEC %e", "LSR %e", "ROL %e", "ROR %e", "ASR %e",
                     "ASL %e" },
                   3, 3 },
                 { 0x79, { "CLR %e" }, 3, 3 },
                 { 0x7A, { "STAA %e", "STAB %e", "STD %e", "STY %e", "STX %e", "STS %e" }, 3, 3 },
             },
             "page 0");

  // 0x80-0xFF: opcode = column + row.
  static const char *const grid[16][8] = {
    { "SUBA %b", "SUBA %d", "SUBA %p", "SUBA %e", "SUBB %b", "SUBB %d", "SUBB %p", "SUBB %e" },
    { "CMPA %b", "CMPA %d", "CMPA %p", "CMPA %e", "CMPB %b", "CMPB %d", "CMPB %p", "CMPB %e" },
    { "SBCA %b", "SBCA %d", "SBCA %p", "SBCA %e", "SBCB %b", "SBCB %d", "SBCB %p", "SBCB %e" },
    { "SUBD %B", "SUBD %D", "SUBD %p", "SUBD %E", "ADDD %B", "ADDD %D", "ADDD %p", "ADDD %E" },
    { "ANDA %b", "ANDA %d", "ANDA %p", "ANDA %e", "ANDB %b", "ANDB %d", "ANDB %p", "ANDB %e" },
    { "BITA %b", "BITA %d", "BITA %p", "BITA %e", "BITB %b", "BITB %d", "BITB %p", "BITB %e" },
    { "LDAA %b", "LDAA %d", "LDAA %p", "LDAA %e", "LDAB %b", "LDAB %d", "LDAB %p", "LDAB %e" },
    { "CLRA", "TSTA", "NOP", "%T", "CLRB", "TSTB", "TST %p", "TST %e" },
    { "EORA %b", "EORA %d", "EORA %p", "EORA %e", "EORB %b", "EORB %d", "EORB %p", "EORB %e" },
    { "ADCA %b", "ADCA %d", "ADCA %p", "ADCA %e", "ADCB %b", "ADCB %d", "ADCB %p", "ADCB %e" },
    { "ORAA %b", "ORAA %d", "ORAA %p", "ORAA %e", "ORAB %b", "ORAB %d", "ORAB %p", "ORAB %e" },
    { "ADDA %b", "ADDA %d", "ADDA %p", "ADDA %e", "ADDB %b", "ADDB %d", "ADDB %p", "ADDB %e" },
    { "CPD %B", "CPD %D", "CPD %p", "CPD %E", "LDD %B", "LDD %D", "LDD %p", "LDD %E" },
    { "CPY %B", "CPY %D", "CPY %p", "CPY %E", "LDY %B", "LDY %D", "LDY %p", "LDY %E" },
    { "CPX %B", "CPX %D", "CPX %p", "CPX %E", "LDX %B", "LDX %D", "LDX %p", "LDX %E" },
    { "CPS %B", "CPS %D", "CPS %p", "CPS %E", "LDS %B", "LDS %D", "LDS %p", "LDS %E" },
  };
  for (int row = 0; row < 16; row++)
    for (int col = 0; col < 8; col++) {
      // Columns are the high digit, rows the low one: row 3, column 6 is 0x80 + 0x60 + 3 = 0xE3,
      // "ADDD %p".
      const int opcode = 0x80 + col * 0x10 + row;
      std::string text = grid[row][col];
      int length = 0;
      int32_t cycles = 0;
      // Columns 4-7 repeat the four operand forms of columns 0-3, so the remainder alone gives the
      // form.
      switch (col % 4) {
      case 0:  // immediate
        // The search is case-sensitive: "%B" marks a 16-bit immediate, "%b" an 8-bit one. "SUBD
        // %B" gets 3 bytes and 2 cycles, "SUBA %b" 2 bytes and 1 cycle.
        if (text.find("%B") != std::string::npos)
          length = 3, cycles = 2;
        else
          length = 2, cycles = 1;
        break;
      case 1:  // direct
        length = 2, cycles = 3;
        break;
      case 2:  // indexed
        length = -2, cycles = c3_4_6;
        break;
      case 3:  // extended
        length = 3, cycles = 3;
        break;
      }
      // Must follow the column rules, whose values it replaces. Row 7 holds CLR, TST, NOP and the
      // transfer instead of one operation in four forms; 0xF7, "TST %e", is absent because the
      // extended column already fits it.
      switch (opcode) {  // the exceptions of row 0x07
      case 0x87:
      case 0x97:
      case 0xA7:
      case 0xC7:
      case 0xD7:
        length = 1, cycles = 1;
        break;
      case 0xB7:
        length = 2, cycles = 1;
        break;
      case 0xE7:
        length = -2, cycles = c2_3_5;
        break;
      }
      EXPECT_FALSE(page[opcode].defined) << "page 0 opcode " << opcode << " transcribed twice";
      page[opcode] = { true, text, length, cycles, true };
    }
  return page;
}

// Lengths on this page include the 0x18 prefix, so an inherent instruction such as ABA has 2 and
// the indexed minimum and maximum rows -3.
expected_page transcribed_page18()
{
  expected_page page{};
  add_groups(page,
             {
                 { 0x00, { "MOVW 'IMID'" }, 5, 4 },
                 { 0x01, { "MOVW 'EXID'" }, 5, 5 },
                 { 0x02, { "MOVW 'IDID'" }, 4, 5 },
                 { 0x03, { "MOVW 'IMEX'" }, 6, 5 },
                 { 0x04, { "MOVW 'EXEX'" }, 6, 6 },
                 { 0x05, { "MOVW 'IDEX'" }, 5, 5 },
                 { 0x06, { "ABA" }, 2, 2 },
                 { 0x07, { "DAA" }, 2, 3 },
                 { 0x08, { "MOVB 'imid'" }, 4, 4 },
                 { 0x09, { "MOVB 'exid'" }, 5, 5 },
                 { 0x0A, { "MOVB 'idid'" }, 4, 5 },
                 { 0x0B, { "MOVB 'imex'" }, 5, 4 },
                 { 0x0C, { "MOVB 'exex'" }, 6, 6 },
                 { 0x0D, { "MOVB 'idex'" }, 5, 5 },
                 { 0x0E, { "TAB" }, 2, 2 },
                 { 0x0F, { "TBA" }, 2, 2 },
                 { 0x10, { "IDIV" }, 2, 12 },
                 { 0x11, { "FDIV" }, 2, 12 },
                 { 0x12, { "EMACS 'em'" }, 4, 13 },
                 { 0x13, { "EMULS" }, 2, 3 },
                 { 0x14, { "EDIVS" }, 2, 12 },
                 { 0x15, { "IDIVS" }, 2, 12 },
                 { 0x16, { "SBA" }, 2, 2 },
                 { 0x17, { "CBA" }, 2, 2 },
                 { 0x18, { "MAXA %p" }, -3, c4_6_7 },
                 { 0x19, { "MINA %p" }, -3, c4_6_7 },
                 { 0x1A, { "EMAXD %P" }, -3, c4_6_7 },
                 { 0x1B, { "EMIND %P" }, -3, c4_6_7 },
                 { 0x1C, { "MAXM %p" }, -3, c4_6_7 },
                 { 0x1D, { "MINM %p" }, -3, c4_6_7 },
                 { 0x20,
                   { "LBRA %R", "LBRN %R", "LBHI %R", "LBLS %R", "LBCC %R", "LBCS %R", "LBNE %R",
                     "LBEQ %R", "LBVC %R", "LBVS %R", "LBPL %R", "LBMI %R", "LBGE %R", "LBLT %R",
                     "LBGT %R", "LBLE %R" },
                   4, 1 },
                 { 0x3A, { "REV" }, 2, 3 },
                 { 0x3D, { "TBL %p" }, -3, 6 },
                 { 0x3F, { "ETBL %P" }, -3, 10 },
             },
             "page 0x18");

  // Every other second byte keeps the trap row.
  std::vector<int> traps = { 0x1E, 0x1F, 0x3B, 0x3C, 0x3E };
  // Adds the ten bytes 0x30-0x39 to the five single ones; the next loop adds the 192 from 0x40 up.
  for (int b = 0x30; b <= 0x39; b++)
    traps.push_back(b);
  for (int b = 0x40; b <= 0xFF; b++)
    traps.push_back(b);
  // 5 + 10 + 192 trap bytes, which with the 49 instructions transcribed above make up the 256 of
  // the page.
  EXPECT_EQ(traps.size(), 207u);
  for (int b : traps) {
    EXPECT_FALSE(page[b].defined) << "page 0x18 byte " << b << " transcribed twice";
    char text[16];
    // Lower-case hex digits, as the map's own texts have them: "TRAP $1e", not "TRAP $1E".
    std::snprintf(text, sizeof text, "TRAP $%02x", b);
    // No setup, yet a real length and cycle count: the trap takes both opcode bytes and 11 cycles.
    page[b] = { false, text, 2, 11, true };
  }
  return page;
}

// Rows whose text begins "JSR ", "BSR " or "CALL ".
const std::set<int> page0_calls = { 0x07, 0x15, 0x16, 0x17, 0x4A, 0x4B };

// Compares the map row by row and then checks the number of rows with a setup. An opcode absent
// from the transcription ends the comparison, as there is nothing to compare it with.
void expect_page_equals(const std::array<hc12_map_entry, 256> &ops, const expected_page &want, int setups,
                        const char *page_name)
{
  int count = 0;
  for (int b = 0; b < 256; b++) {
    SCOPED_TRACE(std::string(page_name) + " byte " + std::to_string(b));
    ASSERT_TRUE(want[b].defined) << "missing from the transcription";
    // Only blank page-0 rows stop here. Trap rows also lack a setup but carry a text, so they go
    // on to the full comparison of length and cycles.
    if (!want[b].has_setup && want[b].text.empty()) {  // page 0 without setup: default row
      EXPECT_FALSE(ops[b].has_setup);
      EXPECT_STREQ(ops[b].text, "");
      EXPECT_EQ(ops[b].length, 1);
      EXPECT_EQ(ops[b].cycle_code, 0);
      continue;
    }
    count += ops[b].has_setup;
    EXPECT_EQ(ops[b].has_setup, want[b].has_setup);
    // Made into a string so that the characters are compared; two plain pointers would be compared
    // by address.
    EXPECT_EQ(std::string(ops[b].text), want[b].text);
    EXPECT_EQ(ops[b].length, want[b].length);
    EXPECT_EQ(ops[b].cycle_code, want[b].cycles);
  }
  EXPECT_EQ(count, setups);
}

TEST(Hc12OpcodeMap, Page0EqualsTheOpcodeTable)
{
  // 251 is 256 less the five opcodes transcribed without a text: 0x00, 0x04, 0x18, 0x3C and 0x3E.
  expect_page_equals(hc12_page0_map, transcribed_page0(), 251, "page 0");
}

TEST(Hc12OpcodeMap, Page18EqualsTheOpcodeTableAndTrapsTheRest)
{
  // 49 is 0x00-0x1D (30 rows), the 16 long branches and the three single codes 0x3A, 0x3D and
  // 0x3F.
  expect_page_equals(hc12_page18_map, transcribed_page18(), 49, "page 0x18");
}

TEST(Hc12OpcodeMap, CallFlagFollowsTheRowText)
{
  for (int b = 0; b < 256; b++) {
    EXPECT_EQ(hc12_is_call(hc12_page0_map[b].text), page0_calls.count(b) ? 1 : 0) << "page 0 byte " << b;
    // No page-0x18 row counts as a call; the long branches begin with "LB", which is no call
    // prefix.
    EXPECT_EQ(hc12_is_call(hc12_page18_map[b].text), 0) << "page 0x18 byte " << b;
  }
  // Four characters for JSR and BSR, five for CALL: the blank counts.
  struct
  {
    const char *text;
    int is_call;
  } cases[] = { { "JSR %e", 1 }, { "BSR %r", 1 }, { "CALL 'ep'", 1 }, { "JSR", 0 },
                { "CALL", 0 },   { "JSRX", 0 },   { "JMP %e", 0 },    { "", 0 },
                { "LBSR %R", 0 } };
  for (const auto &c : cases)
    EXPECT_EQ(hc12_is_call(c.text), c.is_call) << c.text;
}

// The process-wide tables, built as the opcode wrapper builds them.
class Hc12RowTables : public ::testing::Test
{
protected:
  // The order matters. The default rows come first, the trap rows then cover page 0x18, and the
  // setups last overwrite the rows that have an instruction. Defaults run after the setups would
  // blank the mnemonics again.
  static void build()
  {
    hc12_set_default_rows();
    hc12_set_trap_rows();
// The map lists supply bare hex digits, which the paste turns into a number: byte 4A becomes 0x4A.
// Each list entry expands to two calls, one for the disassembly row and one for the cycle code.
#define SETUP0(byte, text, length, cycles)                                                         \
  hc12_set_disassembly_row(0, 0x##byte, text, ' ', length);                                        \
  hc12_set_cycle_code(0, 0x##byte, cycles);
#define SETUP18(byte, text, length, cycles)                                                        \
  hc12_set_disassembly_row(0x18, 0x##byte, text, ' ', length);                                     \
  hc12_set_cycle_code(0x18, 0x##byte, cycles);
    // Each list applies the macro to all of its entries, so the rows set here come from the same
    // source as the map and need no second list.
    HC12_PAGE0(SETUP0)
    HC12_PAGE18(SETUP18)
#undef SETUP0
#undef SETUP18
  }
};

TEST_F(Hc12RowTables, DefaultRowsBeforeAnySetup)
{
  // The tables are shared by the whole process and may hold rows from an earlier test, so this
  // resets them first instead of relying on test order.
  hc12_set_default_rows();
  for (const dis_row *rows : { hc12_dis_rows, hc12_dis_rows18 })
    for (int i = 0; i < 257; i++) {
      SCOPED_TRACE(i);
      // The 257th row closes the table with code 0; its other fields are the same as those of the
      // ordinary default rows.
      EXPECT_EQ(rows[i].code, i < 256 ? uint64_t(i) : 0u);
      EXPECT_EQ(rows[i].mask, 0xFFu);
      EXPECT_EQ(rows[i].branch, ' ');
      EXPECT_EQ(rows[i].length, 1);
      // A null mnemonic must end the test here, before the string is compared.
      ASSERT_NE(rows[i].mnemonic, nullptr);
      EXPECT_STREQ(rows[i].mnemonic, "");
      EXPECT_EQ(rows[i].is_call, 0);
      EXPECT_EQ(rows[i].spare_flag, 1);
    }
}

TEST_F(Hc12RowTables, EveryRowAndCycleCodeAfterSetup)
{
  build();
  const expected_page page0 = transcribed_page0();
  const expected_page page18 = transcribed_page18();
  for (int b = 0; b < 256; b++) {
    SCOPED_TRACE(b);
    const dis_row &r0 = hc12_dis_rows[b];
    EXPECT_EQ(r0.code, uint64_t(b));
    EXPECT_EQ(r0.mask, 0xFFu);
    EXPECT_EQ(r0.branch, ' ');
    EXPECT_EQ(r0.spare_flag, 1);
    EXPECT_EQ(std::string(r0.mnemonic), page0[b].text);
    // Page-0 opcodes without a setup keep the default length of 1, while the transcription leaves
    // 0 for them, so the expected value is chosen by case. The cycle code two lines below has the
    // same choice with 0.
    EXPECT_EQ(r0.length, page0[b].has_setup ? page0[b].length : 1);
    EXPECT_EQ(hc12_cycles[b], page0[b].has_setup ? page0[b].cycles : 0);
    EXPECT_EQ(r0.is_call, page0_calls.count(b) ? 1 : 0);

    const dis_row &r18 = hc12_dis_rows18[b];
    EXPECT_EQ(r18.code, uint64_t(b));
    EXPECT_EQ(r18.mask, 0xFFu);
    EXPECT_EQ(r18.branch, ' ');
    EXPECT_EQ(r18.spare_flag, 1);
    EXPECT_EQ(std::string(r18.mnemonic), page18[b].text);
    // Page 0x18 needs no such choice, because its trap rows are transcribed with their own length
    // and cycles.
    EXPECT_EQ(r18.length, page18[b].length);
    EXPECT_EQ(hc12_cycles18[b], page18[b].cycles);
    EXPECT_EQ(r18.is_call, 0);
  }
  // The closing rows are untouched.
  EXPECT_EQ(hc12_dis_rows[256].code, 0u);
  EXPECT_STREQ(hc12_dis_rows[256].mnemonic, "");
  EXPECT_EQ(hc12_dis_rows18[256].code, 0u);
  EXPECT_STREQ(hc12_dis_rows18[256].mnemonic, "");
}

TEST_F(Hc12RowTables, EdgeRows)
{
  build();
  // One sample of each kind of row: blank page-0 rows, calls beside a jump of the same shape, and
  // both ends of the trap range 0x40-0xFF.
  struct
  {
    int page, byte;
    const char *text;
    int length;
    int32_t cycles;
    int is_call;
  } cases[] = {
    { 0, 0x00, "", 1, 0, 0 },            { 0, 0x3C, "", 1, 0, 0 },
    { 0, 0x3E, "", 1, 0, 0 },            { 0, 0x07, "BSR %r", 2, 4, 1 },
    { 0, 0x06, "JMP %e", 3, 4, 0 },      { 0, 0x16, "JSR %e", 3, 4, 1 },
    { 0x18, 0x1E, "TRAP $1e", 2, 11, 0 }, { 0x18, 0x3B, "TRAP $3b", 2, 11, 0 },
    { 0x18, 0x40, "TRAP $40", 2, 11, 0 }, { 0x18, 0xFF, "TRAP $ff", 2, 11, 0 },
    { 0x18, 0x20, "LBRA %R", 4, 1, 0 },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.byte));
    const dis_row &row = (c.page == 0 ? hc12_dis_rows : hc12_dis_rows18)[c.byte];
    EXPECT_STREQ(row.mnemonic, c.text);
    EXPECT_EQ(row.length, c.length);
    EXPECT_EQ((c.page == 0 ? hc12_cycles : hc12_cycles18)[c.byte], c.cycles);
    EXPECT_EQ(row.is_call, c.is_call);
  }
}

TEST_F(Hc12RowTables, OtherPagesChangeNothing)
{
  build();
  // Copies of all four tables, the closing rows included, taken after a full build so that there
  // is real content to damage.
  dis_row rows0[257], rows18[257];
  int32_t cycles0[256], cycles18[256];
  std::memcpy(rows0, hc12_dis_rows, sizeof rows0);
  std::memcpy(rows18, hc12_dis_rows18, sizeof rows18);
  std::memcpy(cycles0, hc12_cycles, sizeof cycles0);
  std::memcpy(cycles18, hc12_cycles18, sizeof cycles18);

  // Pages 1, 2 and 0x19 do not exist. The bytes are valid indexes and the values differ from the
  // rows stored there, so a write to either table would show in the comparisons below.
  hc12_set_cycle_code(1, 0x20, 99);
  hc12_set_disassembly_row(2, 0x20, "JSR %e", 'x', 7);
  hc12_set_disassembly_row(0x19, 0x00, "JSR %e", 'x', 7);

  // Compares raw bytes, so a mnemonic counts as unchanged only if its pointer is the same, not
  // merely its characters.
  EXPECT_EQ(std::memcmp(rows0, hc12_dis_rows, sizeof rows0), 0);
  EXPECT_EQ(std::memcmp(rows18, hc12_dis_rows18, sizeof rows18), 0);
  EXPECT_EQ(std::memcmp(cycles0, hc12_cycles, sizeof cycles0), 0);
  EXPECT_EQ(std::memcmp(cycles18, hc12_cycles18, sizeof cycles18), 0);
}

TEST_F(Hc12RowTables, RebuildingKeepsTheSameTexts)
{
  // Each new CPU object rebuilds the tables; the trap texts are not made again.
  build();
  // Keeps the pointers, not copies of the texts. EXPECT_EQ on them after the second build compares
  // addresses, which proves that no new string was made and that pointers taken earlier still
  // match the tables.
  const char *trap = hc12_dis_rows18[0x40].mnemonic;
  const char *lbra = hc12_dis_rows18[0x20].mnemonic;
  build();
  EXPECT_EQ(hc12_dis_rows18[0x40].mnemonic, trap);
  EXPECT_EQ(hc12_dis_rows18[0x20].mnemonic, lbra);
}

TEST(Hc12CycleCode, PackedCodesPickTheCountOfTheCycleClass)
{
  struct
  {
    // Codes of three hex digits are unpacked by class; smaller ones are plain counts for all
    // classes. So 0x764 gives 4, 6 or 7, while 11 stays 11 and 0xFF stays 255 instead of being
    // split into digits.
    int32_t code;
    int class0, class1, class2;
  } cases[] = {
    { 0x532, 2, 3, 5 }, { 0x643, 3, 4, 6 }, { 0x764, 4, 6, 7 }, { 0xA98, 8, 9, 10 },
    { 5, 5, 5, 5 },     { 11, 11, 11, 11 }, { 0, 0, 0, 0 },     { 0xFF, 0xFF, 0xFF, 0xFF },
  };
  for (const auto &c : cases) {
    EXPECT_EQ(hc12_cycle_count(c.code, 0), c.class0) << std::hex << c.code;
    EXPECT_EQ(hc12_cycle_count(c.code, 1), c.class1) << std::hex << c.code;
    EXPECT_EQ(hc12_cycle_count(c.code, 2), c.class2) << std::hex << c.code;
  }
}

TEST(Hc12CycleCode, IndexedInstructionsCountByPostbyte)
{
  struct
  {
    int page, byte;
    // The postbyte decides the cycle class, and the class picks the count from the opcode's code.
    // EORB with 0xE2 has class 1, so 0x643 yields 4; TBL has the plain code 6 and takes 6 cycles
    // even with the indirect 0xE7.
    uint8_t postbyte;
    int cycles;
    const char *what;
  } cases[] = {
    { 0, 0xE8, 0xE2, 4, "EORB 16-bit offset" },  { 0, 0xE8, 0x05, 3, "EORB 5-bit offset" },
    { 0, 0xE8, 0xE7, 6, "EORB [D,X]" },          { 0, 0xE8, 0xE0, 3, "EORB 9-bit offset" },
    { 0, 0xE7, 0x05, 2, "TST 5-bit offset" },    { 0, 0xE7, 0xE2, 3, "TST 16-bit offset" },
    { 0, 0xE7, 0xE3, 5, "TST [16-bit,X]" },      { 0, 0x4B, 0x05, 8, "CALL 5-bit offset" },
    { 0, 0x4B, 0xFA, 9, "CALL 16-bit offset,PC" }, { 0, 0x4B, 0xE7, 10, "CALL [D,X]" },
    { 0, 0x60, 0x3F, 3, "NEG post-decrement" },  { 0, 0xA6, 0xE6, 3, "LDAA D,X" },
    { 0x18, 0x18, 0xE2, 6, "MAXA 16-bit offset" }, { 0x18, 0x18, 0xE7, 7, "MAXA [D,X]" },
    { 0x18, 0x18, 0x05, 4, "MAXA 5-bit offset" }, { 0x18, 0x3D, 0xE7, 6, "TBL [D,X]" },
  };
  for (const auto &c : cases) {
    // Takes the code from the real map instead of a literal, so the test covers map, postbyte
    // decoding and unpacking together.
    const hc12_map_entry &op = (c.page == 0 ? hc12_page0_map : hc12_page18_map)[c.byte];
    EXPECT_EQ(hc12_cycle_count(op.cycle_code, hc12_indexed_cycle_class(c.postbyte)), c.cycles) << c.what;
  }
}

TEST(Hc12Postbyte, ClassExtensionBytesAndCycleClass)
{
  struct
  {
    uint8_t pb;
    // The extension is the number of offset bytes after the postbyte. The cycle class is 1 for a
    // 16-bit offset, 2 for the indirect forms and 0 otherwise, so a 9-bit offset adds a byte
    // without a slower class.
    int mode_class, extension, cycle_class;
    bool indirect;
  } cases[] = {
    { 0x00, 1, 0, 0, false }, { 0x10, 1, 0, 0, false }, { 0x0F, 1, 0, 0, false },
    { 0xDF, 1, 0, 0, false }, { 0x20, 3, 0, 0, false }, { 0x3F, 3, 0, 0, false },
    { 0x6F, 3, 0, 0, false }, { 0xBF, 3, 0, 0, false }, { 0xE0, 2, 1, 0, false },
    { 0xE1, 2, 1, 0, false }, { 0xF9, 2, 1, 0, false }, { 0xE2, 2, 2, 1, false },
    { 0xFA, 2, 2, 1, false }, { 0xE3, 5, 2, 2, true },  { 0xFB, 5, 2, 2, true },
    { 0xE4, 4, 0, 0, false }, { 0xE5, 4, 0, 0, false }, { 0xE6, 4, 0, 0, false },
    { 0xF6, 4, 0, 0, false }, { 0xE7, 6, 0, 2, true },  { 0xFF, 6, 0, 2, true },
  };
  // The samples vary the register bits to show that they do not change the result: 0xE2 and 0xFA
  // differ only there. With bit 5 clear the postbyte is a 5-bit offset, up to 0xDF; with it set,
  // values below 0xC0 are the increment and decrement forms, and from 0xE0 the low three bits
  // decide.
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.pb));
    EXPECT_EQ(hc12_indexed_mode_class(c.pb), c.mode_class);
    EXPECT_EQ(hc12_indexed_extension_bytes(c.pb), c.extension);
    EXPECT_EQ(hc12_indexed_cycle_class(c.pb), c.cycle_class);
    EXPECT_EQ(hc12_indexed_is_indirect(c.pb), c.indirect);
  }
}

}  // namespace
