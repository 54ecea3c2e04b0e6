// Length of the HC12 instruction at an address, from the opcode map and the
// indexed postbyte. `read(address)` returns the byte at a 16-bit address; the
// addresses after the first wrap from 0xFFFF to 0x0000.
#pragma once

#include <cstdint>

#include "cpu/hc12_indexed.h"
#include "cpu/hc12_tables.h"

template <class Read>
constexpr int hc12_instruction_length(Read &&read, uint32_t address)
{
  auto byte_at = [&](uint32_t offset) { return uint8_t(read(uint16_t(address + offset))); };

  const uint8_t opcode = byte_at(0);
  if (opcode == 0x04)  // loop primitives: opcode, postbyte, offset
    return 3;
  if (opcode >= 0x0C && opcode <= 0x0F) {  // BSET, BCLR, BRSET, BRCLR indexed
    const int fixed = opcode >= 0x0E ? 4 : 3;
    return fixed + hc12_indexed_extension_bytes(byte_at(1));
  }

  const hc12_map_entry &op = opcode == 0x18 ? hc12_page18_map[byte_at(1)] : hc12_page0_map[opcode];
  if (op.length >= 0)
    return op.length;

  const int upto_postbyte = -op.length;
  const uint8_t pb = byte_at(uint32_t(upto_postbyte - 1));
  // CALL indexed carries its page byte unless the page comes from memory.
  const int page_byte = opcode == 0x4B && !hc12_indexed_is_indirect(pb) ? 1 : 0;
  return upto_postbyte + page_byte + hc12_indexed_extension_bytes(pb);
}
