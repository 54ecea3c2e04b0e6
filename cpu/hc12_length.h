// Length of the HC12 instruction at an address, from the opcode map and the
// indexed postbyte. The readers return the byte at a 16-bit address; the
// addresses after the first wrap from 0xFFFF to 0x0000.
#pragma once

#include <cstdint>

#include "cpu/hc12_indexed.h"
#include "cpu/hc12_tables.h"

// `read` gives a byte through the memory's operators, `get` its raw value:
// the opcode and the postbyte of an indexed row are read, the page and the
// postbyte of a bit instruction taken raw, as the disassembler takes them.
template <class Read, class Get>
constexpr int hc12_instruction_length(Read &&read, Get &&get, uint32_t address)
{
  auto byte_at = [&](uint32_t offset) { return uint8_t(read(uint16_t(address + offset))); };
  auto raw_at = [&](uint32_t offset) { return uint8_t(get(uint16_t(address + offset))); };

  const uint8_t opcode = byte_at(0);
  if (opcode == 0x04)  // loop primitives: opcode, postbyte, offset
    return 3;
  if (opcode >= 0x0C && opcode <= 0x0F) {  // BSET, BCLR, BRSET, BRCLR indexed
    const int fixed = opcode >= 0x0E ? 4 : 3;
    return fixed + hc12_indexed_extension_bytes(raw_at(1));
  }

  const uint8_t first = raw_at(0);
  const hc12_map_entry &op = first == 0x18 ? hc12_page18_map[raw_at(1)] : hc12_page0_map[first];
  if (op.length >= 0)
    return op.length;

  const int upto_postbyte = -op.length;
  const uint8_t pb = byte_at(uint32_t(upto_postbyte - 1));
  // CALL indexed carries its page byte unless the page comes from memory.
  const int page_byte = first == 0x4B && !hc12_indexed_is_indirect(pb) ? 1 : 0;
  return upto_postbyte + page_byte + hc12_indexed_extension_bytes(pb);
}

// The same with one reader for both.
template <class Read>
constexpr int hc12_instruction_length(Read &&read, uint32_t address)
{
  return hc12_instruction_length(read, read, address);
}
