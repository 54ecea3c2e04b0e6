// Classes of the HC12 indexed-addressing postbyte.
//
//   1  5-bit constant offset           rr0nnnnn
//   2  9-bit or 16-bit constant offset 111rr0zs   z: 16-bit, s: sign of 9-bit
//   3  auto pre/post inc/decrement     rr1pnnnn   rr not 11
//   4  accumulator offset              111rr1aa   aa: A, B or D
//   5  16-bit offset indirect          111rr011
//   6  D indirect                      111rr111
#pragma once

#include <cstdint>

constexpr int hc12_indexed_mode_class(uint8_t pb)
{
  if ((pb & 0x20) == 0)
    return 1;
  if ((pb & 0xE7) == 0xE7)
    return 6;
  if ((pb & 0xE7) == 0xE3)
    return 5;
  if ((pb & 0xC0) != 0xC0)
    return 3;
  if ((pb & 0xE4) == 0xE0)
    return 2;
  return 4;
}

// Classes 5 and 6.
constexpr bool hc12_indexed_is_indirect(uint8_t pb)
{
  return (pb & 0x20) != 0 && (pb & 0xE3) == 0xE3;
}

// Bytes that follow the postbyte: the 9-bit offset's low byte, the 16-bit
// offset of class 2 and of class 5.
constexpr int hc12_indexed_extension_bytes(uint8_t pb)
{
  switch (hc12_indexed_mode_class(pb)) {
  case 2:
    return (pb & 0x02) ? 2 : 1;
  case 5:
    return 2;
  default:
    return 0;
  }
}

// The cycle class an indexed operand leaves: 1 for a 16-bit offset, 2 for the
// indirect forms, 0 for every other postbyte (the 9-bit offset included).
constexpr int hc12_indexed_cycle_class(uint8_t pb)
{
  switch (hc12_indexed_mode_class(pb)) {
  case 2:
    return (pb & 0x02) ? 1 : 0;
  case 5:
  case 6:
    return 2;
  default:
    return 0;
  }
}

// The base register field: 0 X, 1 Y, 2 SP, 3 PC. Bits 7-6 for the 5-bit offset
// and the auto increment/decrement classes, bits 4-3 for the others.
constexpr int hc12_indexed_register(uint8_t pb)
{
  const int cls = hc12_indexed_mode_class(pb);
  return (cls == 1 || cls == 3) ? (pb >> 6) & 3 : (pb >> 3) & 3;
}

// True when PC is the base register; auto increment/decrement never uses PC.
constexpr bool hc12_indexed_is_pc_relative(uint8_t pb)
{
  return hc12_indexed_mode_class(pb) != 3 && hc12_indexed_register(pb) == 3;
}
