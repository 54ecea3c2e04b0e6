// Texts of the M6800 disassembler and the register displays of the M6800 and
// 68HC bases. Every row is assembled by the GNU assembler (opcode and length)
// and listed by the GNU disassembler for the 68HC11, whose M6800 subset has
// the same encodings (mnemonics, operands and branch targets).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/m6800_disasm.h"
#include "cpu/tests/gnu_objdump.h"
#include "cpu/tests/m6800_fixture.h"
#include "framework/tests/test_support.h"

namespace {

// Checks the disassembler's row table, texts, memory notes and register displays against the GNU
// tools and against fixed expected strings. For the GNU comparison each table row becomes an
// assembler line, load_slots places it in the core's memory, and the bytes read back from there go
// to objdump. Both texts are then reduced to a mnemonic and an operand of kind and value, because
// the two notations cannot be compared as strings. The other tests put bytes into the core's
// memory, or into an array for the formatter, and compare exact text. Registers and memory have to
// be set before a text is requested, since the notes show their current contents.
std::string lower(std::string s)
{
  // Where char is signed, a byte above 0x7F would reach tolower as a negative number, which is
  // undefined; the cast to uint8_t prevents that.
  for (char &c : s)
    c = char(std::tolower(uint8_t(c)));
  return s;
}

// The operand letter of a row format, 0 without one.
char operand_letter(const char *format)
{
  const char *p = std::strchr(format, '%');
  // A format that ends in '%' also gives 0, because p[1] is then the string's terminator.
  return p ? p[1] : 0;
}

// An operand as kind and value: '#' immediate, 'd' direct, 'x' indexed
// offset, 'a' address (extended or branch target); kind 0 when unreadable.
struct operand
{
  char kind = 0;
  unsigned long value = 0;
  // Kind and value both have to match. Two unreadable operands therefore compare equal, so a
  // caller must also check that the kind is not 0.
  bool operator==(const operand &) const = default;
};

std::ostream &operator<<(std::ostream &os, const operand &o)
{
  return os << (o.kind ? o.kind : '?') << std::hex << o.value;
}

// Ours: "#$12", "$0042", "$20,X", "$1234"; direct and extended look alike,
// so the row's letter tells them apart.
operand our_operand(const std::string &text, char letter)
{
  if (text.empty())
    return {};
  // Both '#' and '$' are skipped because strtoul accepts neither. The GNU form skips one
  // character, since base 16 takes a 0x prefix.
  if (text[0] == '#')
    return { '#', std::strtoul(text.c_str() + 2, nullptr, 16) };
  if (text[0] != '$')
    return {};
  const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
  // The size test keeps size() - 2 from wrapping on short text. The strtoul above stops at the
  // comma, so "$20,X" has already given 0x20.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ",X") == 0)
    return { 'x', v };
  return { letter == 'd' || letter == 'D' ? 'd' : 'a', v };
}

// GNU: "#0x12", "*0x42", "0x20,x", "0x1234", branch targets "0x0x1f2"
// relative to the start of the listed image at `base`.
operand gnu_operand(const std::string &text, t_addr base)
{
  if (text.empty())
    return {};
  if (text[0] == '#')
    return { '#', std::strtoul(text.c_str() + 1, nullptr, 16) };
  if (text[0] == '*')
    return { 'd', std::strtoul(text.c_str() + 1, nullptr, 16) };
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ",x") == 0)
    return { 'x', std::strtoul(text.c_str(), nullptr, 16) };
  // This must precede the plain address case, where strtoul would stop at the second x and give 0.
  // With base 0x4000, "0x0x1f2" becomes 0x1f2 + 0x4000 = 0x41f2; the mask keeps the sum within 16
  // bits.
  if (text.rfind("0x0x", 0) == 0)
    return { 'a', (std::strtoul(text.c_str() + 4, nullptr, 16) + base) & 0xFFFF };
  return { 'a', std::strtoul(text.c_str(), nullptr, 16) };
}

// Our text split as the GNU disassembler writes it: "LDA    A,#$12" is
// "ldaa" with "#$12", "PUL    A" is "pula".
void split_ours(const std::string &text, std::string &mnemonic, std::string &operands)
{
  // Works on row formats with a single blank ("LDA A,%b") as well as on finished text with
  // padding. Without a blank the whole text is the mnemonic.
  const size_t blank = text.find(' ');
  mnemonic = lower(text.substr(0, blank));
  operands.clear();
  if (blank == std::string::npos)
    return;
  // Something must follow the blanks: with padding alone, find_first_not_of gives npos and substr
  // throws.
  operands = text.substr(text.find_first_not_of(' ', blank));
  if (operands == "A" || operands == "B" || operands.rfind("A,", 0) == 0 || operands.rfind("B,", 0) == 0) {
    mnemonic += lower(operands.substr(0, 1));
    operands = operands.size() > 2 ? operands.substr(2) : "";
  }
}

class M6800Disassembler : public M6800Test
{
protected:
  // Passing no comment string hands the disassembler a null note pointer, so both ways of calling
  // it can be tested. A null note comes back as an empty string.
  std::string text_at(t_addr at, std::string *comment = nullptr)
  {
    const char *note = nullptr;
    char *t = uc.disassemble(at, comment ? &note : nullptr);
    std::string s = t;
    // The text is released with free, after it has been copied; the note is read but not released
    // here.
    free(t);
    if (comment)
      *comment = note ? note : "";
    return s;
  }
};

// The assembler line of a row, with operand values that differ from row to
// row: "ldaa #0x5d", "ldx *0x42", "bne @start+2-17".
std::string assembler_line(const dis_row &row)
{
  std::string mnemonic, operands;
  split_ours(row.mnemonic, mnemonic, operands);
  // Both values follow from the opcode, so a failure repeats exactly. As 29 is odd, the 256 codes
  // give 256 different bytes: 0x86 gives 0x35. v16 stays between 0x1000 and 0x34db, so an extended
  // operand does not fit in a direct one.
  const unsigned v8 = (unsigned(row.code) * 29 + 7) & 0xFF, v16 = 0x1000 + unsigned(row.code) * 37;
  char text[64];
  switch (operand_letter(row.mnemonic)) {
  case 'b':
    std::snprintf(text, sizeof text, "#0x%02x", v8);
    break;
  case 'B':
    // The product can pass 16 bits: code 0xCE gives v16 = 0x2dc6, and seven times that is 0x1406a,
    // cut to 0x406a.
    std::snprintf(text, sizeof text, "#0x%04x", (v16 * 7) & 0xFFFF);
    break;
  case 'd':
  case 'D':
    std::snprintf(text, sizeof text, "*0x%02x", v8);
    break;
  case 'x':
  case 'X':
    std::snprintf(text, sizeof text, "0x%02x,x", v8);
    break;
  case 'e':
  case 'E':
    std::snprintf(text, sizeof text, "0x%04x", v16);
    break;
  case 'r':
    // The displacement counts from the byte after the two-byte branch, and int8_t holds it to the
    // reachable -128 to 127. Code 0x20 gives 0x20 * 53 = 1696, which is -96 as a signed byte, so
    // the line reads "bra @start+2-96".
    std::snprintf(text, sizeof text, "@start+2%+d", int(int8_t(row.code * 53)));
    break;
  default:
    text[0] = '\0';
  }
  return mnemonic + " " + text;
}

TEST_F(M6800Disassembler, EveryRowAgreesWithTheGnuAssemblerAndDisassembler)
{
  const std::string objdump = find_on_path("m68hc11-objdump");
  ASSERT_FALSE(objdump.empty()) << "m68hc11-objdump is not installed (binutils-m68hc1x; scripts/setup installs it)";

  std::vector<std::string> lines;
  for (int i = 0; i < m6800_dis_row_count; i++)
    lines.push_back(assembler_line(m6800_dis_rows[i]));
  const std::vector<unsigned> lengths = load_slots(lines);
  // load_slots answers an empty list on failure, so the test stops here before anything is indexed
  // by row.
  ASSERT_EQ(lengths.size(), lines.size());

  std::vector<uint8_t> image;
  // Reading stops at slot(lines.size()), which leaves out the length bytes that load_slots stores
  // behind the last slot; objdump would list them as instructions.
  for (t_addr a = slot(0); a < slot(lines.size()); a++)
    image.push_back(byte_at(a));
  const std::vector<objdump_instruction> listing = objdump_listing(objdump, image, "m68hc11");
  // Indexed by offset from slot(0), and null where the listing starts no instruction. The pointers
  // refer into `listing`, which must stay unchanged while they are used.
  std::vector<const objdump_instruction *> gnu(image.size(), nullptr);
  for (const objdump_instruction &in : listing)
    if (in.address < image.size())
      gnu[in.address] = &in;

  // With a nonzero IX, an effective address printed in place of the offset would show up as a
  // mismatch: offset 0x35 would appear as 0x237a.
  uc.IX = 0x2345;
  for (size_t i = 0; i < lines.size(); i++) {
    const dis_row &row = m6800_dis_rows[i];
    SCOPED_TRACE(lines[i]);
    const t_addr at = slot(i);
    // Shows that the assembler chose the addressing mode the row describes, without which the
    // comparisons below would concern another instruction.
    EXPECT_EQ(byte_at(at), row.code) << "the assembler's opcode of the row's text";
    EXPECT_EQ(unsigned(uc.instruction_length(at)), lengths[i]);
    EXPECT_EQ(unsigned(row.length), lengths[i]);

    const std::string ours = text_at(at);
    std::string mnemonic, operands;
    split_ours(ours, mnemonic, operands);
    const objdump_instruction *ref = gnu[at - slot(0)];
    ASSERT_NE(ref, nullptr) << "the GNU disassembler starts no instruction here";
    EXPECT_EQ(mnemonic, ref->mnemonic) << ours;
    const char letter = operand_letter(row.mnemonic);
    if (letter == 0) {
      EXPECT_EQ(operands, "");
      EXPECT_EQ(ref->operands, "");
      continue;
    }
    const operand mine = our_operand(operands, letter), theirs = gnu_operand(ref->operands, slot(0));
    // Needed beside the equality check, which two unreadable operands with value 0 would pass.
    EXPECT_NE(mine.kind, 0) << ours;
    EXPECT_EQ(mine, theirs) << ours << " against " << ref->operands;
  }
}

// The rows are the instruction set: each opcode with a row runs and ticks
// cycles, every other one but BRN answers "not implemented".
TEST_F(M6800Disassembler, RowTable)
{
  EXPECT_EQ(uc.dis_table(), m6800_dis_rows);
  // Starting at -1 lets a row for opcode 0 pass. The strict comparison below demands ascending
  // order and rules out duplicate opcodes.
  int previous = -1;
  for (int i = 0; i < m6800_dis_row_count; i++) {
    const dis_row &row = m6800_dis_rows[i];
    SCOPED_TRACE(row.mnemonic);
    EXPECT_GT(int(row.code), previous);
    previous = int(row.code);
    EXPECT_EQ(row.mask, 0xFFu);
    EXPECT_EQ(row.is_call, 0);
    EXPECT_EQ(row.spare_flag, 0);
    EXPECT_NE(m6800_cycles[row.code], 0);
  }
  // The entry just past the count closes the table. Its address is also the answer for a byte
  // without a row, as the loop below checks.
  const dis_row &end = m6800_dis_rows[m6800_dis_row_count];
  EXPECT_EQ(end.mnemonic, nullptr);
  EXPECT_EQ(end.mask, 0u);

  for (unsigned op = 0; op < 256; op++) {
    put(0x1000, { uint8_t(op) });
    const dis_row *row = uc.dis_row_at(0x1000);
    if (row->mnemonic != nullptr) {
      EXPECT_EQ(row->code, op);
      continue;
    }
    SCOPED_TRACE(op);
    EXPECT_EQ(row, &end);
    // An unknown byte counts as one byte long, so a listing can move on to the next address.
    EXPECT_EQ(uc.instruction_length(0x1000), 1);
    EXPECT_EQ(text_at(0x1000), "-- UNKNOWN/INVALID");
    // BRN has no row but does have a handler that runs, so it is left out of the "not implemented"
    // check.
    if (op != 0x21) {
      EXPECT_EQ(m6800_dispatch[op](&uc, op), resNOT_DONE);
    }
  }

  // Lower case marks an unconditional branch or jump, 'R' a conditional branch and 'E' the
  // extended JSR. '_' stands for targets that the instruction bytes alone do not give: RTS, RTI
  // and the indexed JMP and JSR. BSR answers a blank, just as LDA does.
  const struct
  {
    uint8_t opcode;
    char branch;
  } kinds[] = { { 0x20, 'r' }, { 0x22, 'R' }, { 0x2F, 'R' }, { 0x39, '_' }, { 0x3B, '_' }, { 0x3F, 's' },
                { 0x6E, '_' }, { 0x7E, 'e' }, { 0xAD, '_' }, { 0xBD, 'E' }, { 0x8D, ' ' }, { 0x86, ' ' } };
  for (const auto &k : kinds) {
    put(0x1000, { k.opcode });
    EXPECT_EQ(uc.branch_kind(0x1000), k.branch) << std::hex << int(k.opcode);
    EXPECT_EQ(uc.is_call(0x1000), 0);
  }
}

// Counts the reads that pass a cell's operators.
class read_counter : public cl_memory_operator
{
public:
  // The member is a reference to the caller's counter, which must outlive every read made through
  // the cell.
  read_counter(cl_memory_cell *c, int &count) : cl_memory_operator(c), count(count) {}
  t_mem read() override
  {
    count++;
    // Passing the read on keeps the cell's value unchanged, so counting does not alter what is
    // disassembled.
    return cl_memory_operator::read();
  }
  int &count;
};

TEST_F(M6800Disassembler, TheRowLookupReadsTheOpcodeWithoutOperators)
{
  int reads = 0;
  put(0x1000, { 0x86, 0x12 });
  uc.rom()->get_cell(0x1000)->append_operator(new read_counter(uc.rom()->get_cell(0x1000), reads));
  EXPECT_STREQ(uc.dis_row_at(0x1000)->mnemonic, "LDA A,%b");
  EXPECT_EQ(uc.instruction_length(0x1000), 2);
  EXPECT_EQ(text_at(0x1000), "LDA    A,#$12");
  // The counter sits on the opcode's cell at 0x1000, so this covers the row lookup, the length and
  // the text together, but not the operand read at 0x1001.
  EXPECT_EQ(reads, 0);
}

struct text_case
{
  t_addr at;
  std::vector<uint8_t> bytes;
  uint16_t ix;
  const char *text;
  const char *comment;
  int length;
};

TEST_F(M6800Disassembler, TextsAndComments)
{
  // Memory the comments show.
  put(0x0010, { 0x5C });
  // Two different bytes tell a word note from a byte note: CPX shows $9977 here, while LDA and LDS
  // show $99.
  put(0x0042, { 0x99, 0x77 });
  put(0x00FF, { 0x3E });
  put(0x1234, { 0x5A, 0x66 });
  put(0xFFFF, { 0xAB });
  // Branch targets are the address after the instruction plus the signed displacement, modulo
  // 0x10000: at 0x0020 with 0x80, 0x0022 - 0x80 = 0xffa2. Indexed notes wrap alike: 0xFFF0 + 0x20
  // = 0x0010.
  const text_case cases[] = {
    { 0x2000, { 0x86, 0x12 }, 0, "LDA    A,#$12", "", 2 },
    { 0x1000, { 0x20, 0xFE }, 0, "BRA    $1000", "", 2 },
    { 0x1000, { 0x20, 0x7F }, 0, "BRA    $1081", "", 2 },
    { 0x1000, { 0x26, 0x80 }, 0, "BNE    $0f82", "", 2 },
    { 0x0020, { 0x20, 0x80 }, 0, "BRA    $ffa2", "", 2 },
    { 0x3000, { 0x8D, 0x10 }, 0, "BSR    $3012", "", 2 },
    { 0x3000, { 0xA6, 0x20 }, 0xFFF0, "LDA    A,$20,X", "; [$0010]=$5c", 2 },
    { 0x3000, { 0x6E, 0x20 }, 0xFFF0, "JMP    $20,X", "; [$0010]=$5c", 2 },
    // The word at 0xFFFF takes its second byte from 0x0000.
    { 0x3000, { 0xAC, 0x0F }, 0xFFF0, "CPX    $0f,X", "; [$ffff]=$ab00", 2 },
    { 0x3000, { 0x96, 0x42 }, 0, "LDA    A,$0042", "; [$0042]=$99", 2 },
    { 0x3000, { 0x9C, 0x42 }, 0, "CPX    $0042", "; [$0042]=$9977", 2 },
    { 0x3000, { 0x9E, 0x42 }, 0, "LDS    $0042", "; [$0042]=$99", 2 },
    { 0x3000, { 0xD7, 0xFF }, 0, "STA    B,$00ff", "; [$00ff]=$3e", 2 },
    { 0x3000, { 0xB6, 0x12, 0x34 }, 0, "LDA    A,$1234", "; [$1234]=$5a", 3 },
    { 0x3000, { 0xFE, 0x12, 0x34 }, 0, "LDX    $1234", "; [$1234]=$5a", 3 },
    { 0x3000, { 0xBC, 0x12, 0x34 }, 0, "CPX    $1234", "; [$1234]=$5a66", 3 },
    { 0x3000, { 0xBD, 0xFF, 0xFF }, 0, "JSR    $ffff", "; [$ffff]=$ab", 3 },
    { 0x3000, { 0xCE, 0xAB, 0xCD }, 0, "LDX    #$abcd", "", 3 },
    { 0x3000, { 0x01 }, 0, "NOP", "", 1 },
    { 0x3000, { 0x32 }, 0, "PUL    A", "", 1 },
    { 0x3000, { 0x5F }, 0, "CLR    B", "", 1 },
    { 0x3000, { 0x00 }, 0, "-- UNKNOWN/INVALID", "", 1 },
    { 0x3000, { 0x8F, 0x12 }, 0, "-- UNKNOWN/INVALID", "", 1 },
  };
  for (const text_case &c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share one memory, so an instruction must not be placed over the bytes that later
    // notes show.
    for (size_t i = 0; i < c.bytes.size(); i++)
      put(c.at + t_addr(i), { c.bytes[i] });
    uc.IX = c.ix;
    std::string comment = "stale";
    EXPECT_EQ(text_at(c.at, &comment), c.text);
    EXPECT_EQ(comment, c.comment);
    EXPECT_EQ(text_at(c.at), c.text) << "without a comment";
    EXPECT_EQ(uc.instruction_length(c.at), c.length);
  }
}

// The format language on texts of its own.
TEST(M6800Format, Language)
{
  std::array<uint8_t, 0x10000> memory{};
  // Each byte can be worked out from its address: 0x1122 holds 0x22 ^ 0x5A = 0x78.
  for (size_t a = 0; a < memory.size(); a++)
    memory[a] = uint8_t(a ^ 0x5A);
  const uint8_t instruction[] = { 0x00, 0x11, 0x22, 0x33 };   // at 0x0100
  std::copy(std::begin(instruction), std::end(instruction), memory.begin() + 0x100);
  m6800_dis_memory m;
  m.byte = [&](t_addr a) { return memory[a & 0xFFFF]; };
  // High byte first, and both addresses are masked, so a word at 0xFFFF takes its low byte from
  // 0x0000.
  m.word = [&](t_addr a) { return uint16_t(memory[a & 0xFFFF] << 8 | memory[(a + 1) & 0xFFFF]); };
  m.index = 0x1000;
  m.index_name = "Y";

  // Operands are read from 0x0101, after the opcode byte. The first blank pads the mnemonic to
  // seven columns, or stays a single blank after a longer one; later blanks are kept. "%r" gives
  // 0x0102 + 0x11 = 0x0113.
  const struct
  {
    const char *format;
    const char *text;
    const char *comment;
  } cases[] = {
    { "NOP", "NOP", "" },
    { "ABCDEF %b", "ABCDEF #$11", "" },
    { "ABCDEFGH %b", "ABCDEFGH #$11", "" },
    { "AB C D", "AB     C D", "" },
    // An unknown letter prints nothing and reads nothing.
    { "X %q%b", "X      #$11", "" },
    // Each operand reads after the bytes the previous ones advanced past.
    { "X %b,%b", "X      #$11,#$22", "" },
    { "X %e,%b", "X      $1122,#$33", "; [$1122]=$78" },
    { "X %B", "X      #$1122", "" },
    // Notes are appended one after the other.
    { "X %d,%x", "X      $0011,$22,Y", "; [$0011]=$4b; [$1022]=$78" },
    { "X %D", "X      $0011", "; [$0011]=$4b48" },
    { "X %X", "X      $11,Y", "; [$1011]=$4b48" },
    { "X %r", "X      $0113", "" },
    { "X %", "X      ", "" },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    // The prefix must survive, which shows that the formatter appends its notes to the string and
    // does not replace it.
    std::string comment = "before";
    EXPECT_EQ(m6800_format_text(c.format, 0x0100, m, &comment), c.text);
    EXPECT_EQ(comment, std::string("before") + c.comment);
    EXPECT_EQ(m6800_format_text(c.format, 0x0100, m, nullptr), c.text);
  }
}

// ------------------------------------------------------- register displays

// The disassembly line as the black-and-white console pads it: 69 columns.
std::string padded_line(const std::string &line) { return line + std::string(69 - line.size(), ' ') + "\n"; }

TEST_F(M6800Disassembler, M6800RegisterDisplay)
{
  test_app app;
  // The braces list B before A, the order in which set_registers fills them too.
  uc.acc = { 0x41, 0x07 };   // A = 0x07 (not printable), B = 'A'
  // The flag letters in the expected text stand under bits 5 to 0, so 0xD5 shows I, Z and C set
  // below the two constant high bits.
  uc.CC = 0xD5;
  uc.IX = 0x0100;
  uc.SP = 0x01F8;
  uc.PC = 0x2000;
  put(0x0100, { 'H', 'i', 0x00, 0x01, 0x02, 0x03, 0x04, 0x05 });
  put(0x01F8, { '0', '1', '2', '3', '4', '5', '6', '7' });
  put(0x2000, { 0x86, 0x12 });
  uc.print_registers(&app.out.console);
  EXPECT_EQ(app.text(), "A= $07   7   +7 .  B= $41  65  +65 A  \n"
                        "CC= 11010101\n"
                        "      HINZVC\n"
                        "IX= 0x0100 48 69 00 01 02 03 04 05 Hi......\n"
                        "SP= 0x01f8 30 31 32 33 34 35 36 37 01234567\n" +
                          padded_line("0x2000    86 12       LDA    A,#$12"));
}

// Runs the same display on the 68HC base, whose output has a D field and an IY row besides those
// of the M6800.
class M68hcBaseDisplay : public BareCoreTest<bare_m68hcbase>
{
};

TEST_F(M68hcBaseDisplay, AddsDAndIy)
{
  test_app app;
  uc.acc = { 0xFF, 0x80 };   // A = 0x80, B = 0xFF: D = 0x80FF
  uc.CC = 0xC0;
  uc.IX = 0x0200;
  uc.IY = 0x0300;
  // Nothing is written at 0x0400, so the stack row shows zeros.
  uc.SP = 0x0400;
  uc.PC = 0x3000;
  put(0x0200, { 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48 });
  // This is the operand of the instruction at PC, 0x0200 + 0x20, and lies outside the eight bytes
  // of the IX row, so it appears just in the note.
  put(0x0220, { 0x5C });
  // Covers the edges of the printable range: 0x7E and 0x20 print as themselves, 0x7F and 0x80 as
  // dots. The last dot is a real 0x2E.
  put(0x0300, { 0x7E, 0x7F, 0x80, 0x20, 0x21, 0x00, 0xFF, 0x2E });
  put(0x3000, { 0xA6, 0x20 });
  uc.print_registers(&app.out.console);
  // D is shown unsigned and signed: 0x80FF is 33023, and 33023 - 65536 = -32513.
  EXPECT_EQ(app.text(), "A= $80 128 -128 .  B= $ff 255   -1 .  D= $80ff 33023 -32513 \n"
                        "CC= 11000000\n"
                        "      HINZVC\n"
                        "IX= 0x0200 41 42 43 44 45 46 47 48 ABCDEFGH\n"
                        "IY= 0x0300 7e 7f 80 20 21 00 ff 2e ~.. !...\n"
                        "SP= 0x0400 00 00 00 00 00 00 00 00 ........\n" +
                          padded_line("0x3000    a6 20       LDA    A,$20,X            ; [$0220]=$5c"));
}

}  // namespace
