// Instruction texts and comments of the HC12 disassembler; mnemonics, branch
// targets, indexed operands and register names checked against the GNU HC12
// disassembler.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/hc12_disasm.h"
#include "cpu/hc12_indexed.h"
#include "cpu/tests/gnu_objdump.h"

namespace {

// Instruction bytes are written into a 64 KB array, and the text, comment, row and length the
// disassembler gives for them are compared with expected values, later with a GNU listing of the
// same bytes. The base fixture rebuilds the row tables, memory and registers before each test and
// hands out a fresh engine on that state, so a test places its bytes first and then asks. The row
// tables are shared by the whole process and one test overwrites a row, which is why they are
// rebuilt. The derived fixture lays many instructions out at a fixed spacing, runs the external
// tool over them and indexes its listing by address.
constexpr uint8_t nop = 0xA7;

// Builds the row tables as the opcode wrapper does.
void build_rows()
{
  hc12_set_default_rows();
  hc12_set_trap_rows();
  // These rows go in last, on top of the default and trap rows. An opcode without a setup keeps
  // what the two calls above gave it: 0x18 0x3E still reads "TRAP   $3e" and 0x00 gives an empty
  // text in the cases below.
  for (int b = 0; b < 256; b++) {
    if (hc12_page0_map[b].has_setup)
      hc12_set_disassembly_row(0, b, hc12_page0_map[b].text, ' ', hc12_page0_map[b].length);
    if (hc12_page18_map[b].has_setup)
      hc12_set_disassembly_row(0x18, b, hc12_page18_map[b].text, ' ', hc12_page18_map[b].length);
  }
}

// The memory bytes that no case sets: distinct enough that a comment showing
// the wrong address shows the wrong value.
constexpr uint8_t background(uint16_t address)
{
  // Neighbouring addresses differ by 7 and neighbouring pages by 13, modulo 256. For 0x1005 the
  // sum is 35 + 208 + 3 = 246, so 0xF6; 0x1006 gives 0xFD and 0x1007 wraps to 0x04. A comment on
  // 0x1005 therefore ends in f6fd04.
  return uint8_t((address * 7 + (address >> 8) * 13 + 3) & 0xFF);
}

// Holds the whole address space and the register values that the engine works on. Bytes written by
// one case stay in memory for the next cases of the same test, and a few expectations rely on
// that.
class Hc12Disassembler : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // FormatLanguage replaces the row of opcode 0x00 and leaves its mnemonic null. Without this
    // rebuild a later test in the same process would see that row.
    build_rows();
    for (int i = 0; i < 0x10000; i++)
      memory[i] = background(uint16_t(i));
    // The three bases lie far apart, so an effective address in a comment shows which register was
    // used. A and B together form D = 0x1234, with A as the high byte; "D,SP" therefore gives
    // 0x3F00 + 0x1234 = 0x5134.
    registers.ix = 0x1000;
    registers.iy = 0x2000;
    registers.sp = 0x3F00;
    registers.a = 0x12;
    registers.b = 0x34;
  }

  hc12_disassembler engine() const
  {
    // The same function serves as both readers here; RowsFromRawBytesCommentValuesThroughRead
    // passes two different ones to tell their uses apart. It captures the fixture, so it sees
    // bytes put into memory after the engine was made, and the engine must not outlive the
    // fixture.
    auto reader = [this](uint16_t address) { return memory[address]; };
    return hc12_disassembler(reader, reader, registers);
  }

  void put(uint16_t at, const std::vector<uint8_t> &bytes)
  {
    // The address is cut to 16 bits, so bytes placed at the top of memory continue at 0x0000.
    for (size_t i = 0; i < bytes.size(); i++)
      memory[uint16_t(at + i)] = bytes[i];
  }

  // High byte first, the order in which the HC12 stores words.
  void put_word(uint16_t at, uint16_t value) { put(at, { uint8_t(value >> 8), uint8_t(value) }); }

  std::string text_at(uint16_t at, const std::vector<uint8_t> &bytes, std::string *comment = nullptr)
  {
    // The bytes stay in memory after the call, so a test can ask for the length of the same
    // instruction later.
    put(at, bytes);
    return engine().disassemble(at, comment);
  }

  // The three bytes the indexed comment shows, from `address` on.
  std::string bytes3(uint16_t address) const
  {
    // Six hex digits and the terminating zero fit. The second and third addresses are cut to 16
    // bits, as a read past 0xFFFF would otherwise leave the array.
    char s[8];
    std::snprintf(s, sizeof s, "%02x%02x%02x", memory[address], memory[uint16_t(address + 1)],
                  memory[uint16_t(address + 2)]);
    return s;
  }

  std::string hex(unsigned value, int digits) const
  {
    char s[16];
    std::snprintf(s, sizeof s, "%0*x", digits, value);
    return s;
  }

  std::array<uint8_t, 0x10000> memory{};
  hc12_dis_registers registers;
};

TEST_F(Hc12Disassembler, EdgeCaseTexts)
{
  // Branch targets count from the end of the instruction. BRSET at 0x6000 is six bytes long, so
  // offset 5 gives 0x6006 + 5 = 0x600b. DBNE at 0x5000 is three bytes long and its postbyte 0x35
  // carries the sign of a 9-bit offset, so 0xFD means -3 and the target is 0x5003 - 3 = 0x5000.
  // CALL has a page byte after a plain indexed operand but none after an indirect one.
  struct
  {
    uint16_t at;
    std::vector<uint8_t> bytes;
    const char *text;
  } cases[] = {
    { 0x0800, { 0x86, 0x12 }, "LDAA   #$12" },
    { 0x0800, { 0x96, 0x40 }, "LDAA   $0040" },
    { 0x0800, { 0xA6, 0xE7 }, "LDAA   [D,X]" },
    { 0x0800, { 0xA6, 0x05 }, "LDAA   +5,X" },
    { 0x3000, { 0x20, 0xFE }, "BRA    $3000" },
    { 0x4000, { 0x18, 0x20, 0xFF, 0xFC }, "LBRA   $4000" },
    { 0x5000, { 0x04, 0x35, 0xFD }, "DBNE   X,$5000" },
    { 0x5000, { 0x04, 0xC0, 0x00 }, "-- invalid" },
    { 0x0800, { 0xB7, 0xC5 }, "XGDX" },
    { 0x0800, { 0xB7, 0x01 }, "TFR    A,B" },
    { 0x0800, { 0xB7, 0x08 }, "TFR/EXG INVALID" },
    { 0x6000, { 0x0E, 0xE2, 0x10, 0x00, 0xF0, 0x05 }, "BRSET  $+4096,X,#$f0,$600b" },
    { 0x0800, { 0x4B, 0xE3, 0x00, 0x10 }, "CALL   [$0010,X]" },
    { 0x0800, { 0x4B, 0x05, 0x31 }, "CALL   +5,X,$31" },
    { 0x0800, { 0x18, 0x3E }, "TRAP   $3e" },
    { 0x0800, { 0x00 }, "" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(text_at(c.at, c.bytes), c.text) << std::hex << "at " << c.at << ", first byte " << int(c.bytes[0]);

  // Reads the bytes that the loop above left at 0x6000. The two-byte offset of postbyte 0xE2 has
  // to be counted: opcode, postbyte, offset, mask and branch offset make 1 + 1 + 2 + 1 + 1 = 6.
  EXPECT_EQ(engine().instruction_length(0x6000), 6);  // the BRSET above
  put(0x0900, { 0x4B, 0xE3, 0x00, 0x10 });
  EXPECT_EQ(engine().instruction_length(0x0900), 4);
  put(0x0900, { 0x4B, 0x05, 0x31 });
  EXPECT_EQ(engine().instruction_length(0x0900), 3);
  // The length must not depend on the postbyte being valid: 0xC0 and 0xFF disassemble as "--
  // invalid" but still take three bytes, which keeps a listing in step with the code that follows.
  for (int pb : { 0x00, 0x35, 0xC0, 0xFF }) {
    put(0x0900, { 0x04, uint8_t(pb), 0x00 });
    EXPECT_EQ(engine().instruction_length(0x0900), 3) << pb;
  }
}

TEST_F(Hc12Disassembler, EdgeCaseComments)
{
  memory[0x0040] = 0x5A;
  std::string comment;
  EXPECT_EQ(text_at(0x0800, { 0x96, 0x40 }, &comment), "LDAA   $0040");
  EXPECT_EQ(comment, "; [$0040]=$5a");

  // Emptied so that the second expectation sees nothing of the first comment.
  comment.clear();
  EXPECT_EQ(text_at(0x0800, { 0xA6, 0x05 }, &comment), "LDAA   +5,X");
  EXPECT_EQ(comment, "; [X+5=1005]=$" + bytes3(0x1005));
}

// Every indexed form, with the effective address and bytes of its comment.
TEST_F(Hc12Disassembler, IndexedOperandsAndComments)
{
  put_word(0x1010, 0x4567);                     // pointer of [$0010,X]
  put_word(uint16_t(0x3F00 + 0x1234), 0x89AB);  // pointer of [D,SP]
  // The 9-bit offset has its sign in bit 0 of the postbyte: 0xE1 0x00 is -256 and 0xE0 0xFF is
  // +255. A 16-bit offset wraps, 0x1000 - 0x8000 = 0x9000. Pre-increment and pre-decrement show
  // the changed address (0x21 gives 0x1002), the post forms the unchanged one (0x38 gives 0x1000).
  // For the indirect forms the shown address is the pointer read from memory, such as 0x4567
  // stored at 0x1010, and not the place of the pointer.
  struct
  {
    std::vector<uint8_t> operand;
    const char *text;
    const char *comment_head;  // the comment up to its three bytes
    uint16_t shown;            // the address of the bytes shown
  } cases[] = {
    { { 0x05 }, "+5,X", "; [X+5=1005]=$", 0x1005 },
    { { 0x40 }, ",Y", "; [Y=2000]=$", 0x2000 },
    { { 0x90 }, "-16,SP", "; [SP-16=3ef0]=$", 0x3EF0 },
    { { 0xC0 }, ",PC", "; [PC=0802]=$", 0x0802 },
    { { 0xDF }, "-1,PC", "; [PC-1=0801]=$", 0x0801 },  // the postbyte itself
    { { 0xE2, 0x01, 0x2C }, "$+300,X", "; [+300=112c]=$", 0x112C },
    { { 0xF9, 0xFE }, "$-2,PC", "; [-2=0800]=$", 0x0800 },
    { { 0xE1, 0x00 }, "$-256,X", "; [-256=0f00]=$", 0x0F00 },
    { { 0xE0, 0xFF }, "$+255,X", "; [+255=10ff]=$", 0x10FF },
    { { 0xE8, 0x00 }, "$+0,Y", "; [2000]=$", 0x2000 },
    { { 0xE2, 0x80, 0x00 }, "$-32768,X", "; [-32768=9000]=$", 0x9000 },
    { { 0x21 }, "+2,+X", "; [1002]=$", 0x1002 },
    { { 0xB0 }, "+1,SP+", "; [3f00]=$", 0x3F00 },
    { { 0x6F }, "-1,-Y", "; [1fff]=$", 0x1FFF },
    { { 0x38 }, "-8,X-", "; [1000]=$", 0x1000 },
    { { 0x27 }, "+8,+X", "; [1008]=$", 0x1008 },
    { { 0xE4 }, "A,X", "; [1012]=$", 0x1012 },
    { { 0xED }, "B,Y", "; [2034]=$", 0x2034 },
    { { 0xF6 }, "D,SP", "; [5134]=$", 0x5134 },
    { { 0xE3, 0x00, 0x10 }, "[$0010,X]", "; [4567]=$", 0x4567 },
    { { 0xF7 }, "[D,SP]", "; [89ab]=$", 0x89AB },
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> bytes{ 0xA6 };
    bytes.insert(bytes.end(), c.operand.begin(), c.operand.end());
    std::string comment;
    EXPECT_EQ(text_at(0x0800, bytes, &comment), std::string("LDAA   ") + c.text);
    // The three bytes are fetched after text_at has stored the instruction. For "-1,PC" they start
    // at the postbyte itself, so a string built together with the table would hold the old
    // contents of 0x0801.
    EXPECT_EQ(comment, c.comment_head + bytes3(c.shown)) << c.text;
  }
}

TEST_F(Hc12Disassembler, IndexedOperandTextReturnsThePositionAfterTheOperand)
{
  struct
  {
    std::vector<uint8_t> operand;
    uint32_t after;
  } cases[] = { { { 0x05 }, 0x801 }, { { 0xE0, 0x10 }, 0x802 }, { { 0xE2, 0x10, 0x00 }, 0x803 },
                { { 0xE3, 0x10, 0x00 }, 0x803 }, { { 0xE7 }, 0x801 } };
  // The call gets the address of the postbyte, not of an opcode. The result is one byte further
  // for a lone postbyte, two for a 9-bit offset and three for a 16-bit offset, direct or indirect.
  for (const auto &c : cases) {
    put(0x0800, c.operand);
    std::string text;
    EXPECT_EQ(engine().indexed_operand_text(0x0800, text, nullptr, 1, 0, 0), c.after) << text;
  }

  // A PC base replaces the position after the postbyte; the addend moves the
  // bytes shown, not the address.
  put(0x0800, { 0xC4 });  // +4,PC
  std::string text, comment;
  // With the base 0x7000 the address is 0x7000 + 4 = 0x7004 and the bytes come from 0x7004 - 3 =
  // 0x7001. Counted from the byte after the postbyte it would have been 0x0805.
  engine().indexed_operand_text(0x0800, text, &comment, 2, -3, 0x7000);
  EXPECT_EQ(text, "+4,PC");
  EXPECT_EQ(comment, "; [PC+4=7004-3]=$" + bytes3(0x7001));
}

// Operands of the one-letter forms, with their comments.
TEST_F(Hc12Disassembler, PlainOperandsAndComments)
{
  // The word at 0x00FF crosses a page: its low byte must come from 0x0100, not from 0x0000. The
  // bytes at 0xFFFF and 0x0000 do the same for the end of the address space.
  memory[0x00FF] = 0xAB;
  memory[0x0100] = 0xCD;
  put_word(0x1234, 0xBEEF);
  memory[0xFFFF] = 0x11;
  memory[0x0000] = 0x22;
  // The expected comments are built while the table is initialised, so the words above must be
  // stored first and the addresses shown must lie clear of the instruction bytes at 0x0800. Branch
  // traces: BNE with 0x80 gives 0x0802 - 128 = 0x0782, LBNE 0x0804 + 0x7FFF = 0x8803, and BRA at
  // 0xFFF0 gives 0xFFF2 + 0x20, cut to 0x0012. For CALL [D,X] the pointer is read at 0x1000 +
  // 0x1234 = 0x2234.
  struct
  {
    uint16_t at;
    std::vector<uint8_t> bytes;
    const char *text;
    std::string comment;
  } cases[] = {
    { 0x0800, { 0xCC, 0x12, 0x34 }, "LDD    #$1234", "" },
    { 0x0800, { 0x10, 0xEF }, "ANDCC  #$ef", "" },
    { 0x0800, { 0xD6, 0xFF }, "LDAB   $00ff", "; [$00ff]=$ab" },
    { 0x0800, { 0xDC, 0xFF }, "LDD    $00ff", "; [$00ff]=$abcd" },
    { 0x0800, { 0xB6, 0x12, 0x34 }, "LDAA   $1234", "; [$1234]=$be" },
    { 0x0800, { 0xFC, 0x12, 0x34 }, "LDD    $1234", "; [$1234]=$beef" },
    { 0x0800, { 0xFC, 0xFF, 0xFF }, "LDD    $ffff", "; [$ffff]=$1122" },  // low byte from 0x0000
    { 0x0800, { 0x17, 0x40 }, "JSR    $0040", "; [$0040]=$" + hex(background(0x40), 2) },
    { 0x0800, { 0x07, 0x10 }, "BSR    $0812", "" },
    { 0x0800, { 0x26, 0x80 }, "BNE    $0782", "" },
    { 0xFFF0, { 0x20, 0x20 }, "BRA    $0012", "" },  // target wraps
    { 0x0800, { 0x18, 0x26, 0x7F, 0xFF }, "LBNE   $8803", "" },
    { 0xF000, { 0x18, 0x20, 0x20, 0x00 }, "LBRA   $1004", "" },
    { 0x0800, { 0x4A, 0x80, 0x00, 0x31 }, "CALL   $8000,$31", "" },
    { 0x0800, { 0x4B, 0xE2, 0x01, 0x00, 0x3C }, "CALL   $+256,X,$3c", "; [+256=1100]=$" + bytes3(0x1100) },
    { 0x0800, { 0x4B, 0xE7 }, "CALL   [D,X]", "; [" + hex(uint16_t(background(0x2234) << 8 | background(0x2235)), 4) + "]=$" +
                                                    bytes3(uint16_t(background(0x2234) << 8 | background(0x2235))) },
    { 0x0800, { 0x18, 0x3D, 0x05 }, "TBL    +5,X", "; [X+5=1005]=$" + bytes3(0x1005) },
    { 0x0800, { 0x18, 0x1A, 0xE0, 0x04 }, "EMAXD  $+4,X", "; [+4=1004]=$" + bytes3(0x1004) },
    { 0x0800, { 0x18, 0x3A }, "REV", "" },
    { 0x0800, { 0xA7 }, "NOP", "" },
    { 0x0800, { 0x3C }, "", "" },
    { 0x0800, { 0x18, 0xFF }, "TRAP   $ff", "" },
  };
  for (const auto &c : cases) {
    std::string comment;
    EXPECT_EQ(text_at(c.at, c.bytes, &comment), c.text);
    EXPECT_EQ(comment, c.comment) << c.text;
    // The comment is optional, and leaving it out must not change the text, for instance by
    // skipping operand bytes that are otherwise read for the comment.
    EXPECT_EQ(text_at(c.at, c.bytes, nullptr), c.text) << "without a comment";
  }
}

// BSET/BCLR take the mask from the last byte, BRSET/BRCLR the mask from the
// second to last and the offset from the last, whatever the operand before.
TEST_F(Hc12Disassembler, BitInstructions)
{
  memory[0x0040] = 0x77;
  // The length of the operand moves the mask, the offset and the branch base. With a direct
  // address BRCLR is four bytes long and 0xFC gives 0x0804 - 4 = 0x0800; with an extended address
  // it is five and 0x10 gives 0x0815; with a 16-bit indirect offset it is six and 0x80 gives
  // 0x0806 - 128 = 0x0786.
  struct
  {
    uint16_t at;
    std::vector<uint8_t> bytes;
    const char *text;
  } cases[] = {
    { 0x0800, { 0x4C, 0x40, 0x81 }, "BSET   $0040,#$81" },
    { 0x0800, { 0x4D, 0x40, 0x81 }, "BCLR   $0040,#$81" },
    { 0x0800, { 0x4E, 0x40, 0x81, 0x10 }, "BRSET  $0040,#$81,$0814" },
    { 0x0800, { 0x4F, 0x40, 0x81, 0xFC }, "BRCLR  $0040,#$81,$0800" },
    { 0x0800, { 0x1C, 0x12, 0x34, 0x81 }, "BSET   $1234,#$81" },
    { 0x0800, { 0x1F, 0x12, 0x34, 0x81, 0x10 }, "BRCLR  $1234,#$81,$0815" },
    { 0x0800, { 0x0C, 0x05, 0x81 }, "BSET   +5,X,#$81" },
    { 0x0800, { 0x0D, 0xE1, 0x00, 0x81 }, "BCLR   $-256,X,#$81" },
    { 0x0800, { 0x0D, 0xE2, 0x01, 0x00, 0x81 }, "BCLR   $+256,X,#$81" },
    { 0x0800, { 0x0E, 0xE7, 0x81, 0x10 }, "BRSET  [D,X],#$81,$0814" },
    { 0x0800, { 0x0F, 0xE3, 0x00, 0x10, 0x81, 0x80 }, "BRCLR  [$0010,X],#$81,$0786" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(text_at(c.at, c.bytes), c.text);

  std::string comment;
  // The comment shows the byte at the operand address. Neither the mask nor the branch target adds
  // to it.
  text_at(0x0800, { 0x4E, 0x40, 0x81, 0x10 }, &comment);
  EXPECT_EQ(comment, "; [$0040]=$77");
}

TEST_F(Hc12Disassembler, TransferExchangeAndLoopPostbytes)
{
  // A transfer postbyte has the exchange flag in bit 7, the source in bits 6-4 and the destination
  // in bits 2-0. Code 3 is TMP3 as a source and TMP2 as a destination, so 0xB3 reads "EXG
  // TMP3,TMP2". A loop postbyte has the operation in bits 7-5, the offset's sign in bit 4 and the
  // register in bits 2-0: 0xBF 0x00 is IBNE on SP with offset -256, so 0x0803 - 0x100 = 0x0703.
  struct
  {
    std::vector<uint8_t> bytes;
    const char *text;
  } cases[] = {
    { { 0xB7, 0x02 }, "TAP" },           { { 0xB7, 0x20 }, "TPA" },
    { { 0xB7, 0x57 }, "TXS" },           { { 0xB7, 0x67 }, "TYS" },
    { { 0xB7, 0x75 }, "TSX" },           { { 0xB7, 0x76 }, "TSY" },
    { { 0xB7, 0xC6 }, "XGDY" },          { { 0xB7, 0x04 }, "TFR    A,D" },
    { { 0xB7, 0x30 }, "TFR    TMP3,A" }, { { 0xB7, 0x03 }, "TFR    A,TMP2" },
    { { 0xB7, 0xB3 }, "EXG    TMP3,TMP2" }, { { 0xB7, 0xF4 }, "EXG    SP,D" },
    { { 0xB7, 0x27 }, "TFR    CCR,SP" }, { { 0xB7, 0xFF }, "TFR/EXG INVALID" },
    { { 0x04, 0x00, 0x10 }, "DBEQ   A,$0813" },
    { { 0x04, 0x41, 0x10 }, "TBEQ   B,$0813" },
    { { 0x04, 0xA4, 0x10 }, "IBNE   D,$0813" },
    { { 0x04, 0x62, 0x10 }, "TBNE   -,$0813" },
    { { 0x04, 0x93, 0xFF }, "IBEQ   -,$0802" },
    { { 0x04, 0xBF, 0x00 }, "IBNE   SP,$0703" },
    { { 0x04, 0x0E, 0x10 }, "DBEQ   Y,$0813" },  // bit 3 is not looked at
    { { 0x04, 0xFF, 0x10 }, "-- invalid" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(text_at(0x0800, c.bytes), c.text);

  // The loop form starts at the postbyte and leaves the position after the offset byte. The "x"
  // shows that the text is appended to what is already there.
  uint32_t position = 0x0801;
  std::string text = "x";
  put(0x0800, { 0x04, 0x35, 0xFD });
  EXPECT_EQ(engine().loop_operand_text(position, text, nullptr), "xDBNE   X,$0800");
  EXPECT_EQ(position, 0x0803u);
  // The transfer form counts differently: the position given is that of the opcode, and it is left
  // on the postbyte at 0x0801. A caller that treats both forms alike would read the wrong byte.
  position = 0x0800;
  text.clear();
  put(0x0800, { 0xB7, 0x01 });
  engine().transfer_operand_text(position, text, nullptr);
  EXPECT_EQ(position, 0x0801u);
  EXPECT_EQ(text, "TFR    A,B");
}

// The moves and EMACS, whose operands are laid out by a quoted word.
TEST_F(Hc12Disassembler, SpecialOperandForms)
{
  put_word(0x1234, 0xBEEF);
  put_word(0x5678, 0xCAFE);
  put_word(0x1000, 0xFFFF);   // at IX
  put_word(0x2000, 0x0102);   // at IY
  put_word(0x4000, 0xFFFF);   // EMACS operand: -2 as 32 bits
  put_word(0x4002, 0xFFFE);
  // In the bytes an indexed postbyte comes before an immediate or extended operand, while the text
  // has the source first: 0x18 0x00 0x05 0x12 0x34 reads "#$1234, +5,X". The MOVB comments show
  // one byte of a memory operand where MOVW shows two, "be" against "beef". The comment strings
  // are built before the cases run, so the words above have to be in place already.
  struct
  {
    std::vector<uint8_t> bytes;
    const char *text;
    std::string comment;
  } cases[] = {
    { { 0x18, 0x00, 0x05, 0x12, 0x34 }, "MOVW   #$1234, +5,X", "; [X+5=1005]=$" + bytes3(0x1005) },
    { { 0x18, 0x08, 0x40, 0x12 }, "MOVB   #$12, ,Y", "; [Y=2000]=$" + bytes3(0x2000) },
    { { 0x18, 0x01, 0x20, 0x12, 0x34 }, "MOVW   $1234, +1,+X", "; [1234]=beef; [1001]=$" + bytes3(0x1001) },
    { { 0x18, 0x09, 0x20, 0x12, 0x34 }, "MOVB   $1234, +1,+X", "; [1234]=be; [1001]=$" + bytes3(0x1001) },
    { { 0x18, 0x02, 0xE4, 0x71 }, "MOVW   A,X, +2,Y+", "; [1012]=$" + bytes3(0x1012) + "; [2000]=$" + bytes3(0x2000) },
    { { 0x18, 0x0A, 0x05, 0x5F }, "MOVB   +5,X, -1,Y", "; [X+5=1005]=$" + bytes3(0x1005) + "; [Y-1=1fff]=$" + bytes3(0x1FFF) },
    { { 0x18, 0x03, 0xAB, 0xCD, 0x12, 0x34 }, "MOVW   #$abcd, $1234", "; [1234]=beef" },
    { { 0x18, 0x0B, 0xAB, 0x12, 0x34 }, "MOVB   #$ab, $1234", "; [1234]=be" },
    { { 0x18, 0x04, 0x12, 0x34, 0x56, 0x78 }, "MOVW   $1234, $5678", "; [1234]=beef [5678]=cafe" },
    { { 0x18, 0x0C, 0x12, 0x34, 0x56, 0x78 }, "MOVB   $1234, $5678", "; [1234]=be [5678]=ca" },
    { { 0x18, 0x05, 0xE5, 0x56, 0x78 }, "MOVW   B,X, $5678", "; [1034]=$" + bytes3(0x1034) + " [5678]=cafe" },
    { { 0x18, 0x0D, 0xE5, 0x56, 0x78 }, "MOVB   B,X, $5678", "; [1034]=$" + bytes3(0x1034) + " [5678]=ca" },
    { { 0x18, 0x12, 0x40, 0x00 }, "EMACS  $4000",
      "; [X=1000]=ffff,+65535 [Y=2000]=0102,+258 [4000]=fffffffe,-2" },
  };
  for (const auto &c : cases) {
    std::string comment;
    EXPECT_EQ(text_at(0x0800, c.bytes, &comment), c.text);
    EXPECT_EQ(comment, c.comment) << c.text;
    EXPECT_EQ(text_at(0x0800, c.bytes, nullptr), c.text) << "without a comment";
  }
}

// A PC-relative postbyte of a move shows the bytes at its effective address
// plus the move's addend; other postbytes get none.
TEST_F(Hc12Disassembler, PcRelativeMoveOperandsShowBytesBesideTheAddress)
{
  put_word(0x1234, 0xBEEF);
  memory[0x5678] = 0xCA;
  struct
  {
    std::vector<uint8_t> bytes;
    const char *text;
    // The comment is these parts with the three bytes at each address between them.
    std::vector<const char *> parts;
    // Addresses are kept instead of finished strings because some of them lie inside the
    // instruction, which is not in memory until the case runs.
    std::vector<uint16_t> shown;
  } cases[] = {
    // The PC base is the address after the postbyte: 0x0803, or 0x0804 for a
    // second postbyte.
    { { 0x18, 0x00, 0xC0, 0x12, 0x34 }, "MOVW   #$1234, ,PC", { "; [PC=0803+2]=$", "" }, { 0x0805 } },
    { { 0x18, 0x08, 0xC1, 0x12 }, "MOVB   #$12, +1,PC", { "; [PC+1=0804+1]=$", "" }, { 0x0805 } },
    { { 0x18, 0x01, 0xC0, 0x12, 0x34 }, "MOVW   $1234, ,PC", { "; [1234]=beef; [PC=0803+2]=$", "" }, { 0x0805 } },
    { { 0x18, 0x09, 0xC0, 0x12, 0x34 }, "MOVB   $1234, ,PC", { "; [1234]=be; [PC=0803+2]=$", "" }, { 0x0805 } },
    { { 0x18, 0x0A, 0xC0, 0xC0 }, "MOVB   ,PC, ,PC", { "; [PC=0803-1]=$", "; [PC=0804+1]=$", "" }, { 0x0802, 0x0805 } },
    { { 0x18, 0x02, 0x05, 0xC0 }, "MOVW   +5,X, ,PC", { "; [X+5=1005]=$", "; [PC=0804+1]=$", "" }, { 0x1005, 0x0805 } },
    { { 0x18, 0x0D, 0xC0, 0x56, 0x78 }, "MOVB   ,PC, $5678", { "; [PC=0803-2]=$", " [5678]=ca" }, { 0x0801 } },
  };
  for (const auto &c : cases) {
    std::string comment;
    EXPECT_EQ(text_at(0x0800, c.bytes, &comment), c.text);
    // There is one more part than there are addresses, so parts[i + 1] exists for each of them.
    // For MOVB ,PC, ,PC the source shows 0x0803 - 1 = 0x0802, which is its own postbyte, and the
    // destination 0x0804 + 1 = 0x0805.
    std::string expected = c.parts[0];
    for (size_t i = 0; i < c.shown.size(); i++)
      expected += bytes3(c.shown[i]) + c.parts[i + 1];
    EXPECT_EQ(comment, expected) << c.text;
  }
}

// The format language itself, on rows of our own.
TEST_F(Hc12Disassembler, FormatLanguage)
{
  // The mnemonic is padded to six characters before its blank, so operands start at column 7
  // unless the mnemonic is longer. A doubled percent sign is no escape: "100%%" yields "100".
  struct
  {
    const char *format;
    const char *text;
  } cases[] = {
    { "AB X  Y", "AB     X  Y" },         // the first blank pads to 6, later ones are copied
    { "LONGER %b", "LONGER #$12" },       // six characters need no padding
    { "LONGEST %b", "LONGEST #$12" },
    { "Q %q%b", "Q      #$12" },          // an unknown letter inserts nothing
    { "Q ''%b''", "Q      '#$12'" },      // an empty pair of quotes is one quote
    { "Q 'zz'%b", "Q      #$12" },        // an unknown word inserts nothing
    { "Q %", "Q      " },
    { "NOBLANK", "NOBLANK" },
    { "Q 100%%", "Q      100" },
    { "LD %x", "LD     $12,X" },
    { "", "" },
  };
  memory[0x0900] = 0x00;
  memory[0x0901] = 0x12;
  for (const auto &c : cases) {
    // The row of opcode 0x00 is replaced for each format. Its length of 2 covers the opcode and
    // the operand byte 0x12 at 0x0901.
    hc12_set_disassembly_row(0, 0x00, c.format, ' ', 2);
    EXPECT_EQ(engine().disassemble(0x0900, nullptr), c.text) << c.format;
  }

  // The operand 0x12 is added to X, 0x1000 + 0x12 = 0x1012. The capital letter shows a word there,
  // the small one a byte.
  put_word(0x1012, 0xABCD);
  std::string comment;
  hc12_set_disassembly_row(0, 0x00, "LD %X", ' ', 2);
  EXPECT_EQ(engine().disassemble(0x0900, &comment), "LD     $12,X");
  EXPECT_EQ(comment, "; [$1012]=$abcd");
  comment.clear();
  hc12_set_disassembly_row(0, 0x00, "LD %x", ' ', 2);
  engine().disassemble(0x0900, &comment);
  EXPECT_EQ(comment, "; [$1012]=$ab");

  // A row without a mnemonic is still returned by row_at, so callers have to check the field as
  // well as the pointer. The text falls back to a fixed message.
  hc12_dis_rows[0].mnemonic = nullptr;
  EXPECT_EQ(engine().row_at(0x0900), &hc12_dis_rows[0]);
  EXPECT_EQ(engine().disassemble(0x0900, nullptr), "-- UNKNOWN/INVALID");
}

TEST_F(Hc12Disassembler, RowOfTheInstruction)
{
  put(0x0800, { 0x86, 0x12, 0x18, 0x20, 0xFF, 0xFC });
  EXPECT_EQ(engine().row_at(0x0800), &hc12_dis_rows[0x86]);
  EXPECT_EQ(engine().row_at(0x0802), &hc12_dis_rows18[0x20]);
  // The page prefix is the last byte of memory, so the second opcode byte must be fetched from
  // 0x0000.
  memory[0xFFFF] = 0x18;
  memory[0x0000] = 0x3E;
  EXPECT_EQ(engine().row_at(0xFFFF), &hc12_dis_rows18[0x3E]);
  EXPECT_EQ(engine().disassemble(0xFFFF, nullptr), "TRAP   $3e");
}

// Rows are found from the raw bytes; the values in comments come through the
// reader that runs the cells' operators.
TEST_F(Hc12Disassembler, RowsFromRawBytesCommentValuesThroughRead)
{
  put(0x0800, { 0x96, 0x40, 0x18, 0x3A });
  memory[0x0040] = 0x11;
  auto get = [this](uint16_t address) { return memory[address]; };
  // Address 0x0040 reads as 0x99 here while memory holds 0x11, so the comment tells which of the
  // two readers supplied the value.
  auto read = [this](uint16_t address) { return address == 0x0040 ? uint8_t(0x99) : memory[address]; };
  // Stands in as the first reader and fails the test when called: finding a row must not run
  // operators attached to memory cells.
  auto refuse = [](uint16_t address) {
    ADD_FAILURE() << "read at " << address << " for a row lookup";
    return uint8_t(0);
  };
  EXPECT_EQ(hc12_disassembler(refuse, get, registers).row_at(0x0802), &hc12_dis_rows18[0x3A]);

  std::string comment;
  EXPECT_EQ(hc12_disassembler(read, get, registers).disassemble(0x0800, &comment), "LDAA   $0040");
  EXPECT_EQ(comment, "; [$0040]=$99");
}

// ---------------------------------------------------------------------------
// Against the GNU disassembler.

std::string lower(std::string s)
{
  // The cast keeps the argument in the range of unsigned char, since tolower is undefined for
  // other negative values than EOF.
  for (char &c : s)
    c = char(std::tolower(uint8_t(c)));
  return s;
}

// Our mnemonic (the text up to the first blank) where it differs from the
// GNU one by design, with the reason.
const char *declared_difference(const std::vector<uint8_t> &b, const std::string &gnu)
{
  // Needs at least two bytes. For a page 0x18 instruction the caller passes the prefix and the
  // second opcode byte, so pb is then an opcode and not a postbyte. The caller asks after the
  // mnemonics have differed, and a null result makes that difference a failure.
  const uint8_t op = b[0], pb = b[1];
  if (op == 0x00 || op == 0x3C || op == 0x3E)
    return "BGND, 0x3C and WAI have no setup: the core stops with an invalid instruction and shows no text";
  if (op == 0x04 && pb >= 0xC0)
    return "loop postbytes 0xC0-0xFF are invalid here";
  if ((op == 0x10 && (pb == 0xFE || pb == 0xEF || pb == 0xFD)) ||
      (op == 0x14 && (pb == 0x01 || pb == 0x02 || pb == 0x10)))
    return "CLC, CLI, CLV, SEC, SEV and SEI are shown as the ANDCC/ORCC they are";
  if ((op == 0x19 || op == 0x1A || op == 0x1B) && (gnu == "abx" || gnu == "aby" || gnu == "ins" || gnu == "des"))
    return "ABX, ABY, INS and DES are shown as the LEAX/LEAY/LEAS they are";
  if (op == 0x59 && gnu == "asld")
    return "0x59 is shown as LSLD, the other name of ASLD";
  if (op == 0xB7 && (pb & 0x08))
    return "a TFR/EXG postbyte with bit 3 set is invalid here; the GNU disassembler ignores the bit";
  if (op == 0xB7 && gnu == "sex")
    return "SEX is shown as the TFR it is";
  if (op == 0x18 && (pb == 0x1E || pb == 0x1F || pb == 0x3B || pb == 0x3C || pb == 0x3E))
    return "EMAXM, EMINM, REVW, WAV and STOP have no setup: they trap";
  return nullptr;
}

// The value of the GNU branch target "0x0x1a2" (printed as a signed number
// for negative targets), modulo 0x10000; -1 when there is none.
long gnu_target(const std::string &operands)
{
  // Searched from the end because the target is the last operand. The result -1 lies outside 0 to
  // 0xFFFF, so a missing target does not compare equal to a real one.
  const size_t at = operands.rfind("0x0x");
  if (at == std::string::npos)
    return -1;
  // Skips both prefixes and keeps 16 bits, which turns a sign-extended negative such as fffffff0
  // into 0xFFF0.
  return long(std::strtoul(operands.c_str() + at + 4, nullptr, 16) & 0xFFFF);
}

// Our indexed operand text written as the GNU disassembler writes it: hex
// constant offsets modulo 0x10000, unsigned auto increment/decrement amounts.
std::string gnu_style_indexed(const std::string &ours)
{
  // Examples: ",Y" becomes "0x0,Y", "-16,SP" becomes "0xfff0,SP", "-8,X-" becomes "8,X-" and
  // "[$0010,X]" becomes "[0x10,X]". Accumulator offsets read the same in both and are returned
  // unchanged.
  char s[32];
  if (ours.rfind("[D,", 0) == 0 || ours.rfind("A,", 0) == 0 || ours.rfind("B,", 0) == 0 ||
      ours.rfind("D,", 0) == 0)
    return ours;
  const size_t comma = ours.find(',');
  // The question mark makes the result differ from a GNU operand, so text of an unexpected shape
  // shows up as a mismatch.
  if (comma == std::string::npos)
    return "?" + ours;
  if (ours[0] == '[') {
    std::snprintf(s, sizeof s, "[0x%lx,", std::strtoul(ours.c_str() + 2, nullptr, 16));
    return s + ours.substr(comma + 1);
  }
  // The dollar sign is dropped and the rest read as decimal, since our constant offsets are
  // decimal in spite of the sign. "$-32460,X" gives -32460, and its low 16 bits are 0x8134.
  const std::string number = ours.substr(ours[0] == '$' ? 1 : 0, comma - (ours[0] == '$' ? 1 : 0));
  const long value = number.empty() ? 0 : std::strtol(number.c_str(), nullptr, 10);
  const std::string reg = ours.substr(comma + 1);
  // A sign before or after the register name marks auto increment or decrement. The sign next to
  // the number cannot decide it, as plain offsets have one too.
  const bool automatic = reg.front() == '+' || reg.front() == '-' || reg.back() == '+' || reg.back() == '-';
  if (automatic)
    std::snprintf(s, sizeof s, "%ld,", std::labs(value));
  else
    std::snprintf(s, sizeof s, "0x%lx,", (unsigned long)(value & 0xFFFF));
  return s + reg;
}

// The GNU operand without its " {effective address}" note.
std::string without_note(const std::string &operands)
{
  const size_t brace = operands.find(" {");
  return brace == std::string::npos ? operands : operands.substr(0, brace);
}

// Adds the external listing to the base fixture. The gnu table holds one pointer per byte address,
// null where the tool starts no instruction; the pointers lead into listing, so they are valid
// until listing is next assigned.
class Hc12DisassemblerAgainstGnu : public Hc12Disassembler
{
protected:
  // The longest cases have seven bytes and an HC12 instruction at most six. A stray decode that
  // starts on the last case byte ends by offset 12, so NOPs bring the tool back in step before the
  // next case at offset 16.
  static constexpr size_t stride = 16;  // room for the instruction and any stray decode of its bytes

  void SetUp() override
  {
    Hc12Disassembler::SetUp();
    objdump = find_on_path("m68hc11-objdump");
  }

  // Lays the cases out `stride` bytes apart, NOPs between them, and lists them.
  void list(const std::vector<std::vector<uint8_t>> &cases)
  {
    // At 16 bytes per case the address space holds 4096 cases. The largest set used, 256 opcodes
    // with 12 postbytes, has 3072.
    ASSERT_LE(cases.size() * stride, 0x10000u);
    image.assign(cases.size() * stride, nop);
    for (size_t i = 0; i < cases.size(); i++)
      std::copy(cases[i].begin(), cases[i].end(), image.begin() + i * stride);
    for (size_t i = 0; i < image.size(); i++)
      memory[i] = image[i];
    // Cleared before listing is replaced, so no pointer into the old listing remains when the
    // method is called for the second page.
    gnu.assign(image.size(), nullptr);
    listing = objdump_listing(objdump, image);
    for (const objdump_instruction &in : listing)
      if (in.address < image.size())
        gnu[in.address] = &in;
  }

  std::string objdump;
  std::vector<uint8_t> image;
  std::vector<objdump_instruction> listing;
  std::vector<const objdump_instruction *> gnu;
};

// The postbytes every opcode is tried with: each indexed class, each base
// register, both signs of the offsets.
const uint8_t sample_postbytes[] = { 0x05, 0x50, 0xC5, 0x3F, 0xA0, 0xE0, 0xF9, 0xE2, 0xEB, 0xE5, 0xFE, 0xE7 };

TEST_F(Hc12DisassemblerAgainstGnu, MnemonicsBranchTargetsAndIndexedOperandsOfEveryOpcode)
{
  if (objdump.empty())
    GTEST_SKIP() << "m68hc11-objdump is not installed (binutils-m68hc1x; scripts/setup installs it)";

  for (const bool page18 : { false, true }) {
    SCOPED_TRACE(page18 ? "page 0x18" : "page 0");
    std::vector<std::vector<uint8_t>> cases;
    for (int op = 0; op < 256; op++)
      for (uint8_t pb : sample_postbytes) {
        // On page 0 the byte 0x18 is the prefix of the other page, which has its own pass.
        if (!page18 && op == 0x18)
          continue;
        if (page18)
          cases.push_back({ 0x18, uint8_t(op), pb, 0x81, 0x34, 0x86, 0x07 });
        else
          cases.push_back({ uint8_t(op), pb, 0x81, 0x34, 0x86, 0x07 });
      }
    list(cases);

    int mismatches = 0, declared = 0;
    for (size_t i = 0; i < cases.size(); i++) {
      const std::vector<uint8_t> &c = cases[i];
      const uint16_t at = uint16_t(i * stride);
      const std::string ours = engine().disassemble(at, nullptr);
      const objdump_instruction *ref = gnu[at];
      const std::string ours_mnemonic = lower(ours.substr(0, ours.find(' ')));
      // Counts all mismatches but reports the first 40, so one broken rule does not flood the
      // output. The count is checked after the loop.
      auto fail = [&](const std::string &what) {
        if (++mismatches <= 40)
          ADD_FAILURE() << std::hex << "bytes " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << ": "
                        << what << ": ours \"" << ours << "\", GNU \""
                        << (ref ? ref->mnemonic + " " + ref->operands : std::string("no instruction")) << "\"";
      };
      if (ref == nullptr) {
        fail("the GNU disassembler starts no instruction here");
        continue;
      }
      if (ours_mnemonic != ref->mnemonic) {
        // The second byte of a page 0x18 case is the opcode, so a short two-byte vector is enough
        // here.
        if (declared_difference(page18 ? std::vector<uint8_t>{ 0x18, c[1] } : c, ref->mnemonic) != nullptr)
          declared++;
        else
          fail("mnemonic");
        // Where the mnemonics differ the operands are written differently as well, so nothing
        // further is compared for this case.
        continue;
      }

      // The row's format decides which operand checks apply. Loop instructions are recognised by
      // their opcode instead.
      const dis_row *row = engine().row_at(at);
      const std::string format = row && row->mnemonic ? row->mnemonic : "";
      const bool branches = format.find("%r") != std::string::npos || format.find("%R") != std::string::npos ||
                            (!page18 && c[0] == 0x04);
      if (branches) {
        // The target is the last number with a dollar sign; BRSET and BRCLR have an address and a
        // mask before it.
        const long ours_target = std::strtol(ours.c_str() + ours.rfind('$') + 1, nullptr, 16);
        if (ours_target != gnu_target(ref->operands))
          fail("branch target");
      }
      // Restricts the check to formats that end in a lone indexed operand, since moves and bit
      // instructions mix it with others. The text from column 7 on is the operand, as the mnemonic
      // is padded to six characters and followed by a blank.
      const bool single_indexed = format.size() > 3 && (format.compare(format.size() - 3, 3, " %p") == 0 ||
                                                        format.compare(format.size() - 3, 3, " %P") == 0);
      if (single_indexed && gnu_style_indexed(ours.substr(7)) != without_note(ref->operands))
        fail("indexed operand");
    }
    EXPECT_EQ(mismatches, 0);
    // Page 0: 0x00, 0x3C, 0x3E and LSLD with each of the 12 samples; the 8
    // samples from 0xC0 up as loop postbytes; the 4 samples with bit 3 set
    // and SEX A,X as TFR/EXG postbytes; CLC; ABX. Page 0x18: five bytes with
    // every sample.
    EXPECT_EQ(declared, page18 ? 5 * 12 : 4 * 12 + 8 + 4 + 1 + 1 + 1) << "declared differences";
  }
}

// All 256 postbytes of LDAA indexed, TFR/EXG and the loop primitives.
TEST_F(Hc12DisassemblerAgainstGnu, EveryPostbyteOfIndexedTransferAndLoopInstructions)
{
  if (objdump.empty())
    GTEST_SKIP() << "m68hc11-objdump is not installed (binutils-m68hc1x; scripts/setup installs it)";

  std::vector<std::vector<uint8_t>> cases;
  // Three blocks of 256 cases in this order, 768 in all, which fill 0x3000 bytes at the fixed
  // spacing.
  for (const uint8_t op : { 0xA6, 0xB7, 0x04 })
    for (int pb = 0; pb < 256; pb++)
      cases.push_back({ op, uint8_t(pb), 0x81, 0x34 });
  list(cases);

  int mismatches = 0;
  for (size_t i = 0; i < cases.size(); i++) {
    const uint8_t op = cases[i][0], pb = cases[i][1];
    const uint16_t at = uint16_t(i * stride);
    const std::string ours = engine().disassemble(at, nullptr);
    const objdump_instruction *ref = gnu[at];
    // Stops the test here because the code below reads through ref.
    ASSERT_NE(ref, nullptr) << std::hex << int(op) << " " << int(pb);
    const size_t blank = ours.find(' ');
    const std::string mnemonic = lower(ours.substr(0, blank));
    const std::string operands = blank == std::string::npos ? "" : ours.substr(ours.find_first_not_of(' ', blank));
    // An empty string skips the comparison, so postbytes that are shown differently by design are
    // not counted here. For "DBEQ   A,$0813" the expected text is "dbeq A,0x0x0813".
    std::string expected_gnu;  // what the GNU text must be, or empty when a declared difference applies
    if (op == 0xA6) {
      expected_gnu = "ldaa " + gnu_style_indexed(operands);
    } else if (op == 0xB7) {
      if (!(pb & 0x08) && ref->mnemonic != "sex")
        expected_gnu = operands.empty() ? mnemonic : mnemonic + " " + operands;
    } else if (pb < 0xC0) {
      // Loop register codes 2 and 3 have no register: shown as "-".
      const int reg = pb & 7;
      if (reg != 2 && reg != 3)
        expected_gnu = mnemonic + " " + operands.substr(0, operands.find(',')) + ",0x0x" +
                       operands.substr(operands.find('$') + 1);
    }
    if (expected_gnu.empty())
      continue;
    std::string gnu_text = ref->mnemonic + (ref->operands.empty() ? "" : " " + without_note(ref->operands));
    // The GNU target is cut at its prefix and printed again with four digits, because the tool
    // writes no leading zeros and may print a longer, sign-extended number.
    if (op == 0x04) {  // targets modulo 0x10000, four digits as ours
      char target[8];
      std::snprintf(target, sizeof target, "%04lx", gnu_target(ref->operands));
      gnu_text = gnu_text.substr(0, gnu_text.rfind("0x0x") + 4) + target;
    }
    if (gnu_text != expected_gnu && ++mismatches <= 40)
      ADD_FAILURE() << std::hex << int(op) << " " << int(pb) << ": ours \"" << ours << "\", GNU \"" << gnu_text
                    << "\"";
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
