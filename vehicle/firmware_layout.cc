/*
 * Assembles the storage initializer from a layout's addresses, high byte first: five three-byte
 * calls, a two-byte mask instruction and a three-byte jump fill the 20 bytes exactly.
 */
#include "vehicle/firmware_layout.h"

namespace {

constexpr std::uint8_t opcode_jsr_extended = 0x16;
constexpr std::uint8_t opcode_orcc = 0x14;
constexpr std::uint8_t interrupt_mask = 0x10;
constexpr std::uint8_t opcode_jmp_extended = 0x06;

}  // namespace

std::array<std::uint8_t, 20> initializer_bytes(const firmware_layout& layout)
{
  std::array<std::uint8_t, 20> code{};
  std::size_t n = 0;
  for (std::uint16_t routine : layout.routines) {
    code[n++] = opcode_jsr_extended;
    code[n++] = std::uint8_t(routine >> 8);
    code[n++] = std::uint8_t(routine & 0xFF);
  }
  code[n++] = opcode_orcc;
  code[n++] = interrupt_mask;
  // The jump starts at byte 15 + 2 = 17, its own target: 0x5843 + 17 = 0x5854.
  const std::uint16_t closing_loop = std::uint16_t(layout.initializer + initializer_closing_loop_offset);
  code[n++] = opcode_jmp_extended;
  code[n++] = std::uint8_t(closing_loop >> 8);
  code[n++] = std::uint8_t(closing_loop & 0xFF);
  return code;
}
