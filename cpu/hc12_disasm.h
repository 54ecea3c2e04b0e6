// Text of HC12 instructions: the row lookup and the small language of the row
// format texts.
//
// A format text is copied character by character, except that
//   - its first blank pads the text to 6 characters before the blank is copied,
//     so operands start in column 7;
//   - "%" and a letter insert an operand (%b %B %d %D %e %E %p %P %r %R %T %x %X;
//     any other letter inserts nothing);
//   - a word between single quotes selects a special operand form (CALL, MOVB,
//     MOVW, EMACS); an empty pair of quotes inserts one quote.
// Operand texts go to the text, the memory values they refer to go to the
// comment, and only when the caller asked for one. Every address computed here
// wraps at 0x10000. Row texts are never used as printf formats.
//
// The engine owns no state of its own: the CPU hands it two byte readers and
// the register values the operands refer to. `read` goes through the cells'
// operators; `get` is the raw value and serves the opcode bytes and the
// re-examination of bytes that were read already.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cpu/hc12_tables.h"

// The registers that indexed operands and comments refer to.
struct hc12_dis_registers
{
  uint16_t ix = 0;
  uint16_t iy = 0;
  uint16_t sp = 0;
  uint8_t a = 0;
  uint8_t b = 0;
};

// Effective address of the indexed postbyte at `position`, read from memory as
// the disassembler reads it: no register is written back, and the PC base is
// `pc_base` when it is not 0, otherwise the address just after the postbyte.
// `position` is advanced past the postbyte and its extension bytes.
uint16_t hc12_indexed_address_at(const std::function<uint8_t(uint16_t)> &read, uint32_t &position,
                                 const hc12_dis_registers &registers, uint16_t pc_base);

class hc12_disassembler
{
public:
  using reader = std::function<uint8_t(uint16_t)>;

  hc12_disassembler(reader read, reader get, const hc12_dis_registers &registers);

  // The row of the instruction at the address: page 0, or page 0x18 after the
  // prefix; nullptr when no row of the table matches.
  const dis_row *row_at(uint32_t address) const;

  int instruction_length(uint32_t address) const;

  // Text of the instruction at the address; its memory notes are appended to
  // `comment` when it is given.
  std::string disassemble(uint32_t address, std::string *comment) const;

  // Appends the indexed operand whose postbyte is at `position`; returns the
  // address after the postbyte and its extension bytes. `width` (1 or 2) does
  // not change the output; `addend` is added to the effective address of the
  // comment's memory bytes.
  uint32_t indexed_operand_text(uint32_t position, std::string &text, std::string *comment, int width,
                                int addend, uint16_t pc_base) const;

  // Appends the whole TFR/EXG text; `position` is the opcode's address and
  // is advanced to the postbyte.
  void transfer_operand_text(uint32_t &position, std::string &text, std::string *comment) const;

  // Appends the loop primitive whose postbyte is at `position` and answers a
  // copy of the text; `position` is advanced past the postbyte and the offset.
  std::string loop_operand_text(uint32_t &position, std::string &text, std::string *comment) const;

private:
  struct indexed_result
  {
    uint32_t position;
    uint8_t postbyte;
  };

  indexed_result indexed_operand(uint32_t position, std::string &text, std::string *comment,
                                 int addend, uint16_t pc_base) const;
  void special_form(const std::string &word, uint32_t operands, std::string &text,
                    std::string *comment) const;
  // Appends "; [$aaaa]=$vv" (a word: "$vvvv") to the comment when there is one.
  void note_value(std::string *comment, uint16_t address, bool word) const;
  uint8_t byte_at(uint32_t address) const;
  uint16_t word_at(uint32_t address) const;

  reader read_;
  reader get_;
  hc12_dis_registers registers_;
};
