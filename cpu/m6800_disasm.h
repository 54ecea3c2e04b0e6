// Text of M6800 instructions: the row table and the small language of its
// format texts.
//
// A format text is copied character by character, except that
//   - its first blank pads the text to 6 characters before the blank is copied,
//     so operands start in column 7;
//   - "%" and a letter insert an operand from the bytes after the opcode:
//       b  #$12      immediate byte          B  #$1234  immediate word
//       d  $0042     direct (byte note)      D  $0042   direct (word note)
//       e  $1234     extended (byte note)    E  $1234   extended (word note)
//       x  $20,X     indexed (byte note)     X  $20,X   indexed (word note)
//       r  $1081     relative branch target
//     any other letter inserts nothing.
// A note is "; [$aaaa]=$vv" (a word: "$vvvv") on the memory the operand
// addresses; it goes to the comment, and only when the caller asked for one.
// Addresses wrap at 0x10000. Row texts are never used as printf formats.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/cells.h"
#include "framework/dis_row.h"

// The 197 rows in opcode order, then the end row (no text, mask 0).
inline constexpr int m6800_dis_row_count = 197;
extern const dis_row m6800_dis_rows[m6800_dis_row_count + 1];

// What the operands read: bytes and big-endian words of the code space (both
// through the cells' operators), and the index register with its short name.
struct m6800_dis_memory
{
  std::function<uint8_t(t_addr)> byte;
  std::function<uint16_t(t_addr)> word;
  uint16_t index = 0;
  const char *index_name = "X";
};

// The text of `format` for the instruction whose opcode is at `address`;
// the operands' notes are appended to `comment` when it is given.
std::string m6800_format_text(const char *format, t_addr address, const m6800_dis_memory &memory,
                              std::string *comment);
