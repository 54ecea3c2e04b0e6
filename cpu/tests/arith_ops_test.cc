// The arithmetic operations of the HC12 core: multiplications and divisions
// against 64-bit references, the multiply-accumulate, the decimal adjust over
// every BCD sum, minimum and maximum, the table interpolations, the fuzzy
// membership grade and the rule evaluation, and the 16-bit shifts and index
// steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cpu/hc12_alu.h"
#include "cpu/tests/slots_fixture.h"

namespace {

constexpr uint8_t CC_H = 0x20, CC_N = 0x08, CC_Z = 0x04, CC_V = 0x02, CC_C = 0x01;

uint8_t flag(bool condition, uint8_t bit) { return condition ? bit : 0; }

// Starting CC bytes: every bit an operation keeps must come through, set
// and clear.
constexpr uint8_t start_cc[] = { 0xC0, 0xFF, 0xD5, 0xEA };

// The registers the multiplications and divisions use.
struct registers
{
  uint16_t y, x, d;
  uint8_t cc;
};

class Hc12ArithTest : public Hc12SlotsTest
{
protected:
  void set(const registers &r)
  {
    uc.IY = r.y;
    uc.IX = r.x;
    uc.cell_D.write(r.d);
    uc.CC = r.cc;
  }

  registers now() { return { uc.IY, uc.IX, uc.D(), uc.CC }; }

  // Calls an operation and checks that it counted no access.
  void run_uncounted(int (cl_m68hc12::*operation)())
  {
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ((uc.*operation)(), resGO);
    EXPECT_EQ(uc.reads, reads);
    EXPECT_EQ(uc.writes, writes);
  }
};

void expect_registers(const std::string &what, const registers &got,
                      const registers &expected)
{
  EXPECT_EQ(got.y, expected.y) << what << ": Y";
  EXPECT_EQ(got.x, expected.x) << what << ": X";
  EXPECT_EQ(got.d, expected.d) << what << ": D";
  EXPECT_EQ(got.cc, expected.cc) << what << ": CC";
}

// ------------------------------------------------------------- divisions

enum class division { ediv, edivs, idiv, idivs, fdiv };

struct division_kind
{
  division kind;
  const char *name;
  int (cl_m68hc12::*operation)();
};

const division_kind divisions[] = {
  { division::ediv, "EDIV", &cl_m68hc12::ediv },   { division::edivs, "EDIVS", &cl_m68hc12::edivs },
  { division::idiv, "IDIV", &cl_m68hc12::idiv },   { division::idivs, "IDIVS", &cl_m68hc12::idivs },
  { division::fdiv, "FDIV", &cl_m68hc12::fdiv },
};

// The division table in 64-bit arithmetic: EDIV and EDIVS divide Y:D by X
// into Y (quotient) and D (remainder); IDIV, IDIVS and FDIV divide D by X
// into X and D. Bits 7-4 of CC never change.
registers divide(division kind, registers in)
{
  registers out = in;
  const uint8_t high = in.cc & 0xF0, n_kept = in.cc & CC_N;
  const int64_t x_signed = int16_t(in.x);
  switch (kind) {
  case division::ediv: {
    if (in.x == 0) {
      out.cc = high | CC_C;
      break;
    }
    const uint64_t dividend = uint64_t(in.y) << 16 | in.d, q = dividend / in.x;
    out.y = uint16_t(q);
    out.d = uint16_t(dividend % in.x);
    out.cc = high | flag(q & 0x8000, CC_N) | flag((q & 0xFFFF) == 0, CC_Z) | flag(q > 0xFFFF, CC_V);
    break;
  }
  case division::edivs: {
    if (in.x == 0) {
      out.cc = high | CC_C;
      break;
    }
    const int64_t dividend = int32_t(uint32_t(in.y) << 16 | in.d), q = dividend / x_signed;
    out.y = uint16_t(q);
    out.d = uint16_t(dividend % x_signed);
    out.cc = high | flag(uint32_t(q) & 0x8000, CC_N) | flag(q == 0, CC_Z) | flag(q < -32768 || q > 32767, CC_V);
    break;
  }
  case division::idiv: {
    if (in.x == 0) {
      out.x = 0xFFFF;
      out.cc = high | n_kept | CC_C;
      break;
    }
    const uint64_t q = in.d / in.x;
    out.x = uint16_t(q);
    out.d = uint16_t(in.d % in.x);
    out.cc = high | n_kept | flag(q == 0, CC_Z);
    break;
  }
  case division::idivs: {
    if (in.x == 0) {
      out.cc = high | CC_C;
      break;
    }
    const int64_t dividend = int16_t(in.d), q = dividend / x_signed;
    out.x = uint16_t(q);
    out.d = uint16_t(dividend % x_signed);
    out.cc = high | flag(q < 0 || q == 32768, CC_N) | flag(q == 0, CC_Z) | flag(q == 32768, CC_V);
    break;
  }
  case division::fdiv: {
    if (in.x == 0) {
      out.x = 0xFFFF;
      out.cc = high | n_kept | CC_C;
    } else if (in.d >= in.x) {
      out.x = 0xFFFF;
      out.cc = high | n_kept | CC_V;
    } else {
      const uint64_t dividend = uint64_t(in.d) << 16, q = dividend / in.x;
      out.x = uint16_t(q);
      out.d = uint16_t(dividend % in.x);
      out.cc = high | n_kept | flag(q == 0, CC_Z);
    }
    break;
  }
  }
  return out;
}

TEST_F(Hc12ArithTest, DivisionsMatchA64BitReference)
{
  const uint32_t dividends[] = { 0,          1,          7,          0x7FFF,     0x8000,     0xFFFF,
                                 0x00010000, 0x0001FFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF8000,
                                 0xFFFFFFF9, 0x12345678, 0x00FF0000, 0x40000000 };
  const uint16_t divisors[] = { 0, 1, 2, 7, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0x1234, 0x0100 };
  std::vector<std::pair<uint32_t, uint16_t>> cases;
  for (uint32_t n : dividends)
    for (uint16_t x : divisors)
      cases.push_back({ n, x });
  std::mt19937 random(12);
  for (int i = 0; i < 2000; i++)
    cases.push_back({ uint32_t(random()), uint16_t(random() >> (i % 16)) });

  for (const division_kind &op : divisions)
    for (const auto &[n, x] : cases)
      for (uint8_t cc : { start_cc[0], start_cc[1] }) {
        const registers in = { uint16_t(n >> 16), x, uint16_t(n), cc };
        const registers expected = divide(op.kind, in);
        set(in);
        run_uncounted(op.operation);
        expect_registers(std::string(op.name) + " " + std::to_string(n) + " / " + std::to_string(x), now(),
                         expected);
        if (HasFailure())
          return;
      }
}

// The worked cases of the division table, with their values written out.
TEST_F(Hc12ArithTest, DivisionEdgeCases)
{
  struct row
  {
    division kind;
    registers in, out;
  };
  const row rows[] = {
    // EDIV 0x00010000 / 1 overflows: V, Y = 0, D = 0, Z.
    { division::ediv, { 0x0001, 0x0001, 0x0000, 0xC0 }, { 0x0000, 0x0001, 0x0000, 0xC0 | CC_V | CC_Z } },
    // EDIV by zero: C only, Y and D unchanged.
    { division::ediv, { 0x1234, 0x0000, 0x5678, 0xCF }, { 0x1234, 0x0000, 0x5678, 0xC0 | CC_C } },
    // IDIV by zero: X = 0xFFFF, C, N kept.
    { division::idiv, { 0x0000, 0x0000, 0x1234, 0xCE }, { 0x0000, 0xFFFF, 0x1234, 0xC0 | CC_N | CC_C } },
    // FDIV 0x8000 / 0x8000: V, X = 0xFFFF, D unchanged.
    { division::fdiv, { 0x0000, 0x8000, 0x8000, 0xC0 }, { 0x0000, 0xFFFF, 0x8000, 0xC0 | CC_V } },
    // FDIV 0x4000 / 0x8000 = 0.5: X = 0x8000, D = 0.
    { division::fdiv, { 0x0000, 0x8000, 0x4000, 0xC0 }, { 0x0000, 0x8000, 0x0000, 0xC0 } },
    // IDIVS -32768 / -1: X = 0x8000, D = 0, N, V.
    { division::idivs, { 0x0000, 0xFFFF, 0x8000, 0xC0 }, { 0x0000, 0x8000, 0x0000, 0xC0 | CC_N | CC_V } },
    // IDIVS -7 / 2 = -3 remainder -1.
    { division::idivs, { 0x0000, 0x0002, 0xFFF9, 0xC0 }, { 0x0000, 0xFFFD, 0xFFFF, 0xC0 | CC_N } },
    // EDIVS 0x80000000 / -1 = +2^31: V, Y = D = 0, neither N nor Z.
    { division::edivs, { 0x8000, 0xFFFF, 0x0000, 0xC0 }, { 0x0000, 0xFFFF, 0x0000, 0xC0 | CC_V } },
  };
  for (const row &r : rows) {
    set(r.in);
    for (const division_kind &op : divisions)
      if (op.kind == r.kind)
        run_uncounted(op.operation);
    expect_registers("edge case", now(), r.out);
  }
}

// --------------------------------------------------------- multiplications

TEST_F(Hc12ArithTest, MultiplicationsMatchA64BitReference)
{
  const uint16_t values[] = { 0, 1, 2, 0x7F, 0x80, 0xFF, 0x0F09, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x1234 };
  for (uint16_t d : values)
    for (uint16_t y : values)
      for (uint8_t cc : start_cc) {
        const std::string what = std::to_string(d) + " x " + std::to_string(y);
        // MUL: A x B into D; only C (bit 7 of the product) changes.
        set({ y, 0x5555, d, cc });
        run_uncounted(&cl_m68hc12::mul);
        const uint16_t p8 = uint16_t((d >> 8) * (d & 0xFF));
        expect_registers("MUL " + what, now(), { y, 0x5555, p8, uint8_t((cc & ~CC_C) | flag(p8 & 0x80, CC_C)) });

        // EMUL (unsigned) and EMULS (signed): D x Y into Y:D; N and Z of the
        // 32 bits, C = bit 15, V kept.
        auto expected = [&](uint32_t p) {
          return registers{ uint16_t(p >> 16), 0x5555, uint16_t(p),
                            uint8_t((cc & ~(CC_N | CC_Z | CC_C)) | flag(p >> 31, CC_N) | flag(p == 0, CC_Z) |
                                    flag(p & 0x8000, CC_C)) };
        };
        set({ y, 0x5555, d, cc });
        run_uncounted(&cl_m68hc12::emul);
        expect_registers("EMUL " + what, now(), expected(uint32_t(uint64_t(d) * y)));
        set({ y, 0x5555, d, cc });
        run_uncounted(&cl_m68hc12::emuls);
        expect_registers("EMULS " + what, now(), expected(uint32_t(int64_t(int16_t(d)) * int16_t(y))));
        if (HasFailure())
          return;
      }
}

TEST_F(Hc12ArithTest, MultiplicationEdgeCases)
{
  // MUL 0x80 x 0x02 = 0x0100, C = 0; 0x0F x 0x09 = 0x0087, C = 1.
  set({ 0, 0, 0x8002, 0xC1 });
  uc.mul();
  EXPECT_EQ(uc.D(), 0x0100);
  EXPECT_EQ(uc.CC, 0xC0);
  set({ 0, 0, 0x0F09, 0xC0 });
  uc.mul();
  EXPECT_EQ(uc.D(), 0x0087);
  EXPECT_EQ(uc.CC, 0xC1);
  // EMUL 0xFFFF x 0xFFFF: Y = 0xFFFE, D = 0x0001, N, C clear.
  set({ 0xFFFF, 0, 0xFFFF, 0xC1 });
  uc.emul();
  EXPECT_EQ(uc.IY, 0xFFFE);
  EXPECT_EQ(uc.D(), 0x0001);
  EXPECT_EQ(uc.CC, 0xC0 | CC_N);
  // EMULS -1 x 1: Y = D = 0xFFFF, N and C.
  set({ 0x0001, 0, 0xFFFF, 0xC0 });
  uc.emuls();
  EXPECT_EQ(uc.IY, 0xFFFF);
  EXPECT_EQ(uc.D(), 0xFFFF);
  EXPECT_EQ(uc.CC, 0xC0 | CC_N | CC_C);
}

// ------------------------------------------------------ multiply-accumulate

TEST_F(Hc12ArithTest, EmacsAddsTheSignedProductWithoutSaturation)
{
  ASSERT_TRUE(load_slots({ "emacs 0x0900" }));
  const uint32_t accumulators[] = { 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x0000FFFF, 0x12348000 };
  const uint16_t factors[] = { 0, 1, 0xFFFF, 0x7FFF, 0x8000, 0x00FF, 0x1234 };
  for (uint32_t m : accumulators)
    for (uint16_t p1 : factors)
      for (uint16_t p2 : factors) {
        SCOPED_TRACE(std::to_string(m) + " + " + std::to_string(p1) + " x " + std::to_string(p2));
        put_word(0x0800, p1);
        put_word(0x0810, p2);
        put_word(0x0900, uint16_t(m >> 16));
        put_word(0x0902, uint16_t(m));
        uc.IX = 0x0800;
        uc.IY = 0x0810;
        uc.CC = 0xFF;
        const step_result r = step(slot(0));
        const int64_t product = int64_t(int16_t(p1)) * int16_t(p2);
        const int64_t sum = int64_t(int32_t(m)) + product;
        const uint32_t s = uint32_t(sum);
        const bool carry15 = ((m & 0xFFFF) + (uint32_t(product) & 0xFFFF)) > 0xFFFF;
        const uint8_t expected_cc = 0xF0 | flag(s >> 31, CC_N) | flag(s == 0, CC_Z) |
                                    flag(sum < INT32_MIN || sum > INT32_MAX, CC_V) | flag(carry15, CC_C);
        EXPECT_EQ(r.stop, resGO);
        EXPECT_EQ(uint32_t(byte_at(0x0900)) << 24 | byte_at(0x0901) << 16 | byte_at(0x0902) << 8 | byte_at(0x0903),
                  s);
        EXPECT_EQ(uc.CC, expected_cc);
        EXPECT_EQ(r.reads, 8u);
        EXPECT_EQ(r.writes, 4u);
        EXPECT_EQ(r.cycles, 13u);
        EXPECT_EQ(uc.PC, slot(0) + 4);
        if (HasFailure())
          return;
      }
  // 0x7FFFFFFF + 1 x 1 wraps to 0x80000000 with N and V.
  put_word(0x0800, 1);
  put_word(0x0810, 1);
  put_word(0x0900, 0x7FFF);
  put_word(0x0902, 0xFFFF);
  uc.CC = 0xC0;
  step(slot(0));
  EXPECT_EQ(byte_at(0x0900), 0x80);
  EXPECT_EQ(uc.CC & (CC_N | CC_V), CC_N | CC_V);
}

// ------------------------------------------------------------ decimal adjust

unsigned bcd(unsigned n) { return (n / 10) << 4 | (n % 10); }

TEST_F(Hc12ArithTest, AddWithCarryThenDaaGivesTheDecimalSumOfEveryBcdPair)
{
  ASSERT_TRUE(load_slots({ "adca 0,x", "daa" }));
  for (unsigned carry = 0; carry <= 1; carry++)
    for (unsigned a = 0; a < 100; a++)
      for (unsigned b = 0; b < 100; b++) {
        const unsigned sum = a + b + carry;
        uc.IX = 0x0800;
        put(0x0800, { uint8_t(bcd(b)) });
        uc.acc.A = uint8_t(bcd(a));
        uc.CC = uint8_t(0xC0 | carry);
        step(slot(0));
        const step_result r = step(slot(1));
        const unsigned expected = bcd(sum % 100);
        ASSERT_EQ(r.stop, resGO);
        ASSERT_EQ(uc.acc.A, expected) << a << " + " << b << " + " << carry;
        ASSERT_EQ(uc.CC & CC_C, sum >= 100 ? CC_C : 0) << a << " + " << b << " + " << carry;
        ASSERT_EQ(uc.CC & (CC_N | CC_Z), flag(expected & 0x80, CC_N) | flag(expected == 0, CC_Z));
        ASSERT_EQ(r.cycles, 3u);
      }
}

TEST_F(Hc12ArithTest, DaaWithoutATableRowLeavesAAndClearsC)
{
  ASSERT_TRUE(load_slots({ "daa" }));
  // After 0x99 + 0x99: A = 0x32, C and H: +0x66 gives 0x98, C stays.
  uc.acc.A = 0x32;
  uc.CC = 0xC0 | CC_H | CC_C | CC_V;
  step(slot(0));
  EXPECT_EQ(uc.acc.A, 0x98);
  EXPECT_EQ(uc.CC, 0xC0 | CC_H | CC_C | CC_V | CC_N);
  // A = 0x3A with C and no H: no row; A stays and C is cleared.
  uc.acc.A = 0x3A;
  uc.CC = 0xC0 | CC_C;
  step(slot(0));
  EXPECT_EQ(uc.acc.A, 0x3A);
  EXPECT_EQ(uc.CC, 0xC0);
}

// ---------------------------------------------------- minimum and maximum

TEST_F(Hc12ArithTest, MinimumAndMaximum)
{
  // What each writes: A (or D) = M, or A (or D) to memory; when A < M or
  // when A >= M (unsigned).
  enum target { to_register, to_memory };
  struct row
  {
    const char *line;
    bool word;
    target where;
    bool when_less;
  };
  const row rows[] = {
    { "maxa 0,x", false, to_register, true }, { "mina 0,x", false, to_register, false },
    { "emaxd 0,x", true, to_register, true }, { "emind 0,x", true, to_register, false },
    { "maxm 0,x", false, to_memory, false },  { "minm 0,x", false, to_memory, true },
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));

  const std::pair<uint16_t, uint16_t> pairs[] = {
    { 0x1000, 0x2000 }, { 0x2000, 0x1000 }, { 0x2000, 0x2000 }, { 0x8000, 0x7FFF }, { 0x7F00, 0x8000 },
  };
  for (size_t i = 0; i < std::size(rows); i++)
    for (const auto &[reg, mem] : pairs)
      for (uint8_t cc : { uint8_t(0xC0), uint8_t(0xFF) }) {
        const row &rw = rows[i];
        SCOPED_TRACE(std::string(rw.line) + " " + std::to_string(reg) + " " + std::to_string(mem));
        // The byte forms compare A with the high bytes of the pair.
        const uint16_t a = rw.word ? reg : reg >> 8, m = rw.word ? mem : mem >> 8;
        uc.IX = 0x0800;
        put_word(0x0800, mem);
        uc.cell_D.write(rw.word ? reg : uint16_t(reg | 0x0055));
        uc.CC = cc;
        const step_result r = step(slot(i));
        const bool writes = rw.when_less ? a < m : a >= m;
        const uint8_t expected_cc = rw.word ? hc12_cmp16(a, m, cc) : m6800_cmp8(uint8_t(a), uint8_t(m), cc);
        const uint16_t expected_reg = rw.where == to_register && writes ? m : a;
        const uint16_t expected_mem = rw.where == to_memory && writes ? a : m;
        EXPECT_EQ(r.stop, resGO);
        EXPECT_EQ(uc.CC, expected_cc);
        if (rw.word)
          EXPECT_EQ(uc.D(), expected_reg);
        else {
          EXPECT_EQ(uc.acc.A, expected_reg);
          EXPECT_EQ(uc.acc.B, 0x55);
        }
        EXPECT_EQ(rw.word ? uint16_t(byte_at(0x0800) << 8 | byte_at(0x0801)) : byte_at(0x0800), expected_mem);
        EXPECT_EQ(r.reads, rw.word ? 2u : 1u);
        EXPECT_EQ(r.writes, rw.where == to_memory && writes ? 1u : 0u);
        EXPECT_EQ(r.cycles, 4u);
      }
}

// EMAXM and EMINM have no opcode; the core operations still exist.
TEST_F(Hc12ArithTest, WordMaximumAndMinimumInMemoryAsOperations)
{
  struct row
  {
    int (cl_m68hc12::*operation)();
    uint16_t d, m;
    bool writes;
  };
  const row rows[] = {
    { &cl_m68hc12::emaxm, 0x2000, 0x1000, true },  { &cl_m68hc12::emaxm, 0x1000, 0x2000, false },
    { &cl_m68hc12::emaxm, 0x2000, 0x2000, true },  { &cl_m68hc12::eminm, 0x1000, 0x2000, true },
    { &cl_m68hc12::eminm, 0x2000, 0x1000, false }, { &cl_m68hc12::eminm, 0x2000, 0x2000, false },
  };
  for (const row &r : rows) {
    put(0x3000, { 0x00 });   // postbyte 0,X
    put_word(0x0800, r.m);
    uc.PC = 0x3000;
    uc.IX = 0x0800;
    uc.cell_D.write(r.d);
    uc.CC = 0xC0;
    const uint32_t writes = uc.writes, reads = uc.reads;
    EXPECT_EQ((uc.*r.operation)(), resGO);
    EXPECT_EQ(uc.CC, hc12_cmp16(r.d, r.m, 0xC0));
    EXPECT_EQ(uint16_t(byte_at(0x0800) << 8 | byte_at(0x0801)), r.writes ? r.d : r.m);
    EXPECT_EQ(uc.writes - writes, r.writes ? 2u : 0u);
    EXPECT_EQ(uc.reads - reads, 2u);
    EXPECT_EQ(uc.PC, 0x3001u);
  }
}

// ------------------------------------------------------------ table lookups

TEST_F(Hc12ArithTest, TblInterpolatesAndRoundsDown)
{
  ASSERT_TRUE(load_slots({ "tbl 0,x" }));
  auto tbl = [&](uint8_t y1, uint8_t y2, uint8_t b, uint8_t cc) {
    put(0x0800, { y1, y2 });
    uc.IX = 0x0800;
    uc.acc.B = b;
    uc.CC = cc;
    return step(slot(0));
  };
  struct row
  {
    uint8_t y1, y2, b, a;
  };
  const row worked[] = {
    { 0x10, 0x20, 0x80, 0x18 }, { 0x10, 0x20, 0x00, 0x10 }, { 0x20, 0x10, 0x01, 0x1F }, { 0x10, 0x0F, 0x01, 0x0F },
  };
  for (const row &w : worked) {
    tbl(w.y1, w.y2, w.b, 0xC0);
    EXPECT_EQ(uc.acc.A, w.a) << int(w.y1) << " " << int(w.y2) << " " << int(w.b);
  }
  // Every fraction: 256 A <= 256 Y1 + (Y2 - Y1) B < 256 (A + 1); N and Z of
  // A, V and C kept.
  const uint8_t ys[] = { 0x00, 0x01, 0x10, 0x7F, 0x80, 0xFF };
  for (uint8_t y1 : ys)
    for (uint8_t y2 : ys)
      for (unsigned b = 0; b < 256; b++) {
        const uint8_t cc = uint8_t(b & 1 ? 0xC0 | CC_V | CC_C : 0xF0);
        const step_result r = tbl(y1, y2, uint8_t(b), cc);
        const int exact = 256 * y1 + (y2 - y1) * int(b), a = uc.acc.A;
        ASSERT_LE(256 * a, exact) << int(y1) << " " << int(y2) << " " << b;
        ASSERT_LT(exact, 256 * (a + 1)) << int(y1) << " " << int(y2) << " " << b;
        ASSERT_EQ(uc.CC, (cc & ~(CC_N | CC_Z)) | flag(a & 0x80, CC_N) | flag(a == 0, CC_Z));
        ASSERT_EQ(r.reads, 2u);
        ASSERT_EQ(r.cycles, 6u);
      }
}

TEST_F(Hc12ArithTest, EtblInterpolatesWordsAndRoundsDown)
{
  ASSERT_TRUE(load_slots({ "etbl 0,x" }));
  const uint16_t ys[] = { 0x0000, 0x0001, 0x1234, 0x7FFF, 0x8000, 0xFFFF };
  for (uint16_t y1 : ys)
    for (uint16_t y2 : ys)
      for (unsigned b : { 0u, 1u, 0x7Fu, 0x80u, 0xC3u, 0xFFu }) {
        put_word(0x0800, y1);
        put_word(0x0802, y2);
        uc.IX = 0x0800;
        uc.acc.B = uint8_t(b);
        uc.CC = 0xC3;
        const step_result r = step(slot(0));
        const int64_t exact = 256 * int64_t(y1) + (int64_t(y2) - y1) * b, d = uc.D();
        EXPECT_LE(256 * d, exact) << y1 << " " << y2 << " " << b;
        EXPECT_LT(exact, 256 * (d + 1)) << y1 << " " << y2 << " " << b;
        EXPECT_EQ(uc.CC, 0xC3 | flag(d & 0x8000, CC_N) | flag(d == 0, CC_Z));
        EXPECT_EQ(r.reads, 4u);
        EXPECT_EQ(r.cycles, 10u);
      }
}

// Constant offsets of 9 or 16 bits and the indirect forms are refused with
// 106 (PC back at the instruction); the effective address is still computed.
TEST_F(Hc12ArithTest, TableLookupsTakeOnlyShortIndexedForms)
{
  struct row
  {
    const char *line;
    int stop;
    t_addr ea;   // where Y1 is read, with X = 0x0800 and A = 4
    uint16_t x_after;
  };
  const row rows[] = {
    { "tbl 4,x", resGO, 0x0804, 0x0800 },
    { "tbl 2,x+", resGO, 0x0800, 0x0802 },
    { "tbl 2,+x", resGO, 0x0802, 0x0802 },
    { "tbl a,x", resGO, 0x0804, 0x0800 },
    { "etbl a,x", resGO, 0x0804, 0x0800 },
    { "tbl 0x80,x", resINV_INST, 0, 0x0800 },
    { "tbl 0x1234,x", resINV_INST, 0, 0x0800 },
    { ".byte 0x18, 0x3d, 0xe3, 0x00, 0x10", resINV_INST, 0, 0x0800 },   // TBL [0x10,X]
    { ".byte 0x18, 0x3d, 0xe7", resINV_INST, 0, 0x0800 },               // TBL [D,X]
    { ".byte 0x18, 0x3f, 0xe7", resINV_INST, 0, 0x0800 },               // ETBL [D,X]
  };
  const std::vector<std::string> lines = lines_of(rows);
  ASSERT_TRUE(load_slots(lines));
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(lines[i]);
    for (t_addr a = 0x0800; a < 0x0808; a++)
      put(a, { uint8_t(0x11 * (a - 0x07FF)) });   // 0x11, 0x22, ...
    uc.IX = 0x0800;
    uc.acc.A = 4;
    uc.acc.B = 0;   // fraction 0: the result is Y1
    const step_result r = step(slot(i));
    EXPECT_EQ(r.stop, rows[i].stop);
    EXPECT_EQ(uc.IX, rows[i].x_after);
    if (rows[i].stop != resGO) {
      EXPECT_EQ(uc.PC, slot(i));
      EXPECT_EQ(uc.acc.A, 4);
    } else if (lines[i].rfind("etbl", 0) == 0)
      EXPECT_EQ(uc.D(), byte_at(rows[i].ea) << 8 | byte_at(rows[i].ea + 1));
    else
      EXPECT_EQ(uc.acc.A, byte_at(rows[i].ea));
  }
}

// ------------------------------------------------------------------- fuzzy

TEST_F(Hc12ArithTest, MemWritesTheMembershipGrade)
{
  struct row
  {
    uint8_t p1, p2, s1, s2, a, grade;
  };
  const row rows[] = {
    { 0x40, 0xC0, 4, 4, 0x50, 0x40 },   // on segment 1
    { 0x40, 0xC0, 4, 4, 0x3F, 0x00 },   // below point 1
    { 0x40, 0xC0, 4, 4, 0xC1, 0x00 },   // above point 2
    { 0x40, 0xC0, 4, 4, 0xC0, 0x00 },   // point 2: segment 1 saturated, G2 = 0
    { 0x40, 0xC0, 4, 4, 0x40, 0x00 },   // point 1: G1 = 0
    { 0x40, 0xC0, 4, 4, 0xB0, 0x40 },   // segment 1 saturated: G2
    { 0x40, 0xC0, 4, 4, 0x80, 0xFF },   // both saturated
    { 0, 10, 20, 40, 8, 160 },          // segment 1 not saturated, although G2 = 80
    { 0x40, 0xC0, 0, 4, 0x41, 0xFF },   // slope 0 saturates; G2 = 4 x 0x7F saturates too
    { 0x40, 0xC0, 0, 2, 0x41, 0xFE },   // slope 0 saturates: G2 = 2 x 0x7F
    { 0x00, 0xFF, 0, 0, 0x10, 0xFF },   // both slopes 0
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.a));
    put(0x0800, { r.p1, r.p2, r.s1, r.s2 });
    put(0x0900, { 0x5A });
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    uc.acc.A = r.a;
    uc.CC = 0xC5;
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(uc.mem(), resGO);
    EXPECT_EQ(byte_at(0x0900), r.grade);
    EXPECT_EQ(uc.IX, 0x0804);
    EXPECT_EQ(uc.IY, 0x0901);
    EXPECT_EQ(uc.acc.A, r.a);
    EXPECT_EQ(uc.CC, 0xC5);
    EXPECT_EQ(uc.reads - reads, 4u);
    EXPECT_EQ(uc.writes - writes, 1u);
  }
}

class Hc12RevTest : public Hc12ArithTest
{
protected:
  // The worked example: inputs 0x80 at Y and 0x40 at Y + 1, output 0x10 at
  // Y + 2, the rules at 0x0800.
  void SetUp() override
  {
    Hc12ArithTest::SetUp();
    ASSERT_TRUE(load_slots({ "rev", "ldab #0x5a" }));
    prepare();
  }

  void prepare()
  {
    put(0x0800, { 0x00, 0x01, 0xFE, 0x02, 0xFE, 0xFF });
    put(0x0900, { 0x80, 0x40, 0x10 });
    uc.IX = 0x0800;
    uc.IY = 0x0900;
    uc.acc.A = 0xFF;
    uc.CC = 0xC0;
    uc.fuzzy_state = 0;
  }
};

TEST_F(Hc12RevTest, WorkedExampleStepByStep)
{
  // One rule byte a step: start, two antecedents, separator, consequent,
  // separator, end.
  uint32_t cycles = 0, reads = 0, writes = 0;
  for (int i = 0; i < 7; i++) {
    const step_result r = step(slot(0));
    EXPECT_EQ(r.stop, resGO) << i;
    EXPECT_EQ(uc.PC, i < 6 ? slot(0) : slot(0) + 2) << i;
    cycles += r.cycles;
    reads += r.reads;
    writes += r.writes;
  }
  EXPECT_EQ(byte_at(0x0902), 0x40);
  EXPECT_EQ(byte_at(0x0900), 0x80);
  EXPECT_EQ(byte_at(0x0901), 0x40);
  EXPECT_EQ(uc.acc.A, 0xFF);
  EXPECT_EQ(uc.CC & CC_V, 0);
  EXPECT_EQ(uc.IX, 0x0806);
  EXPECT_EQ(uc.fuzzy_state, 2);
  // Seven steps of 3 cycles and 3 ticked at the start.
  EXPECT_EQ(cycles, 7u * 3u + 3u);
  // Six rule bytes and three fuzzy values read; one output raised.
  EXPECT_EQ(reads, 6u + 3u);
  EXPECT_EQ(writes, 1u);
}

TEST_F(Hc12RevTest, ContinuesAfterAnotherInstructionInBetween)
{
  for (int i = 0; i < 3; i++)
    step(slot(0));
  // As an interrupt would: another instruction runs between two steps.
  step(slot(1));
  EXPECT_EQ(uc.acc.B, 0x5A);
  while (uc.fuzzy_state != 2)
    ASSERT_EQ(step(slot(0)).stop, resGO);
  EXPECT_EQ(byte_at(0x0902), 0x40);
  EXPECT_EQ(uc.IX, 0x0806);
}

// The rule's strength (0x40) raises a lower output and leaves an equal or
// higher one unwritten.
TEST_F(Hc12RevTest, ConsequentRaisesOnlyALowerOutput)
{
  const std::pair<uint8_t, uint32_t> outputs[] = { { 0x3F, 1 }, { 0x40, 0 }, { 0x70, 0 } };
  for (const auto &[output, written] : outputs) {
    prepare();
    put(0x0902, { output });
    uint32_t writes = 0;
    while (uc.fuzzy_state != 2) {
      const step_result r = step(slot(0));
      ASSERT_EQ(r.stop, resGO);
      writes += r.writes;
    }
    EXPECT_EQ(byte_at(0x0902), written ? 0x40 : output) << int(output);
    EXPECT_EQ(writes, written) << int(output);
  }
}

// ------------------------------------------------- 16-bit shifts and steps

TEST_F(Hc12ArithTest, WordShiftsAndIndexStepsWriteThroughTheCell)
{
  struct row
  {
    int (cl_m68hc12::*operation)(cl_memory_cell *);
    alu16 (*reference)(uint16_t p, uint8_t cc);
  };
  const row rows[] = {
    { &cl_m68hc12::lsr16, hc12_lsr16 },
    { &cl_m68hc12::lsl16, hc12_lsl16 },
    { &cl_m68hc12::inc16, hc12_inc16 },
    { &cl_m68hc12::dec16, hc12_dec16 },
  };
  cl_memory_cell *const cells[] = { &uc.cell_D, &uc.cell_IX, &uc.cell_IY };
  for (const row &r : rows)
    for (uint16_t p : { 0x0000, 0x0001, 0x4000, 0x7FFF, 0x8000, 0xFFFF })
      for (uint8_t cc : start_cc)
        for (cl_memory_cell *cell : cells) {
          cell->write(p);
          uc.CC = cc;
          EXPECT_EQ((uc.*r.operation)(cell), resGO);
          const alu16 expected = r.reference(p, cc);
          EXPECT_EQ(cell->get(), expected.result) << p;
          EXPECT_EQ(uc.CC, expected.cc) << p;
        }
  // LSLD 0x4000: 0x8000 with N and V, C clear.
  uc.cell_D.write(0x4000);
  uc.CC = 0xC0;
  uc.lsl16(&uc.cell_D);
  EXPECT_EQ(uc.D(), 0x8000);
  EXPECT_EQ(uc.CC, 0xC0 | CC_N | CC_V);
}

}  // namespace
