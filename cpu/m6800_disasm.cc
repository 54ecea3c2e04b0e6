/*
 * Turns M6800 machine code into text and prints the register view. An opcode is looked up in a
 * constant table, and the row's format text decides both the instruction's length and how its
 * operand is shown, so the two stay in step. The disassembler wraps the code space and the index
 * register in a small memory object, and the formatter reads operands only through that. Notes on
 * the memory an operand addresses collect in a member string, which is reused by the next
 * disassembly. The register view is shared by two CPU classes and differs by whether an IY pointer
 * is passed.
 */
#include "cpu/m6800_disasm.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/console_base.h"
#include "cpu/m6800.h"
#include "framework/memory.h"

namespace {

// Bytes of an instruction with this format: the opcode and its operand.
constexpr int8_t format_length(const char *format)
{
  // The first known operand letter settles the length, so a format may hold only one operand. "LDA
  // A,%b" gives 2, "CPX %B" gives 3, and "NOP" runs to the end and gives 1. A new operand letter
  // must be added here as well as in m6800_format_text.
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%')
      continue;
    switch (p[1]) {
    case 'B':
    case 'e':
    case 'E':
      return 3;
    case 'b':
    case 'd':
    case 'D':
    case 'x':
    case 'X':
    case 'r':
      return 2;
    default:
      break;
    }
  }
  return 1;
}

// The mask 0xFF makes a row match exactly one opcode. Deriving the length from the format means a
// row cannot state a length that contradicts its operand.
constexpr dis_row row(uint8_t code, const char *format, char branch = ' ')
{
  return { code, 0xFF, branch, format_length(format), format, 0, 0 };
}

}  // namespace

// Branch kinds: 'r' always, 'R' conditional, '_' leaves by a computed
// address, 's' software interrupt, 'e' jump and 'E' call to an extended address.
// clang-format off
const dis_row m6800_dis_rows[m6800_dis_row_count + 1] = {
  row(0x01, "NOP"),       row(0x06, "TAP"),       row(0x07, "TPA"),       row(0x08, "INX"),
  row(0x09, "DEX"),       row(0x0A, "CLV"),       row(0x0B, "SEV"),       row(0x0C, "CLC"),
  row(0x0D, "SEC"),       row(0x0E, "CLI"),       row(0x0F, "SEI"),       row(0x10, "SBA"),
  row(0x11, "CBA"),       row(0x16, "TAB"),       row(0x17, "TBA"),       row(0x19, "DAA"),
  row(0x1B, "ABA"),
  row(0x20, "BRA %r", 'r'), row(0x22, "BHI %r", 'R'), row(0x23, "BLS %r", 'R'), row(0x24, "BCC %r", 'R'),
  row(0x25, "BCS %r", 'R'), row(0x26, "BNE %r", 'R'), row(0x27, "BEQ %r", 'R'), row(0x28, "BVC %r", 'R'),
  row(0x29, "BVS %r", 'R'), row(0x2A, "BPL %r", 'R'), row(0x2B, "BMI %r", 'R'), row(0x2C, "BGE %r", 'R'),
  row(0x2D, "BLT %r", 'R'), row(0x2E, "BGT %r", 'R'), row(0x2F, "BLE %r", 'R'),
  row(0x30, "TSX"),       row(0x31, "INS"),       row(0x32, "PUL A"),     row(0x33, "PUL B"),
  row(0x34, "DES"),       row(0x35, "TXS"),       row(0x36, "PSH A"),     row(0x37, "PSH B"),
  row(0x39, "RTS", '_'),  row(0x3B, "RTI", '_'),  row(0x3E, "WAI"),       row(0x3F, "SWI", 's'),
  row(0x40, "NEG A"),     row(0x43, "COM A"),     row(0x44, "LSR A"),     row(0x46, "ROR A"),
  row(0x47, "ASR A"),     row(0x48, "ASL A"),     row(0x49, "ROL A"),     row(0x4A, "DEC A"),
  row(0x4C, "INC A"),     row(0x4D, "TST A"),     row(0x4F, "CLR A"),
  row(0x50, "NEG B"),     row(0x53, "COM B"),     row(0x54, "LSR B"),     row(0x56, "ROR B"),
  row(0x57, "ASR B"),     row(0x58, "ASL B"),     row(0x59, "ROL B"),     row(0x5A, "DEC B"),
  row(0x5C, "INC B"),     row(0x5D, "TST B"),     row(0x5F, "CLR B"),
  row(0x60, "NEG %x"),    row(0x63, "COM %x"),    row(0x64, "LSR %x"),    row(0x66, "ROR %x"),
  row(0x67, "ASR %x"),    row(0x68, "ASL %x"),    row(0x69, "ROL %x"),    row(0x6A, "DEC %x"),
  row(0x6C, "INC %x"),    row(0x6D, "TST %x"),    row(0x6E, "JMP %x", '_'), row(0x6F, "CLR %x"),
  row(0x70, "NEG %e"),    row(0x73, "COM %e"),    row(0x74, "LSR %e"),    row(0x76, "ROR %e"),
  row(0x77, "ASR %e"),    row(0x78, "ASL %e"),    row(0x79, "ROL %e"),    row(0x7A, "DEC %e"),
  row(0x7C, "INC %e"),    row(0x7D, "TST %e"),    row(0x7E, "JMP %e", 'e'), row(0x7F, "CLR %e"),
  row(0x80, "SUB A,%b"),  row(0x81, "CMP A,%b"),  row(0x82, "SBC A,%b"),  row(0x84, "AND A,%b"),
  row(0x85, "BIT A,%b"),  row(0x86, "LDA A,%b"),  row(0x88, "EOR A,%b"),  row(0x89, "ADC A,%b"),
  row(0x8A, "ORA A,%b"),  row(0x8B, "ADD A,%b"),  row(0x8C, "CPX %B"),    row(0x8D, "BSR %r"),
  row(0x8E, "LDS %B"),
  row(0x90, "SUB A,%d"),  row(0x91, "CMP A,%d"),  row(0x92, "SBC A,%d"),  row(0x94, "AND A,%d"),
  row(0x95, "BIT A,%d"),  row(0x96, "LDA A,%d"),  row(0x97, "STA A,%d"),  row(0x98, "EOR A,%d"),
  row(0x99, "ADC A,%d"),  row(0x9A, "ORA A,%d"),  row(0x9B, "ADD A,%d"),  row(0x9C, "CPX %D"),
  row(0x9E, "LDS %d"),    row(0x9F, "STS %d"),
  row(0xA0, "SUB A,%x"),  row(0xA1, "CMP A,%x"),  row(0xA2, "SBC A,%x"),  row(0xA4, "AND A,%x"),
  row(0xA5, "BIT A,%x"),  row(0xA6, "LDA A,%x"),  row(0xA7, "STA A,%x"),  row(0xA8, "EOR A,%x"),
  row(0xA9, "ADC A,%x"),  row(0xAA, "ORA A,%x"),  row(0xAB, "ADD A,%x"),  row(0xAC, "CPX %X"),
  row(0xAD, "JSR %X", '_'), row(0xAE, "LDS %X"),  row(0xAF, "STS %X"),
  row(0xB0, "SUB A,%e"),  row(0xB1, "CMP A,%e"),  row(0xB2, "SBC A,%e"),  row(0xB4, "AND A,%e"),
  row(0xB5, "BIT A,%e"),  row(0xB6, "LDA A,%e"),  row(0xB7, "STA A,%e"),  row(0xB8, "EOR A,%e"),
  row(0xB9, "ADC A,%e"),  row(0xBA, "ORA A,%e"),  row(0xBB, "ADD A,%e"),  row(0xBC, "CPX %E"),
  row(0xBD, "JSR %e", 'E'), row(0xBE, "LDS %E"),  row(0xBF, "STS %E"),
  row(0xC0, "SUB B,%b"),  row(0xC1, "CMP B,%b"),  row(0xC2, "SBC B,%b"),  row(0xC4, "AND B,%b"),
  row(0xC5, "BIT B,%b"),  row(0xC6, "LDA B,%b"),  row(0xC8, "EOR B,%b"),  row(0xC9, "ADC B,%b"),
  row(0xCA, "ORA B,%b"),  row(0xCB, "ADD B,%b"),  row(0xCE, "LDX %B"),
  row(0xD0, "SUB B,%d"),  row(0xD1, "CMP B,%d"),  row(0xD2, "SBC B,%d"),  row(0xD4, "AND B,%d"),
  row(0xD5, "BIT B,%d"),  row(0xD6, "LDA B,%d"),  row(0xD7, "STA B,%d"),  row(0xD8, "EOR B,%d"),
  row(0xD9, "ADC B,%d"),  row(0xDA, "ORA B,%d"),  row(0xDB, "ADD B,%d"),  row(0xDE, "LDX %d"),
  row(0xDF, "STX %d"),
  row(0xE0, "SUB B,%x"),  row(0xE1, "CMP B,%x"),  row(0xE2, "SBC B,%x"),  row(0xE4, "AND B,%x"),
  row(0xE5, "BIT B,%x"),  row(0xE6, "LDA B,%x"),  row(0xE7, "STA B,%x"),  row(0xE8, "EOR B,%x"),
  row(0xE9, "ADC B,%x"),  row(0xEA, "ORA B,%x"),  row(0xEB, "ADD B,%x"),  row(0xEE, "LDX %x"),
  row(0xEF, "STX %x"),
  row(0xF0, "SUB B,%e"),  row(0xF1, "CMP B,%e"),  row(0xF2, "SBC B,%e"),  row(0xF4, "AND B,%e"),
  row(0xF5, "BIT B,%e"),  row(0xF6, "LDA B,%e"),  row(0xF7, "STA B,%e"),  row(0xF8, "EOR B,%e"),
  row(0xF9, "ADC B,%e"),  row(0xFA, "ORA B,%e"),  row(0xFB, "ADD B,%e"),  row(0xFE, "LDX %e"),
  row(0xFF, "STX %e"),
  { 0, 0, 0, 0, nullptr, 0, 0 },
};
// clang-format on

namespace {

// Appends printf-style text; the format is always a literal of this file.
__attribute__((format(printf, 2, 3))) void append(std::string &out, const char *format, ...)
{
  // The text is built in a temporary first because the output string is only ever added to. The
  // argument list is used up by the one vformat call and must be closed before returning.
  chars piece;
  va_list args;
  va_start(args, format);
  piece.vformat(format, args);
  va_end(args);
  out += piece.c_str();
}

}  // namespace

std::string m6800_format_text(const char *format, t_addr address, const m6800_dis_memory &memory,
                              std::string *comment)
{
  std::string text;
  bool padded = false;
  // Stays on the byte before the next operand, which is the opcode at first. The mask in the two
  // readers lets an instruction at 0xFFFF take its operand from 0x0000.
  t_addr position = address;
  auto byte_after = [&] { return memory.byte((position + 1) & 0xFFFF); };
  auto word_after = [&] { return memory.word((position + 1) & 0xFFFF); };
  // The note on the memory at `at`, a byte or a big-endian word.
  auto note = [&](t_addr at, bool word) {
    if (comment == nullptr)
      return;
    // An indexed address can pass the top of memory: index 0xFFF8 plus offset 0x10 is 0x10008,
    // which is noted as 0x0008.
    at &= 0xFFFF;
    if (word)
      append(*comment, "; [$%04x]=$%04x", unsigned(at), unsigned(memory.word(at)));
    else
      append(*comment, "; [$%04x]=$%02x", unsigned(at), unsigned(memory.byte(at)));
  };

  for (const char *p = format; *p != '\0'; p++) {
    // Only the first blank pads. "LDA A,%b" becomes "LDA", three blanks of padding, the blank
    // itself and then the operand; later blanks are copied as they are. A text without a blank,
    // such as "NOP", gets no padding.
    if (*p == ' ' && !padded) {
      padded = true;
      if (text.size() < 6)
        text.append(6 - text.size(), ' ');
      text += ' ';
      continue;
    }
    if (*p != '%') {
      text += *p;
      continue;
    }
    // A lone "%" at the end stops the loop here, since stepping to the letter would put p on the
    // terminator and the loop's own step would then run past it.
    if (p[1] == '\0')
      break;
    const char letter = *++p;
    switch (letter) {
    case 'b':
      append(text, "#$%02x", unsigned(byte_after()));
      position++;
      break;
    case 'B':
      append(text, "#$%04x", unsigned(word_after()));
      position++;
      break;
    case 'd':
    case 'D': {
      // A direct operand addresses 0x0000 to 0x00FF, so the byte itself is the full address and
      // the high half is printed as a fixed 00.
      const t_addr direct = byte_after();
      append(text, "$00%02x", unsigned(direct));
      note(direct, letter == 'D');
      position++;
      break;
    }
    case 'e':
    case 'E': {
      const t_addr extended = word_after();
      append(text, "$%04x", unsigned(extended));
      note(extended, letter == 'E');
      position += 2;
      break;
    }
    case 'x':
    case 'X': {
      // The offset is unsigned, 0 to 255, so an indexed operand never reaches below the index
      // register except by wrapping.
      const uint8_t offset = byte_after();
      append(text, "$%02x,", unsigned(offset));
      // Appending a null pointer to a std::string is undefined, so a missing name leaves nothing
      // after the comma.
      text += memory.index_name ? memory.index_name : "";
      note(memory.index + offset, letter == 'X');
      position++;
      break;
    }
    case 'r': {
      // The displacement is signed and counts from the byte after the two-byte instruction. With
      // the opcode at 0x1000, 0xFE is -2 and gives 0x1000 - 2 + 2 = 0x1000, a branch to itself.
      // The position must still be on the opcode when this is worked out.
      const int8_t displacement = int8_t(byte_after());
      append(text, "$%04x", unsigned((position + t_addr(int32_t(displacement)) + 2) & 0xFFFF));
      position++;
      break;
    }
    default:
      break;
    }
  }
  return text;
}

// ------------------------------------------------------------ cl_m6800

const dis_row *cl_m6800::dis_table() { return m6800_dis_rows; }

const dis_row *cl_m6800::dis_row_at(t_mem addr)
{
  const t_mem code = rom()->get(addr & 0xFFFF);
  const dis_row *d = m6800_dis_rows;
  // The end row's null mnemonic has to be tested first: its mask and code are both 0, so it would
  // match any opcode. An unknown opcode therefore returns the end row, not null, and callers test
  // its mnemonic.
  while (d->mnemonic != nullptr && (code & d->mask) != d->code)
    d++;
  return d;
}

int cl_m6800::instruction_length(t_addr addr)
{
  const dis_row *d = dis_row_at(addr);
  // An unknown opcode counts as one byte, so a caller that advances by the length still moves on.
  return d->mnemonic != nullptr ? d->length : 1;
}

char *cl_m6800::disassemble(t_addr addr, const char **comment)
{
  index_cell = &cell_IX;
  // Cleared on every call, even when no comment is wanted, so notes from an earlier instruction
  // don't carry over. An unknown opcode or one without a memory operand yields an empty comment,
  // not a null one.
  disassembly_comment.clear();
  const dis_row *d = dis_row_at(addr);
  std::string text;
  if (d->mnemonic == nullptr) {
    text = "-- UNKNOWN/INVALID";
  } else {
    cl_address_space *r = rom();
    m6800_dis_memory memory;
    memory.byte = [r](t_addr a) { return uint8_t(r->read(a)); };
    memory.word = [this, r](t_addr a) { return uint16_t(read_word(r, a)); };
    memory.index = uint16_t(index_cell->get());
    memory.index_name = index_cell->short_name.c_str();
    // Without a comment pointer the formatter skips the notes, and with them the reads of the
    // addressed memory; the operand bytes are still read.
    text = m6800_format_text(d->mnemonic, addr, memory, comment ? &disassembly_comment : nullptr);
  }
  if (comment)
    *comment = disassembly_comment.c_str();
  // The text is a malloc'd copy that the caller must free. The comment, by contrast, points into
  // this object, must not be freed, and holds only until the next call.
  return strdup(text.c_str());
}

// --------------------------------------------------------- register display

namespace {

// The parameter is unsigned because isprint is undefined for negative values other than EOF, which
// a plain char from 0x80 up could give.
char printable(uint8_t c) { return isprint(c) ? char(c) : '.'; }

// "IX= " and one line of the 8 bytes from an address on, by the memory's own dump.
void print_eight(cl_console_base *con, const char *label, cl_address_space *rom, t_addr start)
{
  con->printf("%s", label);
  cl_dump_ads range;
  range.set_start_eight(start);
  rom->dump(df_hex, &range, -1, -1, 8, con);
  // Set again after the dump so that whatever the caller prints next is in the answer colour.
  con->set_color("answer");
}

}  // namespace

// A non-null iy adds both the D and the IY parts; null leaves out both. Each accumulator is shown
// in hex, unsigned, signed and as a character, so 0x80 reads 128 and -128.
void cl_m6800::print_register_display(cl_console_base *con, const uint16_t *iy)
{
  if (!con)
    return;
  con->set_color("answer");
  con->printf("A= $%02x %3d %+4d %c  ", acc.A, acc.A, int(int8_t(acc.A)), printable(acc.A));
  con->printf("B= $%02x %3d %+4d %c  ", acc.B, acc.B, int(int8_t(acc.B)), printable(acc.B));
  if (iy)
    con->printf("D= $%04x %5d %+5d ", D(), D(), int(int16_t(D())));
  con->printf("\n");
  con->printf("CC= ");
  // Bit 7 comes first. "CC= " and bits 7 and 6 fill six columns, which is why the legend below
  // starts with six blanks to put H under bit 5.
  for (int bit = 7; bit >= 0; bit--)
    con->printf("%c", (CC >> bit) & 1 ? '1' : '0');
  con->printf("\n");
  con->printf("      HINZVC\n");
  print_eight(con, "IX= ", rom(), IX);
  if (iy)
    print_eight(con, "IY= ", rom(), *iy);
  print_eight(con, "SP= ", rom(), SP);
  print_disassembly_line(PC, con);
}

void cl_m6800::print_registers(cl_console_base *con) { print_register_display(con, nullptr); }

void cl_m68hcbase::print_registers(cl_console_base *con) { print_register_display(con, &IY); }
