// Arithmetic and condition codes of the M6800 family as pure functions.
//
// Each operation takes its operands and the current CC byte and gives the
// result and the complete new CC byte: the bits the operation keeps come from
// the old CC, every other bit is computed. The cell-based helpers of the CPU
// cores read their operands, call one of these, write the result through the
// operand cell and then the CC byte through the CC cell.
//
// The flags are the bit equations of the instruction set (carry and overflow
// from bit 7 of the operands and the result), written with masks rather than
// branches: these run for nearly every instruction.
#pragma once

#include <cstdint>

// Condition-code bits. S and X have no M6800 meaning; no operation here changes
// them.
struct m6800_cc
{
  static constexpr uint8_t S = 0x80;
  static constexpr uint8_t X = 0x40;
  static constexpr uint8_t H = 0x20;
  static constexpr uint8_t I = 0x10;
  static constexpr uint8_t N = 0x08;
  static constexpr uint8_t Z = 0x04;
  static constexpr uint8_t V = 0x02;
  static constexpr uint8_t C = 0x01;
};

// A byte result with the CC byte that goes with it.
struct alu8
{
  uint8_t result;
  uint8_t cc;
};

namespace m6800_alu_detail {

// Bits 7..4 (S, X, H, I) stay; with C for the operations that leave it alone.
inline constexpr uint8_t keep_high = 0xF0;
inline constexpr uint8_t keep_high_c = 0xF1;

// 1 when the byte or word is 0, by arithmetic: 0 - 1 is the only value that
// borrows past the top bit. Written this way the compiler keeps no branch.
constexpr unsigned is_zero8(uint8_t x) { return ((unsigned(x) - 1) >> 8) & 1; }
constexpr unsigned is_zero16(uint16_t x) { return ((unsigned(x) - 1) >> 16) & 1; }

// N and Z of every byte, looked up: one load where the equations take
// several steps.
inline constexpr struct nz8_bytes
{
  uint8_t of[256];
} nz8_table = [] {
  nz8_bytes t{};
  for (unsigned r = 0; r < 256; r++)
    t.of[r] = uint8_t(((r >> 4) & m6800_cc::N) | (is_zero8(uint8_t(r)) << 2));
  return t;
}();

constexpr uint8_t nz8(uint8_t r) { return nz8_table.of[r]; }
constexpr uint8_t nz16(uint16_t r) { return uint8_t(((r >> 12) & m6800_cc::N) | (is_zero16(r) << 2)); }

// Shifts and rotates: C is the bit shifted out, V = N xor C.
constexpr alu8 shift_result(uint8_t r, unsigned c, uint8_t cc)
{
  const unsigned n = r >> 7;
  return { r, uint8_t((cc & keep_high) | nz8(r) | ((n ^ c) << 1) | c) };
}

}  // namespace m6800_alu_detail

// r = d - m - borrow-in, the borrow-in being C when use_carry is set.
// V = d7·~m7·~r7 + ~d7·m7·r7; C = ~d7·m7 + m7·r7 + r7·~d7; S, X, H, I kept.
// C is the borrow out of bit 7, that is d < m + borrow-in: one compare
// (the equation itself is checked against it for every operand pair).
constexpr alu8 m6800_sub8_with_carry(uint8_t d, uint8_t m, bool use_carry, uint8_t cc)
{
  using namespace m6800_alu_detail;
  const unsigned borrow_in = unsigned(use_carry) & cc & m6800_cc::C;
  const uint8_t r = uint8_t(d - m - borrow_in);
  const unsigned v = ((d ^ m) & (d ^ r)) >> 7;
  const unsigned c = unsigned(d) < unsigned(m) + borrow_in;
  return { r, uint8_t((cc & keep_high) | nz8(r) | (v << 1) | c) };
}

constexpr alu8 m6800_sub8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_sub8_with_carry(d, m, false, cc); }
constexpr alu8 m6800_sbc8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_sub8_with_carry(d, m, true, cc); }

// Flags of d - m; nothing is stored.
constexpr uint8_t m6800_cmp8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_sub8_with_carry(d, m, false, cc).cc; }

// r = d + m + carry-in, the carry-in being C when use_carry is set.
// H = carry out of bit 3 of the whole sum (carry-in included), C = carry out
// of bit 7, both d·m + m·~r + ~r·d at their bit; V = d7·m7·~r7 + ~d7·~m7·r7.
// S, X, I kept.
constexpr alu8 m6800_add8_with_carry(uint8_t d, uint8_t m, bool use_carry, uint8_t cc)
{
  const unsigned carry_in = unsigned(use_carry) & cc & m6800_cc::C;
  const uint8_t r = uint8_t(d + m + carry_in);
  const unsigned carries = (d & m) | (m & ~r) | (~r & d);
  const unsigned h = (carries << 2) & m6800_cc::H;
  const unsigned v = ((d ^ r) & (m ^ r)) >> 7;
  const unsigned c = (carries >> 7) & 1;
  return { r, uint8_t((cc & 0xD0) | h | m6800_alu_detail::nz8(r) | (v << 1) | c) };
}

constexpr alu8 m6800_add8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_add8_with_carry(d, m, false, cc); }
constexpr alu8 m6800_adc8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_add8_with_carry(d, m, true, cc); }

// r = 0 - d; V = (r == 0x80), C = (r != 0).
constexpr alu8 m6800_neg8(uint8_t d, uint8_t cc)
{
  using namespace m6800_alu_detail;
  const uint8_t r = uint8_t(-d);
  return { r, uint8_t((cc & keep_high) | nz8(r) | (is_zero8(r ^ 0x80) << 1) | (is_zero8(r) ^ 1)) };
}

// r = ~d; V = 0, C = 1.
constexpr alu8 m6800_com8(uint8_t d, uint8_t cc)
{
  using namespace m6800_alu_detail;
  const uint8_t r = uint8_t(~d);
  return { r, uint8_t((cc & keep_high) | nz8(r) | m6800_cc::C) };
}

// Logical shift right: N = 0, C = old bit 0, V = C.
constexpr alu8 m6800_lsr8(uint8_t d, uint8_t cc) { return m6800_alu_detail::shift_result(uint8_t(d >> 1), d & 1u, cc); }

// Rotate right through C: the old C becomes bit 7.
constexpr alu8 m6800_ror8(uint8_t d, uint8_t cc)
{
  return m6800_alu_detail::shift_result(uint8_t(((cc & m6800_cc::C) << 7) | (d >> 1)), d & 1u, cc);
}

// Arithmetic shift right: bit 7 is repeated.
constexpr alu8 m6800_asr8(uint8_t d, uint8_t cc)
{
  return m6800_alu_detail::shift_result(uint8_t((d & 0x80) | (d >> 1)), d & 1u, cc);
}

// Shift left: C = old bit 7.
constexpr alu8 m6800_asl8(uint8_t d, uint8_t cc) { return m6800_alu_detail::shift_result(uint8_t(d << 1), d >> 7, cc); }

// Rotate left through C: the old C becomes bit 0.
constexpr alu8 m6800_rol8(uint8_t d, uint8_t cc)
{
  return m6800_alu_detail::shift_result(uint8_t((d << 1) | (cc & m6800_cc::C)), d >> 7, cc);
}

// r = d - 1; V = (r == 0x7F); C kept.
constexpr alu8 m6800_dec8(uint8_t d, uint8_t cc)
{
  using namespace m6800_alu_detail;
  const uint8_t r = uint8_t(d - 1);
  return { r, uint8_t((cc & keep_high_c) | nz8(r) | (is_zero8(r ^ 0x7F) << 1)) };
}

// r = d + 1; V = (r == 0x80); C kept.
constexpr alu8 m6800_inc8(uint8_t d, uint8_t cc)
{
  using namespace m6800_alu_detail;
  const uint8_t r = uint8_t(d + 1);
  return { r, uint8_t((cc & keep_high_c) | nz8(r) | (is_zero8(r ^ 0x80) << 1)) };
}

// N and Z of the value; V = 0, C = 0.
constexpr uint8_t m6800_tst8(uint8_t d, uint8_t cc)
{
  using namespace m6800_alu_detail;
  return uint8_t((cc & keep_high) | nz8(d));
}

// r = 0; N = 0, Z = 1, V = 0, C = 0.
constexpr alu8 m6800_clr8(uint8_t cc) { return { 0, uint8_t((cc & m6800_alu_detail::keep_high) | m6800_cc::Z) }; }

// Logic operations: N and Z of the result, V = 0, C kept.
constexpr uint8_t m6800_logic_cc(uint8_t r, uint8_t cc)
{
  using namespace m6800_alu_detail;
  return uint8_t((cc & keep_high_c) | nz8(r));
}

constexpr alu8 m6800_and8(uint8_t d, uint8_t m, uint8_t cc) { return { uint8_t(d & m), m6800_logic_cc(uint8_t(d & m), cc) }; }
constexpr alu8 m6800_eor8(uint8_t d, uint8_t m, uint8_t cc) { return { uint8_t(d ^ m), m6800_logic_cc(uint8_t(d ^ m), cc) }; }
constexpr alu8 m6800_or8(uint8_t d, uint8_t m, uint8_t cc) { return { uint8_t(d | m), m6800_logic_cc(uint8_t(d | m), cc) }; }

// Flags of d & m; nothing is stored.
constexpr uint8_t m6800_bit8(uint8_t d, uint8_t m, uint8_t cc) { return m6800_logic_cc(uint8_t(d & m), cc); }

// Loads, stores and byte transfers: N and Z of the byte handed in, V = 0,
// C kept.
constexpr uint8_t m6800_load8(uint8_t value, uint8_t cc) { return m6800_logic_cc(value, cc); }

// 16-bit loads and stores: N = bit 15, Z on 16 bits, V = 0, C kept.
constexpr uint8_t m6800_load16(uint16_t value, uint8_t cc)
{
  return uint8_t((cc & m6800_alu_detail::keep_high_c) | m6800_alu_detail::nz16(value));
}

// M6800 index compare: N and Z of ix - m; V is the overflow of the addition
// ix + (-m mod 0x10000), so for m = 0x8000 it is bit 15 of ix. C kept.
constexpr uint8_t m6800_cpx16(uint16_t ix, uint16_t m, uint8_t cc)
{
  const uint16_t minus_m = uint16_t(-m);
  const uint16_t r = uint16_t(ix + minus_m);
  const unsigned v = ((ix ^ r) & (minus_m ^ r)) >> 15;
  return uint8_t((cc & m6800_alu_detail::keep_high_c) | m6800_alu_detail::nz16(r) | (v << 1));
}

// The decimal-adjust table of the instruction set: the carry before, the
// range of the high digit, H, the range of the low digit; the correction and
// the carry after. Patterns no BCD addition produces have no row.
struct m6800_daa_row
{
  uint8_t c, high_min, high_max, h, low_min, low_max, correction, c_after;
};

inline constexpr m6800_daa_row m6800_daa_table[] = {
  { 0, 0x0, 0x9, 0, 0x0, 0x9, 0x00, 0 }, { 0, 0x0, 0x8, 0, 0xA, 0xF, 0x06, 0 },
  { 0, 0x0, 0x9, 1, 0x0, 0x3, 0x06, 0 }, { 0, 0xA, 0xF, 0, 0x0, 0x9, 0x60, 1 },
  { 0, 0x9, 0xF, 0, 0xA, 0xF, 0x66, 1 }, { 0, 0xA, 0xF, 1, 0x0, 0x3, 0x66, 1 },
  { 1, 0x0, 0x2, 0, 0x0, 0x9, 0x60, 1 }, { 1, 0x0, 0x2, 0, 0xA, 0xF, 0x66, 1 },
  { 1, 0x0, 0x3, 1, 0x0, 0x3, 0x66, 1 },
};

// Decimal adjust of A after a BCD addition: A plus the correction of its
// row; N and Z of the result, C from the row (0 without one), V, H and the
// high bits kept.
constexpr alu8 m6800_daa(uint8_t a, uint8_t cc)
{
  const unsigned high = a >> 4, low = a & 0x0F;
  const unsigned c = cc & m6800_cc::C, h = (cc & m6800_cc::H) ? 1 : 0;
  for (const m6800_daa_row &row : m6800_daa_table)
    if (row.c == c && row.h == h && high >= row.high_min && high <= row.high_max && low >= row.low_min &&
        low <= row.low_max) {
      const uint8_t r = uint8_t(a + row.correction);
      return { r, uint8_t((cc & ~(m6800_cc::N | m6800_cc::Z | m6800_cc::C)) | m6800_alu_detail::nz8(r) | row.c_after) };
    }
  return { a, uint8_t((cc & ~(m6800_cc::N | m6800_cc::Z | m6800_cc::C)) | m6800_alu_detail::nz8(a)) };
}

// The M6800's own decimal adjust of A, step by step: a low digit above 9 with
// A above 0xF9 adds 0x66 and sets C; otherwise a low digit above 9 or H adds
// 6, and then a high digit above 9 adds 0x60 and sets C, or a set C adds 0x60
// and stays. N and Z of the result; H, V and the high bits kept. For every
// sum of two BCD bytes it agrees with the table above; apart from those it
// follows its own steps.
constexpr alu8 m6800_decimal_adjust(uint8_t a, uint8_t cc)
{
  const uint8_t keep = cc & ~(m6800_cc::N | m6800_cc::Z);
  if ((a & 0x0F) > 9 && a > 0xF9)
    return { uint8_t(a + 0x66), uint8_t((keep & ~m6800_cc::C) | m6800_cc::C) };
  unsigned r = a;
  uint8_t c = cc & m6800_cc::C;
  if ((r & 0x0F) > 9 || (cc & m6800_cc::H))
    r += 6;
  if (((r >> 4) & 0x0F) > 9) {
    r += 0x60;
    c = m6800_cc::C;
  } else if (c) {
    r += 0x60;
  }
  const uint8_t result = uint8_t(r);
  return { result, uint8_t((keep & ~m6800_cc::C) | m6800_alu_detail::nz8(result) | c) };
}
