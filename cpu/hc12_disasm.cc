/*
 * Turns the instruction at an address into one line of assembly text and, when the caller passes a
 * comment string, appends to it the addresses and memory values behind the operands. disassemble()
 * finds the table row for the opcode and walks its mnemonic as a template, replacing %-letters and
 * quoted words with operands. Indexed operands go through indexed_operand(), which prints the
 * postbyte and lets hc12_indexed_address_at() work out the effective address and where the operand
 * ends. The register values are only read, so an auto increment or decrement shown in the text
 * changes nothing.
 */
#include "cpu/hc12_disasm.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "cpu/hc12_indexed.h"
#include "cpu/hc12_length.h"

namespace {

// Indexed by hc12_indexed_register(), so the order must match bases[] in
// hc12_indexed_address_at().
const char *const index_register_names[4] = { "X", "Y", "SP", "PC" };

// Transfer register codes 0-7. Code 3 is TMP3 as a source and TMP2 as a
// destination, which is what the transfer reads and writes.
const char *const transfer_source_names[8] = { "A", "B", "CCR", "TMP3", "D", "X", "Y", "SP" };
const char *const transfer_destination_names[8] = { "A", "B", "CCR", "TMP2", "D", "X", "Y", "SP" };

// Codes 2 and 3 name no register here and print as a dash.
const char *const loop_register_names[8] = { "A", "B", "-", "-", "D", "X", "Y", "SP" };

// Appends printf-style text; the format is always a literal of this file.
__attribute__((format(printf, 2, 3))) void append(std::string &out, const char *format, ...)
{
  char buffer[96];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length, so text too long for the buffer is cut to 95
  // characters, and a negative error return appends nothing.
  if (n > 0)
    out.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

void pad_to(std::string &text, size_t width)
{
  if (text.size() < width)
    text.append(width - text.size(), ' ');
}

// Opcodes 0x0C-0x0F, 0x1C-0x1F and 0x4C-0x4F. Their mask byte, and the branch offset if there is
// one, come last, so disassemble() finds them from the end of the instruction.
constexpr bool is_bit_instruction(uint8_t opcode)
{
  const uint8_t group = opcode & 0xF0;
  return (opcode & 0x0F) >= 0x0C && (group == 0x00 || group == 0x10 || group == 0x40);
}

// 5-bit offset of class 1 (-16 to +15).
constexpr int short_offset(uint8_t pb)
{
  // Bit 4 is the sign: 0x1F gives 31 - 32 = -1, 0x10 gives -16 and 0x0F gives +15.
  return (pb & 0x10) ? int(pb & 0x1F) - 32 : int(pb & 0x1F);
}

// Amount of class 3: +1 to +8 for an increment, -8 to -1 for a decrement.
constexpr int auto_amount(uint8_t pb)
{
  // Increments are stored as amount minus one, so zero is never an amount: low nibble 0 gives +1
  // and 7 gives +8, while 8 gives -8 and 15 gives -1.
  return (pb & 0x08) ? int(pb & 0x0F) - 16 : int(pb & 0x0F) + 1;
}

}  // namespace

// Computes the effective address from the postbyte at position and leaves position just past the
// operand, including its offset bytes. A pc_base of 0 means the PC base is taken from position
// itself.
uint16_t hc12_indexed_address_at(const std::function<uint8_t(uint16_t)> &read, uint32_t &position,
                                 const hc12_dis_registers &registers, uint16_t pc_base)
{
  // Only the address given to read wraps at 16 bits; position keeps counting past 0xFFFF.
  auto next = [&] { return read(uint16_t(position++)); };
  auto word_at = [&](uint32_t at) { return uint16_t(read(uint16_t(at)) << 8 | read(uint16_t(at + 1))); };

  const uint8_t pb = next();
  const uint16_t d = uint16_t(registers.a << 8 | registers.b);
  // next() has already run, so position here is the byte after the postbyte. Moving this above the
  // postbyte read would shift PC-relative addresses by one.
  const uint16_t bases[4] = { registers.ix, registers.iy, registers.sp,
                              pc_base != 0 ? pc_base : uint16_t(position) };
  const uint16_t base = bases[hc12_indexed_register(pb)];

  switch (hc12_indexed_mode_class(pb)) {
  case 1:
    return uint16_t(base + short_offset(pb));
  case 2: {
    if (pb & 0x02) {
      // The high byte is fetched in its own statement because C++ does not order the two operands
      // of |, and both calls to next() move position.
      const uint16_t offset = uint16_t(next() << 8);
      return uint16_t(base + (offset | next()));
    }
    // The ninth offset bit is bit 0 of the postbyte: with it set, a byte of 0xF0 means 240 - 256 =
    // -16.
    const int low = next();
    return uint16_t(base + ((pb & 0x01) ? low - 256 : low));
  }
  case 3:
    // Pre-modification addresses the modified register, post- the register as it is.
    return (pb & 0x10) ? base : uint16_t(base + auto_amount(pb));
  case 4: {
    const int accumulator = (pb & 3) == 0 ? registers.a : (pb & 3) == 1 ? registers.b : d;
    return uint16_t(base + accumulator);
  }
  case 5: {
    const uint16_t offset = uint16_t(next() << 8);
    // The sum wraps to 16 bits before the pointer is read there. word_at() does not move position,
    // so only the two offset bytes count as operand length.
    return word_at(uint16_t(base + (offset | next())));
  }
  default:  // 6
    return word_at(uint16_t(base + d));
  }
}

hc12_disassembler::hc12_disassembler(reader read, reader get, const hc12_dis_registers &registers)
    : read_(std::move(read)), get_(std::move(get)), registers_(registers)
{
}

uint8_t hc12_disassembler::byte_at(uint32_t address) const
{
  return read_(uint16_t(address));
}

uint16_t hc12_disassembler::word_at(uint32_t address) const
{
  return uint16_t(byte_at(address) << 8 | byte_at(address + 1));
}

// Returns the first row whose masked code matches, so the order of the rows matters. A row with a
// null mnemonic ends the search and is returned itself, so callers must test the mnemonic as well
// as the pointer. Prefix 0x18 selects the second table, matched on the byte after it.
const dis_row *hc12_disassembler::row_at(uint32_t address) const
{
  uint8_t code = get_(uint16_t(address));
  const dis_row *rows = hc12_dis_rows;
  if (code == 0x18) {
    code = get_(uint16_t(address + 1));
    rows = hc12_dis_rows18;
  }
  for (int i = 0; i < hc12_rows_per_page; i++) {
    const dis_row &row = rows[i];
    if (row.mnemonic == nullptr || (row.mask & code) == row.code)
      return &row;
  }
  return nullptr;
}

int hc12_disassembler::instruction_length(uint32_t address) const
{
  return hc12_instruction_length(read_, get_, address);
}

// Appends the operand to text and, if comment is not null, its address and the three bytes found
// there. The result holds the position after the operand and the postbyte. addend affects only the
// comment, not the text or the returned position.
hc12_disassembler::indexed_result hc12_disassembler::indexed_operand(uint32_t position, std::string &text,
                                                                     std::string *comment, int addend,
                                                                     uint16_t pc_base) const
{
  const uint8_t pb = byte_at(position);
  const int cls = hc12_indexed_mode_class(pb);
  const char *name = index_register_names[hc12_indexed_register(pb)];
  int offset = 0;  // the constant offset of classes 1 and 2

  switch (cls) {
  case 1:
    offset = short_offset(pb);
    if (offset != 0)
      append(text, "%+d", offset);
    append(text, ",%s", name);
    break;
  case 2:
    if (pb & 0x02) {
      // The cast makes the 16-bit offset signed: 0xFFF0 prints as -16.
      offset = int16_t(word_at(position + 1));
    } else {
      offset = byte_at(position + 1);
      if (pb & 0x01)
        offset -= 256;
    }
    append(text, "$%+d,%s", offset, name);
    break;
  case 3: {
    const int amount = auto_amount(pb);
    const char sign = amount > 0 ? '+' : '-';
    // The sign goes after the register for a post-modification and before it for a
    // pre-modification: "+2,X+" against "+2,+X".
    if (pb & 0x10)
      append(text, "%+d,%s%c", amount, name, sign);
    else
      append(text, "%+d,%c%s", amount, sign, name);
    break;
  }
  case 4: {
    static const char *const accumulators[3] = { "A,", "B,", "D," };
    text += accumulators[pb & 3];
    text += name;
    break;
  }
  case 5:
    append(text, "[$%04x,%s]", word_at(position + 1), name);
    break;
  default:  // 6
    append(text, "[D,%s]", name);
    break;
  }

  uint32_t after = position;
  // Called even without a comment, because this is what moves after past the operand.
  const uint16_t ea = hc12_indexed_address_at(read_, after, registers_, pc_base);
  if (comment != nullptr) {
    *comment += "; [";
    // With X = 0x1000, a class 1 offset of 5 gives "; [X+5=1005]=$" and a class 2 offset of 300
    // gives "; [+300=112c]=$", each followed by three bytes.
    if (cls == 1) {
      *comment += name;
      if (offset != 0)
        append(*comment, "%+d", offset);
      *comment += '=';
    } else if (cls == 2 && offset != 0) {
      append(*comment, "%+d=", offset);
    }
    append(*comment, "%04x", ea);
    if (addend != 0)
      append(*comment, "%+d", addend);
    // The comment shows the address and addend separately, but the bytes come from their sum,
    // wrapped to 16 bits.
    const uint16_t at = uint16_t(ea + addend);
    append(*comment, "]=$%02x%02x%02x", byte_at(at), byte_at(at + 1u), byte_at(at + 2u));
  }
  return { after, pb };
}

uint32_t hc12_disassembler::indexed_operand_text(uint32_t position, std::string &text, std::string *comment,
                                                 [[maybe_unused]] int width, int addend, uint16_t pc_base) const
{
  return indexed_operand(position, text, comment, addend, pc_base).position;
}

// Enters with position on the last opcode byte and leaves it on the postbyte. The row's template
// supplies no name for the transfer; it is chosen here from the postbyte.
void hc12_disassembler::transfer_operand_text(uint32_t &position, std::string &text,
                                              [[maybe_unused]] std::string *comment) const
{
  position++;
  const uint8_t pb = byte_at(position);
  if (pb & 0x08) {
    text += "TFR/EXG INVALID";
    return;
  }
  static const struct
  {
    uint8_t postbyte;
    const char *text;
  } aliases[] = { { 0x02, "TAP" }, { 0x20, "TPA" }, { 0x57, "TXS" },  { 0x67, "TYS" },
                  { 0x75, "TSX" }, { 0x76, "TSY" }, { 0xC5, "XGDX" }, { 0xC6, "XGDY" } };
  // The aliases must be tried before the general form, which would also accept them: 0x57 is
  // source 5 (X) to destination 7 (SP), shown as TXS instead of TFR X,SP.
  for (const auto &alias : aliases)
    if (alias.postbyte == pb) {
      text += alias.text;
      return;
    }
  const size_t start = text.size();
  text += (pb & 0x80) ? "EXG" : "TFR";
  pad_to(text, start + 7);
  text += transfer_source_names[(pb >> 4) & 7];
  text += ',';
  text += transfer_destination_names[pb & 7];
}

// Enters with position on the postbyte and moves it past the offset byte, which is the base of the
// branch. At 0x4000, postbyte 0x31 with offset 0xFD gives 253 - 256 = -3 from 0x4003, so "DBNE
// B,$4000". An invalid postbyte returns a fixed string and leaves text alone.
std::string hc12_disassembler::loop_operand_text(uint32_t &position, std::string &text,
                                                 [[maybe_unused]] std::string *comment) const
{
  const uint8_t pb = byte_at(position);
  const uint8_t offset = byte_at(position + 1);
  position += 2;
  if (pb >= 0xC0)
    return "-- invalid";

  const size_t start = text.size();
  text += pb < 0x40 ? 'D' : pb < 0x80 ? 'T' : 'I';
  text += 'B';
  text += (pb & 0x20) ? "NE" : "EQ";
  pad_to(text, start + 7);
  text += loop_register_names[pb & 7];
  // The sign of the 9-bit displacement is bit 4 of the postbyte, not the top bit of the offset
  // byte.
  const int displacement = (pb & 0x10) ? int(offset) - 256 : int(offset);
  append(text, ",$%04x", uint16_t(position + displacement));
  return text;
}

// The special forms. `operands` is the first byte after the opcode byte(s);
// the indexed operands of MOVB and MOVW sit at fixed places, as their rows have
// fixed lengths.
void hc12_disassembler::special_form(const std::string &word, uint32_t operands, std::string &text,
                                     std::string *comment) const
{
  // The case of the word selects the width: upper case moves words, lower case moves bytes.
  const bool word_move = word == "IMID" || word == "EXID" || word == "IDID" || word == "IMEX" ||
                         word == "EXEX" || word == "IDEX";
  const bool byte_move = word == "imid" || word == "exid" || word == "idid" || word == "imex" ||
                         word == "exex" || word == "idex";
  // The value at an address in the width of the move.
  auto value_at = [&](uint16_t address) { return word_move ? word_at(address) : byte_at(address); };
  auto note = [&](const char *prefix, uint16_t address) {
    if (comment == nullptr)
      return;
    *comment += prefix;
    append(*comment, word_move ? "[%04x]=%04x" : "[%04x]=%02x", address, value_at(address));
  };
  // indexed_operand() takes the PC as the byte after the postbyte. For IMID and EXID the addend is
  // the number of bytes that still follow, so the noted address counts from the end of the
  // instruction. Other base registers get no addend.
  auto pc_addend = [&](uint32_t at, int addend) {
    return hc12_indexed_is_pc_relative(get_(uint16_t(at))) ? addend : 0;
  };

  if (word == "ep") {
    append(text, "$%04x,$%02x", word_at(operands), byte_at(operands + 2));
  } else if (word == "ip") {
    const indexed_result r = indexed_operand(operands, text, comment, 0, 0);
    // The extra byte follows the indexed operand, whose length varies, so it is read at the
    // returned position. An indirect operand prints none.
    if (!hc12_indexed_is_indirect(r.postbyte))
      append(text, ",$%02x", byte_at(r.position));
  } else if (word == "em") {
    const uint16_t address = word_at(operands);
    append(text, "$%04x", address);
    if (comment != nullptr) {
      const uint16_t at_x = word_at(registers_.ix);
      const uint16_t at_y = word_at(registers_.iy);
      // Two big-endian words, high word first: 0xFFFF and 0xFFFE print as fffffffe,-2.
      const uint32_t value = uint32_t(word_at(address)) << 16 | word_at(address + 2u);
      append(*comment, "; [X=%04x]=%04x,%+d [Y=%04x]=%04x,%+d [%04x]=%08x,%+d", registers_.ix, at_x,
             int(at_x), registers_.iy, at_y, int(at_y), address, value, int32_t(value));
    }
  } else if (word_move || byte_move) {
    std::string kind = word;  // the word move's name for either width
    for (char &ch : kind)
      ch = char(std::toupper(uint8_t(ch)));
    const int immediate_bytes = word_move ? 2 : 1;
    if (kind == "IMID") {
      // The text puts the source first, but in memory the postbyte comes before the immediate
      // value, hence operands + 1.
      append(text, word_move ? "#$%04x, " : "#$%02x, ", value_at(uint16_t(operands + 1)));
      indexed_operand(operands, text, comment, pc_addend(operands, immediate_bytes), 0);
    } else if (kind == "EXID") {
      const uint16_t source = word_at(operands + 1);
      append(text, "$%04x, ", source);
      note("; ", source);
      indexed_operand(operands, text, comment, pc_addend(operands, 2), 0);
    } else if (kind == "IDID") {
      indexed_operand(operands, text, comment, pc_addend(operands, -1), 0);
      text += ", ";
      indexed_operand(operands + 1, text, comment, pc_addend(operands + 1, 1), 0);
    } else if (kind == "IMEX") {
      const uint16_t destination = word_at(operands + immediate_bytes);
      append(text, word_move ? "#$%04x, $%04x" : "#$%02x, $%04x", value_at(uint16_t(operands)), destination);
      note("; ", destination);
    } else if (kind == "EXEX") {
      const uint16_t source = word_at(operands);
      const uint16_t destination = word_at(operands + 2);
      append(text, "$%04x, $%04x", source, destination);
      note("; ", source);
      note(" ", destination);
    } else {  // IDEX
      indexed_operand(operands, text, comment, pc_addend(operands, -2), 0);
      const uint16_t destination = word_at(operands + 1);
      append(text, ", $%04x", destination);
      note(" ", destination);
    }
  }
}

void hc12_disassembler::note_value(std::string *comment, uint16_t address, bool word) const
{
  if (comment == nullptr)
    return;
  if (word)
    append(*comment, "; [$%04x]=$%04x", address, word_at(address));
  else
    append(*comment, "; [$%04x]=$%02x", address, byte_at(address));
}

std::string hc12_disassembler::disassemble(uint32_t address, std::string *comment) const
{
  address = uint16_t(address);
  const uint8_t first = get_(uint16_t(address));
  const bool bit_instruction = is_bit_instruction(first);
  // Bit instructions have operands of varying length before the mask, so the end is worked out
  // once from the whole length.
  const uint32_t end = bit_instruction ? address + uint32_t(instruction_length(address)) : 0;
  // Bit 1 separates low nibbles E and F, which end in mask and branch offset, from C and D, which
  // end in the mask.
  const bool branches_on_bits = bit_instruction && (first & 0x02);

  std::string text;
  // Handled before the table lookup, since the postbyte alone decides the mnemonic, registers and
  // branch direction.
  if (byte_at(address) == 0x04) {
    uint32_t position = address + 1;
    return loop_operand_text(position, text, comment);
  }

  const dis_row *row = row_at(address);
  if (row == nullptr || row->mnemonic == nullptr)
    return "-- UNKNOWN/INVALID";

  // k is the last opcode byte, after any 0x18 prefix, so the first operand byte is at k + 1 on
  // both pages.
  uint32_t k = byte_at(address) == 0x18 ? address + 1 : address;
  bool padded = false;
  for (const char *p = row->mnemonic; *p != '\0'; p++) {
    const char c = *p;
    // Only the first space aligns the operands, to column 7; a longer mnemonic still gets one
    // space. Later spaces are copied as they are.
    if (c == ' ' && !padded) {
      padded = true;
      pad_to(text, 6);
      text += ' ';
    } else if (c == '\'') {
      const char *close = p + 1;
      while (*close != '\0' && *close != '\'')
        close++;
      const std::string word(p + 1, close);
      if (word.empty())
        text += '\'';
      else
        special_form(word, k + 1, text, comment);
      // Without a closing quote p stops one short, so that the loop's increment lands on the
      // terminator and not beyond it.
      p = *close == '\0' ? close - 1 : close;
    } else if (c == '%') {
      if (p[1] == '\0')
        break;
      const char letter = *++p;
      switch (letter) {
      case 'b': {
        const uint32_t at = !bit_instruction ? k + 1 : branches_on_bits ? end - 2 : end - 1;
        append(text, "#$%02x", byte_at(at));
        break;
      }
      case 'B':
        append(text, "#$%04x", word_at(k + 1));
        break;
      case 'd':
      case 'D': {
        const uint8_t direct = byte_at(k + 1);
        append(text, "$00%02x", direct);
        note_value(comment, direct, letter == 'D');
        break;
      }
      case 'e':
      case 'E': {
        const uint16_t extended = word_at(k + 1);
        append(text, "$%04x", extended);
        note_value(comment, extended, letter == 'E');
        break;
      }
      case 'p':
      case 'P':
        k = indexed_operand_text(k + 1, text, comment, letter == 'p' ? 1 : 2, 0, 0);
        break;
      case 'r': {
        // The offset counts from the byte after it: at 0x1000 with no prefix, offset 0xFE gives
        // 0x1002 - 2 = 0x1000. For a bit instruction that byte is end.
        const uint32_t at = bit_instruction ? end - 1 : k + 1;
        const uint32_t from = bit_instruction ? end : k + 2;
        append(text, "$%04x", uint16_t(from + int8_t(byte_at(at))));
        break;
      }
      case 'R':
        // Unsigned wrap handles backward branches: with k = 0x1001, 0x1004 + 0xFFFC cut to 16 bits
        // is 0x1000.
        append(text, "$%04x", uint16_t(k + 3 + word_at(k + 1)));
        break;
      case 'T':
        transfer_operand_text(k, text, comment);
        break;
      case 'x':
      case 'X': {
        const uint8_t offset = byte_at(k + 1);
        append(text, "$%02x,X", offset);
        note_value(comment, uint16_t(registers_.ix + offset), letter == 'X');
        break;
      }
      // An unknown letter prints nothing, and its % is dropped too.
      default:
        break;
      }
    } else {
      text += c;
    }
  }
  return text;
}
