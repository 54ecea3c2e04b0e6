// ALU operations against a wide-integer reference: the true sum or difference
// is computed in int and the flags are derived from it (carry when the unsigned
// value leaves the byte, overflow when the signed value leaves -128..127, half
// carry from the low digits), independently of the bit equations of the code.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "cpu/hc12_alu.h"
#include "cpu/m6800_alu.h"

namespace {

using cc = m6800_cc;

// Flags of a reference result. S, X and I are never touched by these
// operations; a reference names every other bit, passing on the old H or C
// where the operation keeps it.
struct flags
{
  // The defaults matter: a reference that leaves a flag out of its braces asks for it to be clear.
  // ref_logic relies on this for V, and so do the TST and CLR references for V and C.
  bool h = false, n = false, z = false, v = false, c = false;
};

uint8_t with_flags(uint8_t old, flags f)
{
  return uint8_t((old & (cc::S | cc::X | cc::I)) | (f.h ? cc::H : 0) | (f.n ? cc::N : 0) | (f.z ? cc::Z : 0) |
                 (f.v ? cc::V : 0) | (f.c ? cc::C : 0));
}

bool old_h(uint8_t old) { return old & cc::H; }
bool old_c(uint8_t old) { return old & cc::C; }
// Reads the low byte of x as two's complement: 0x7F stays 127, 0x80 becomes -128 and 0xFF becomes
// -1. The result is an int again, so sums of two such values can leave -128..127 without wrapping,
// which out_of_s8 needs to see.
int s8(int x) { return int8_t(uint8_t(x)); }
// The word version of s8: 0x8000 becomes -32768 and 0xFFFF becomes -1.
int s16(int x) { return int16_t(uint16_t(x)); }
bool out_of_s8(int x) { return x < -128 || x > 127; }
bool out_of_s16(int x) { return x < -32768 || x > 32767; }

// Result and CC of an operation; result -1 for the ones that store nothing.
struct outcome
{
  // An int rather than a byte or word, so that -1 lies outside the range of real results and 8-bit
  // and 16-bit operations share one type.
  int result;
  // Also an int: the | of flag bits yields an int, and a braced return such as the one in
  // ref_index_step would be a narrowing error with a byte here.
  int cc;
  bool operator==(const outcome &) const = default;
};

// The two overloads bring byte and word results to the same form, so one table type and one
// comparison serve both widths.
outcome of(alu8 a) { return { a.result, a.cc }; }
outcome of(alu16 a) { return { a.result, a.cc }; }
outcome flags_only(uint8_t c) { return { -1, c }; }

// Two digits are the minimum, not the limit: words print in full, and the -1 of a flags-only
// outcome prints as 0xFFFFFFFF where int has 32 bits. That is ten characters and the terminator,
// which fits the buffer.
std::string hex(int x)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(x));
  return text;
}

std::string show(outcome o) { return "result " + hex(o.result) + " CC " + hex(o.cc); }

// --- references -------------------------------------------------------------

outcome ref_add(int d, int m, bool use_carry, uint8_t old)
{
  // The old C counts only for ADC. ADD passes use_carry as false, so a set C must have no effect
  // on its sum.
  const int carry_in = use_carry && old_c(old) ? 1 : 0;
  const int sum = d + m + carry_in;
  const int r = sum & 0xFF;
  // The carry-in takes part in H and V as well as in the sum. 0x0F + 0x00 + 1 gives low digits of
  // 0x10, so H is set although neither operand alone reaches it. 0x7F + 0x01 is 128 as a signed
  // sum, so V is set, while the unsigned sum 0x80 leaves C clear.
  return { r, with_flags(old, { .h = (d & 0x0F) + (m & 0x0F) + carry_in > 0x0F,
                                .n = r >= 0x80,
                                .z = r == 0,
                                .v = out_of_s8(s8(d) + s8(m) + carry_in),
                                .c = sum > 0xFF }) };
}

outcome ref_sub(int d, int m, bool use_carry, uint8_t old)
{
  const int borrow_in = use_carry && old_c(old) ? 1 : 0;
  // Goes negative exactly when a borrow is needed, which is the C flag below. Masking then wraps
  // it: 0x00 - 0x01 is -1, stored as 0xFF.
  const int difference = d - m - borrow_in;
  const int r = difference & 0xFF;
  // H is passed on, not computed, unlike in ref_add. For 0x80 - 0x7F - 1 the unsigned difference
  // is 0, giving Z and no C, but the signed one is -128 - 127 - 1 = -256, giving V.
  return { r, with_flags(old, { .h = old_h(old),
                                .n = r >= 0x80,
                                .z = r == 0,
                                .v = out_of_s8(s8(d) - s8(m) - borrow_in),
                                .c = difference < 0 }) };
}

// N and Z of r, V = 0, C kept.
outcome ref_logic(int r, uint8_t old)
{
  // r must already be a plain byte, 0 to 0xFF, since N is tested as r >= 0x80 and nothing is
  // masked here.
  return { r, with_flags(old, { .h = old_h(old), .n = r >= 0x80, .z = r == 0, .c = old_c(old) }) };
}

// Shifts and rotates: r is the shifted byte, carry the bit that left it;
// V = N xor C.
outcome ref_shift(int r, bool carry, uint8_t old)
{
  // Callers pass r already masked to a byte and the outgoing bit separately, because the bit can
  // no longer be found in r. For LSR of 0x01, r is 0 and carry is true, so N and C differ and V is
  // set along with Z and C.
  const bool n = r >= 0x80;
  return { r, with_flags(old, { .h = old_h(old), .n = n, .z = r == 0, .v = n != carry, .c = carry }) };
}

outcome ref_neg(int d, uint8_t old)
{
  // Negative for each d except 0, so C is clear only for NEG 0x00. V is set only for 0x80: its
  // signed value -128 negates to 128, which does not fit, and the stored byte is 0x80 again.
  const int difference = 0 - d;
  const int r = difference & 0xFF;
  return { r, with_flags(old, { .h = old_h(old),
                                .n = r >= 0x80,
                                .z = r == 0,
                                .v = out_of_s8(-s8(d)),
                                .c = difference < 0 }) };
}

outcome ref_step(int d, int step, uint8_t old)  // INC, DEC: C kept
{
  // The mask wraps both ways: 0xFF + 1 gives 0x00 and 0x00 - 1 gives 0xFF. Neither touches C. V
  // appears only at the sign boundary, at 0x7F for INC and at 0x80 for DEC.
  const int r = (d + step) & 0xFF;
  return { r, with_flags(old, { .h = old_h(old),
                                .n = r >= 0x80,
                                .z = r == 0,
                                .v = out_of_s8(s8(d) + step),
                                .c = old_c(old) }) };
}

outcome ref_sub16(int p, int m, uint8_t old)
{
  const int difference = p - m;
  const int r = difference & 0xFFFF;
  // The signed and unsigned views are judged separately. 0x8000 - 0x0001 is 32767 unsigned, so C
  // is clear, but -32769 signed, so V is set.
  return { r, with_flags(old, { .h = old_h(old),
                                .n = r >= 0x8000,
                                .z = r == 0,
                                .v = out_of_s16(s16(p) - s16(m)),
                                .c = difference < 0 }) };
}

outcome ref_add16(int p, int m, uint8_t old)
{
  const int sum = p + m;
  const int r = sum & 0xFFFF;
  // 0xFFFF + 0x0001 shows the opposite split to a signed overflow: the sum 0x10000 sets C and
  // leaves r at 0, while the signed sum -1 + 1 = 0 keeps V clear.
  return { r, with_flags(old, { .h = old_h(old),
                                .n = r >= 0x8000,
                                .z = r == 0,
                                .v = out_of_s16(s16(p) + s16(m)),
                                .c = sum > 0xFFFF }) };
}

outcome ref_shift16(int r, bool carry, uint8_t old)
{
  const bool n = r >= 0x8000;
  return { r, with_flags(old, { .h = old_h(old), .n = n, .z = r == 0, .v = n != carry, .c = carry }) };
}

// INX, INY, DEX, DEY: only Z follows the result.
outcome ref_index_step(int p, int step, uint8_t old)
{
  const int r = (p + step) & 0xFFFF;
  // The old Z has to be removed before the new one is merged in, or a Z left by an earlier
  // operation would survive a nonzero result. N stays as it was even when the result is 0x8000.
  return { r, (old & ~cc::Z) | (r == 0 ? cc::Z : 0) };
}

// --- exhaustive checks ----------------------------------------------------------

// Operations of two operands; cc-only ones answer result -1.
struct pair_op
{
  // Also becomes part of the test name through name_of, so it may hold only letters, digits and
  // underscores and must be unique within its table.
  const char *name;
  // Plain function pointers: the lambdas in the tables convert to them only as long as they
  // capture nothing.
  outcome (*got)(int d, int m, uint8_t old);
  outcome (*want)(int d, int m, uint8_t old);
};

// Operations of one operand (`bits` wide).
struct single_op
{
  const char *name;
  // Sets how many values the SingleOp test runs through, 1 << bits. It must match the width the
  // got function narrows d to, or values would be tested truncated or left out.
  int bits;
  outcome (*got)(int d, uint8_t old);
  outcome (*want)(int d, uint8_t old);
};

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types. Without them a parameter would be printed as raw bytes.
void PrintTo(const pair_op &op, std::ostream *os) { *os << op.name; }
void PrintTo(const single_op &op, std::ostream *os) { *os << op.name; }

// Test names from the operation names.
constexpr auto name_of = [](const auto &info) { return std::string(info.param.name); };

// Every pair of `values` with every old CC; stops at the first difference.
template <size_t count>
void check_pairs(const pair_op &op, const std::array<int, count> &values)
{
  for (int d : values)
    for (int m : values)
      for (int old = 0; old < 0x100; old++) {
        // old is counted in an int because a uint8_t would wrap to 0 before reaching 0x100 and the
        // loop would not end. It is narrowed only here, at the call.
        const outcome g = op.got(d, m, uint8_t(old));
        const outcome w = op.want(d, m, uint8_t(old));
        if (!(g == w)) {
          // ADD_FAILURE does not leave the function, so the return after it is what keeps one
          // broken operation from reporting up to millions of differences.
          ADD_FAILURE() << op.name << " " << hex(d) << ", " << hex(m) << " with CC " << hex(old) << ": got "
                        << show(g) << ", want " << show(w);
          return;
        }
      }
}

constexpr std::array<int, 0x100> all_bytes = [] {
  std::array<int, 0x100> bytes{};
  for (int i = 0; i < 0x100; i++)
    bytes[i] = i;
  return bytes;
}();

// Words where 16-bit carries and overflows change: around 0, the byte and
// digit boundaries, the sign boundary and the top, plus two plain values.
constexpr std::array<int, 26> edge_words = { 0x0000, 0x0001, 0x0002, 0x000F, 0x0010, 0x007F, 0x0080,
                                             0x00FF, 0x0100, 0x0FFF, 0x1000, 0x1234, 0x3FFF, 0x4000,
                                             0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xBFFF, 0xC000, 0xEDCB,
                                             0xFF00, 0xFF7F, 0xFF80, 0xFFFE, 0xFFFF };

// 8-bit operations: every (d, m, old CC), 2^24 cases each.
const pair_op byte_pair_ops[] = {
  { "ADD", [](int d, int m, uint8_t old) { return of(m6800_add8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_add(d, m, false, old); } },
  { "ADC", [](int d, int m, uint8_t old) { return of(m6800_adc8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_add(d, m, true, old); } },
  { "SUB", [](int d, int m, uint8_t old) { return of(m6800_sub8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_sub(d, m, false, old); } },
  { "SBC", [](int d, int m, uint8_t old) { return of(m6800_sbc8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_sub(d, m, true, old); } },
  { "CMP", [](int d, int m, uint8_t old) { return flags_only(m6800_cmp8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return outcome{ -1, ref_sub(d, m, false, old).cc }; } },
  { "AND", [](int d, int m, uint8_t old) { return of(m6800_and8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_logic(d & m, old); } },
  { "EOR", [](int d, int m, uint8_t old) { return of(m6800_eor8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_logic(d ^ m, old); } },
  { "OR", [](int d, int m, uint8_t old) { return of(m6800_or8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return ref_logic(d | m, old); } },
  { "BIT", [](int d, int m, uint8_t old) { return flags_only(m6800_bit8(uint8_t(d), uint8_t(m), old)); },
    [](int d, int m, uint8_t old) { return outcome{ -1, ref_logic(d & m, old).cc }; } },
};

// The fixture holds no state; it exists to tie the test body to its own table. WordPairOp shares
// the parameter type but needs a separate class, because its test runs over edge_words instead of
// all bytes.
class BytePairOp : public testing::TestWithParam<pair_op>
{};

TEST_P(BytePairOp, MatchesWideIntegerReferenceForEveryOperandAndCC) { check_pairs(GetParam(), all_bytes); }

INSTANTIATE_TEST_SUITE_P(M6800Alu, BytePairOp, testing::ValuesIn(byte_pair_ops), name_of);

// 16-bit operations of two operands on every pair of edge words. The M6800
// index compare takes V from the addition of the negated operand, which
// differs from the subtraction overflow only for m = 0x8000.
const pair_op word_pair_ops[] = {
  { "ADDD", [](int p, int m, uint8_t old) { return of(hc12_add16(uint16_t(p), uint16_t(m), old)); }, ref_add16 },
  { "SUBD", [](int p, int m, uint8_t old) { return of(hc12_sub16(uint16_t(p), uint16_t(m), old)); }, ref_sub16 },
  { "CPD", [](int p, int m, uint8_t old) { return flags_only(hc12_cmp16(uint16_t(p), uint16_t(m), old)); },
    [](int p, int m, uint8_t old) { return outcome{ -1, ref_sub16(p, m, old).cc }; } },
  { "CPX_M6800", [](int ix, int m, uint8_t old) { return flags_only(m6800_cpx16(uint16_t(ix), uint16_t(m), old)); },
    [](int ix, int m, uint8_t old) {
      // The mask brings m = 0 back from 0x10000 to 0. For m = 0x8000 the negation is 0x8000
      // itself, so the sum below adds -32768 where a subtraction would add +32768.
      const int minus_m = (0x10000 - m) & 0xFFFF;
      const int r = (ix + minus_m) & 0xFFFF;
      // With ix and m both 0x8000, the signed sum is -65536, so V is set together with Z. With ix
      // = 0 and m = 0x8000 the sum is -32768, which fits, so only N is set. C is passed on, unlike
      // in the CPD reference.
      return outcome{ -1, with_flags(old, { .h = old_h(old),
                                            .n = r >= 0x8000,
                                            .z = r == 0,
                                            .v = out_of_s16(s16(ix) + s16(minus_m)),
                                            .c = old_c(old) }) };
    } },
};

class WordPairOp : public testing::TestWithParam<pair_op>
{};

// Each operation runs 26 x 26 x 256 = 173,056 cases; all pairs of words with all CC values would
// be 2^40.
TEST_P(WordPairOp, MatchesWideIntegerReferenceOnEdgeWords) { check_pairs(GetParam(), edge_words); }

INSTANTIATE_TEST_SUITE_P(Hc12Alu, WordPairOp, testing::ValuesIn(word_pair_ops), name_of);

// Operations of one operand: every value with every old CC.
const single_op single_ops[] = {
  { "NEG", 8, [](int d, uint8_t old) { return of(m6800_neg8(uint8_t(d), old)); }, ref_neg },
  { "COM", 8, [](int d, uint8_t old) { return of(m6800_com8(uint8_t(d), old)); },
    [](int d, uint8_t old) {
      // Subtracting from 0xFF inverts each bit without using ~, and no borrow can occur. C is set
      // whatever d is, and V is left at its cleared default.
      const int r = 0xFF - d;
      return outcome{ r, with_flags(old, { .h = old_h(old), .n = r >= 0x80, .z = r == 0, .c = true }) };
    } },
  { "INC", 8, [](int d, uint8_t old) { return of(m6800_inc8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_step(d, +1, old); } },
  { "DEC", 8, [](int d, uint8_t old) { return of(m6800_dec8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_step(d, -1, old); } },
  { "LSR", 8, [](int d, uint8_t old) { return of(m6800_lsr8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_shift(d / 2, d & 1, old); } },
  { "ASR", 8, [](int d, uint8_t old) { return of(m6800_asr8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_shift((s8(d) >> 1) & 0xFF, d & 1, old); } },
  { "ROR", 8, [](int d, uint8_t old) { return of(m6800_ror8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_shift(((old_c(old) ? 0x100 : 0) + d) / 2, d & 1, old); } },
  { "ASL", 8, [](int d, uint8_t old) { return of(m6800_asl8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return ref_shift((d * 2) & 0xFF, d * 2 > 0xFF, old); } },
  { "ROL", 8, [](int d, uint8_t old) { return of(m6800_rol8(uint8_t(d), old)); },
    [](int d, uint8_t old) {
      // The old C enters as bit 0 and the bit leaving the byte ends up as bit 8. For d = 0x80 with
      // C set, wide is 0x101: the result is 0x01 and the carry is set, so V is set as N is clear.
      const int wide = d * 2 + (old_c(old) ? 1 : 0);
      return ref_shift(wide & 0xFF, wide > 0xFF, old);
    } },
  { "TST", 8, [](int d, uint8_t old) { return flags_only(m6800_tst8(uint8_t(d), old)); },
    [](int d, uint8_t old) {
      // C is left out and so expected clear, which is where TST differs from LOAD8: that one goes
      // through ref_logic and keeps C.
      return outcome{ -1, with_flags(old, { .h = old_h(old), .n = d >= 0x80, .z = d == 0 }) };
    } },
  { "CLR", 8, [](int, uint8_t old) { return of(m6800_clr8(old)); },
    [](int, uint8_t old) { return outcome{ 0, with_flags(old, { .h = old_h(old), .z = true }) }; } },
  { "LOAD8", 8, [](int d, uint8_t old) { return flags_only(m6800_load8(uint8_t(d), old)); },
    [](int d, uint8_t old) { return outcome{ -1, ref_logic(d, old).cc }; } },
  { "LOAD16", 16, [](int d, uint8_t old) { return flags_only(m6800_load16(uint16_t(d), old)); },
    [](int d, uint8_t old) {
      // ref_logic cannot serve here, as it takes N from bit 7; a loaded word has its sign in bit
      // 15.
      return outcome{ -1, with_flags(old, { .h = old_h(old), .n = d >= 0x8000, .z = d == 0, .c = old_c(old) }) };
    } },
  { "LSRD", 16, [](int p, uint8_t old) { return of(hc12_lsr16(uint16_t(p), old)); },
    [](int p, uint8_t old) { return ref_shift16(p / 2, p & 1, old); } },
  { "LSLD", 16, [](int p, uint8_t old) { return of(hc12_lsl16(uint16_t(p), old)); },
    [](int p, uint8_t old) { return ref_shift16((p * 2) & 0xFFFF, p * 2 > 0xFFFF, old); } },
  { "INX", 16, [](int p, uint8_t old) { return of(hc12_inc16(uint16_t(p), old)); },
    [](int p, uint8_t old) { return ref_index_step(p, +1, old); } },
  { "DEX", 16, [](int p, uint8_t old) { return of(hc12_dec16(uint16_t(p), old)); },
    [](int p, uint8_t old) { return ref_index_step(p, -1, old); } },
};

class SingleOp : public testing::TestWithParam<single_op>
{};

TEST_P(SingleOp, MatchesWideIntegerReferenceForEveryValueAndCC)
{
  const single_op &op = GetParam();
  // An 8-bit operation gets 2^16 cases and a 16-bit one 2^24, so here all words can be covered,
  // not just edge_words as for the pairs.
  for (int d = 0; d < (1 << op.bits); d++)
    for (int old = 0; old < 0x100; old++) {
      const outcome g = op.got(d, uint8_t(old));
      const outcome w = op.want(d, uint8_t(old));
      if (!(g == w)) {
        ADD_FAILURE() << op.name << " " << hex(d) << " with CC " << hex(old) << ": got " << show(g) << ", want "
                      << show(w);
        return;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Alu, SingleOp, testing::ValuesIn(single_ops), name_of);

// --- the cases worth naming ---------------------------------------------------

TEST(Alu, EdgeCases)
{
  // The expected values are written out as literals and do not pass through the ref_ functions, so
  // a mistake shared by a reference and an operation would still show here.
  struct
  {
    const char *what;
    // Filled while the table is initialised, so all the operations have already run before the
    // loop compares the first row.
    outcome got;
    outcome want;
  } cases[] = {
    { "ADD 0x7F + 0x01", of(m6800_add8(0x7F, 0x01, 0)), { 0x80, cc::N | cc::V | cc::H } },
    { "SUB 0x00 - 0x01 keeps H and I", of(m6800_sub8(0x00, 0x01, cc::H | cc::I)),
      { 0xFF, cc::H | cc::I | cc::N | cc::C } },
    { "ADC 0x0F + 0x00 + C: half carry from the carry-in", of(m6800_adc8(0x0F, 0x00, cc::C)), { 0x10, cc::H } },
    { "ADC 0xFF + 0x00 + C", of(m6800_adc8(0xFF, 0x00, cc::C)), { 0x00, cc::H | cc::Z | cc::C } },
    { "SBC 0x80 - 0x7F - C", of(m6800_sbc8(0x80, 0x7F, cc::C)), { 0x00, cc::Z | cc::V } },
    { "ADD ignores C", of(m6800_add8(0x0F, 0x00, cc::C)), { 0x0F, 0 } },
    { "NEG 0x80", of(m6800_neg8(0x80, 0)), { 0x80, cc::N | cc::V | cc::C } },
    { "NEG 0x00", of(m6800_neg8(0x00, cc::C)), { 0x00, cc::Z } },
    { "LSR 0x01", of(m6800_lsr8(0x01, cc::N)), { 0x00, cc::Z | cc::V | cc::C } },
    { "ROR 0x01 with C", of(m6800_ror8(0x01, cc::C)), { 0x80, cc::N | cc::C } },
    { "DEC 0x80 keeps C", of(m6800_dec8(0x80, cc::C)), { 0x7F, cc::V | cc::C } },
    { "INC 0x7F keeps C clear", of(m6800_inc8(0x7F, 0)), { 0x80, cc::N | cc::V } },
    { "CLR", of(m6800_clr8(0xFF)), { 0x00, 0xF0 | cc::Z } },
    { "operations keep S and X set", of(m6800_add8(0x01, 0x01, cc::S | cc::X)), { 0x02, cc::S | cc::X } },
    { "ADD recomputes H", of(m6800_add8(0x01, 0x01, cc::H)), { 0x02, 0 } },
    { "CPX 0x8000 with 0x8000", flags_only(m6800_cpx16(0x8000, 0x8000, 0)), { -1, cc::Z | cc::V } },
    { "CPX 0x0000 with 0x8000", flags_only(m6800_cpx16(0x0000, 0x8000, 0)), { -1, cc::N } },
    { "SUBD 0x8000 - 0x0001", of(hc12_sub16(0x8000, 0x0001, 0)), { 0x7FFF, cc::V } },
    { "ADDD 0xFFFF + 0x0001", of(hc12_add16(0xFFFF, 0x0001, 0)), { 0x0000, cc::Z | cc::C } },
    { "CPD 0x8000 with 0x8000", flags_only(hc12_cmp16(0x8000, 0x8000, 0)), { -1, cc::Z } },
    { "LSRD 0x0001", of(hc12_lsr16(0x0001, 0)), { 0x0000, cc::Z | cc::V | cc::C } },
    { "LSLD 0x4000", of(hc12_lsl16(0x4000, 0)), { 0x8000, cc::N | cc::V } },
    { "LSLD 0x8000", of(hc12_lsl16(0x8000, 0)), { 0x0000, cc::Z | cc::V | cc::C } },
    { "INX 0xFFFF", of(hc12_inc16(0xFFFF, 0)), { 0x0000, cc::Z } },
    { "INX 0x7FFF keeps N, V, C", of(hc12_inc16(0x7FFF, cc::N | cc::V | cc::C | cc::Z)),
      { 0x8000, cc::N | cc::V | cc::C } },
    { "DEY 0x0001", of(hc12_dec16(0x0001, 0)), { 0x0000, cc::Z } },
  };
  // EXPECT_EQ carries on after a mismatch, so each failing row is reported with its own label.
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what << ": got " << show(c.got) << ", want " << show(c.want);
}

// After the binary addition of two BCD bytes (with or without a carry in),
// both decimal adjusts give the decimal sum's two low digits and its carry.
TEST(Alu, DecimalAdjustOfEveryBcdSum)
{
  // Puts the tens in the high digit and the units in the low one: 47 becomes 0x47. It holds for 0
  // to 99 only, hence the % 100 where the sum is compared.
  auto bcd = [](int v) { return uint8_t((v / 10) << 4 | (v % 10)); };
  int failures = 0;
  for (int x = 0; x < 100; x++)
    for (int y = 0; y < 100; y++)
      for (int carry = 0; carry < 2; carry++) {
        // The flags of this sum matter as much as its byte. 9 + 8 gives 0x11, whose digits both
        // look decimal; only the H flag tells the adjust to add 6 and reach 0x17. Each adjust must
        // therefore get sum.cc along with sum.result.
        const alu8 sum = carry ? m6800_adc8(bcd(x), bcd(y), cc::C) : m6800_add8(bcd(x), bcd(y), 0);
        // At most 99 + 99 + 1 = 199, so a single carry is enough: 199 must come out as 0x99 with C
        // set.
        const int decimal = x + y + carry;
        // Both adjusts start from the same unadjusted sum; neither sees the output of the other.
        const alu8 adjusted[2] = { m6800_daa(sum.result, sum.cc), m6800_decimal_adjust(sum.result, sum.cc) };
        for (const alu8 &r : adjusted)
          if (r.result != bcd(decimal % 100) || (r.cc & cc::C) != (decimal >= 100 ? cc::C : 0)) {
            // Only the first ten differences are printed, but the count runs on through all 40,000
            // checks, and the final EXPECT_EQ shows the total. The bytes are cast to int for
            // printing, since a uint8_t would be streamed as a character.
            if (++failures <= 10)
              ADD_FAILURE() << x << " + " << y << " + " << carry << ": got " << std::hex << int(r.result)
                            << " with CC " << int(r.cc);
          }
      }
  EXPECT_EQ(failures, 0);
}

// The core may fold them into constant tables.
static_assert(m6800_adc8(0x0F, 0x00, m6800_cc::C).cc == m6800_cc::H);
// Evaluated at compile time, so the ALU functions used here must remain constexpr: losing that, or
// giving a wrong value, stops the build before any test runs.
static_assert(hc12_add16(0xFFFF, 0x0001, 0).result == 0);

}  // namespace
