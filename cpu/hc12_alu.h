// 16-bit arithmetic of the HC12 core as pure functions, in the manner of
// cpu/m6800_alu.h: operands and the current CC byte in, result and the complete
// new CC byte out. S, X, H and I are never changed here.
#pragma once

#include <cstdint>

#include "cpu/m6800_alu.h"

// A word result with the CC byte that goes with it.
struct alu16
{
  uint16_t result;
  uint8_t cc;
};

namespace hc12_alu_detail {

inline constexpr uint8_t keep_high = 0xF0;

using m6800_alu_detail::is_zero16;
using m6800_alu_detail::nz16;

// Shifts of D: C is the bit shifted out, V = N xor C.
constexpr alu16 shift_result(uint16_t r, unsigned c, uint8_t cc)
{
  const unsigned n = r >> 15;
  return { r, uint8_t((cc & keep_high) | nz16(r) | ((n ^ c) << 1) | c) };
}

}  // namespace hc12_alu_detail

// r = p - m; V = overflow of p - m; C = ~p15·m15 + m15·r15 + r15·~p15,
// the borrow out of bit 15, that is p < m: one compare.
constexpr alu16 hc12_sub16(uint16_t p, uint16_t m, uint8_t cc)
{
  using namespace hc12_alu_detail;
  const uint16_t r = uint16_t(p - m);
  const unsigned v = ((p ^ m) & (p ^ r)) >> 15;
  const unsigned c = p < m;
  return { r, uint8_t((cc & keep_high) | nz16(r) | (v << 1) | c) };
}

// Flags of p - m; nothing is stored.
constexpr uint8_t hc12_cmp16(uint16_t p, uint16_t m, uint8_t cc) { return hc12_sub16(p, m, cc).cc; }

// r = p + m; V = overflow of p + m; C = p15·m15 + p15·~r15 + m15·~r15.
constexpr alu16 hc12_add16(uint16_t p, uint16_t m, uint8_t cc)
{
  using namespace hc12_alu_detail;
  const uint16_t r = uint16_t(p + m);
  const unsigned v = ((p ^ r) & (m ^ r)) >> 15;
  const unsigned c = (((p & m) | (p & ~r) | (m & ~r)) >> 15) & 1;
  return { r, uint8_t((cc & keep_high) | nz16(r) | (v << 1) | c) };
}

// LSRD: N = 0, C = old bit 0, V = C.
constexpr alu16 hc12_lsr16(uint16_t p, uint8_t cc) { return hc12_alu_detail::shift_result(uint16_t(p >> 1), p & 1u, cc); }

// LSLD: C = old bit 15.
constexpr alu16 hc12_lsl16(uint16_t p, uint8_t cc) { return hc12_alu_detail::shift_result(uint16_t(p << 1), p >> 15, cc); }

// INX, INY, DEX, DEY: only Z changes.
constexpr alu16 hc12_inc16(uint16_t p, uint8_t cc)
{
  const uint16_t r = uint16_t(p + 1);
  return { r, uint8_t((cc & ~m6800_cc::Z) | (hc12_alu_detail::is_zero16(r) << 2)) };
}

constexpr alu16 hc12_dec16(uint16_t p, uint8_t cc)
{
  const uint16_t r = uint16_t(p - 1);
  return { r, uint8_t((cc & ~m6800_cc::Z) | (hc12_alu_detail::is_zero16(r) << 2)) };
}
