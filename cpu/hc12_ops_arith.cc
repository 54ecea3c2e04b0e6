// 16-bit arithmetic, multiply and divide, multiply-accumulate, decimal
// adjust, minimum and maximum, table interpolation and the fuzzy-logic
// instructions.
//
// Results go through the register cells, then the new CC byte through the CC
// cell; a flag an operation does not name keeps its value. Every address
// computed from another (the next byte of a word, the second table entry)
// wraps at 0x10000.
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_alu.h"

namespace {

using m6800_alu_detail::nz16;
using m6800_alu_detail::nz8;

constexpr uint8_t N = m6800_cc::N, Z = m6800_cc::Z, V = m6800_cc::V, C = m6800_cc::C;
// S, X, H and I: no operation here changes them.
constexpr uint8_t keep_high = 0xF0;

constexpr uint8_t flag(bool condition, uint8_t bit) { return condition ? bit : 0; }

// The membership grade of input a in the trapezoid (p1, p2, slope s1, s2). A
// segment is saturated when its slope is 0 or its product exceeds 255; the
// first segment's product is the grade whenever that segment is not
// saturated, whatever the second's.
uint8_t membership_grade(unsigned a, unsigned p1, unsigned p2, unsigned s1, unsigned s2)
{
  if (a < p1 || a > p2)
    return 0;
  const unsigned g1 = s1 * (a - p1), g2 = s2 * (p2 - a);
  if (s1 != 0 && g1 <= 255)
    return uint8_t(g1);
  if (s2 != 0 && g2 <= 255)
    return uint8_t(g2);
  return 255;
}

// y1 + floor((y2 - y1) * fraction / 256): between y1 and y2, rounded down.
constexpr uint32_t interpolate(int32_t y1, int32_t y2, uint8_t fraction)
{
  return uint32_t(y1 + (((y2 - y1) * int32_t(fraction)) >> 8));
}

}  // namespace

// ------------------------------------------------- 16-bit add, subtract, shift

namespace {

int write_word_result(cl_m68hc12 *uc, cl_memory_cell *cell, alu16 r)
{
  cell->write(r.result);
  uc->write_cc(r.cc);
  return resGO;
}

}  // namespace

int cl_m68hc12::sub16(cl_memory_cell *cell, t_mem m)
{
  return write_word_result(this, cell, hc12_sub16(uint16_t(cell->read()), uint16_t(m), CC));
}

int cl_m68hc12::add16(cl_memory_cell *cell, t_mem m)
{
  return write_word_result(this, cell, hc12_add16(uint16_t(cell->read()), uint16_t(m), CC));
}

int cl_m68hc12::cmp16(t_mem p, t_mem m)
{
  write_cc(hc12_cmp16(uint16_t(p), uint16_t(m), CC));
  return resGO;
}

int cl_m68hc12::lsr16(cl_memory_cell *cell)
{
  return write_word_result(this, cell, hc12_lsr16(uint16_t(cell->read()), CC));
}

int cl_m68hc12::lsl16(cl_memory_cell *cell)
{
  return write_word_result(this, cell, hc12_lsl16(uint16_t(cell->read()), CC));
}

namespace {

// INX, INY, DEX, DEY. While the register cell and the CC cell are plain,
// the cell's read and both writes are their loads and stores in place;
// otherwise all through the cells, out of line, so that the common path
// keeps no registers across a call.
template <bool increment> [[gnu::noinline, gnu::cold]] int step16_through_cells(cl_m68hc12 *uc, cl_memory_cell *cell)
{
  const uint16_t p = uint16_t(cell->read());
  return write_word_result(uc, cell, increment ? hc12_inc16(p, uc->CC) : hc12_dec16(p, uc->CC));
}

template <bool increment> [[gnu::always_inline]] inline int step16(cl_m68hc12 *uc, cl_memory_cell *cell)
{
  if (cell->plain_word() && uc->cell_CC.slow_bare()) [[likely]] {
    const uint16_t p = uint16_t(cell->read_plain_word());
    const alu16 r = increment ? hc12_inc16(p, uc->CC) : hc12_dec16(p, uc->CC);
    cell->write_plain_word(r.result);
    uc->store_cc_bare(r.cc);
    return resGO;
  }
  return step16_through_cells<increment>(uc, cell);
}

}  // namespace

int cl_m68hc12::inc16(cl_memory_cell *cell) { return step16<true>(this, cell); }

int cl_m68hc12::dec16(cl_memory_cell *cell) { return step16<false>(this, cell); }

// ----------------------------------------------------------- multiplications

int cl_m68hc12::mul()
{
  const unsigned p = unsigned(acc.A) * acc.B;
  cell_D.write(p);
  write_cc((CC & ~C) | ((p >> 7) & 1));
  return resGO;
}

namespace {

// N, Z and C of a 32-bit product; V and bits 7-4 kept.
constexpr uint8_t product_cc(uint32_t p, uint8_t cc)
{
  return uint8_t((cc & ~(N | Z | C)) | flag(p >> 31, N) | flag(p == 0, Z) | ((p >> 15) & 1));
}

}  // namespace

int cl_m68hc12::emul()
{
  const uint32_t p = uint32_t(D()) * IY;
  cell_D.write(p & 0xFFFF);
  cell_IY.write(p >> 16);
  write_cc(product_cc(p, CC));
  return resGO;
}

int cl_m68hc12::emuls()
{
  const uint32_t p = uint32_t(int32_t(int16_t(D())) * int16_t(IY));
  cell_IY.write(p >> 16);
  cell_D.write(p & 0xFFFF);
  write_cc(product_cc(p, CC));
  return resGO;
}

// ----------------------------------------------------------------- divisions
//
// The quotient register is written first, then D (the remainder), then CC;
// both are computed before the writes, as IX is divisor and quotient
// register at once. A division by zero is an ordinary result with C set.

int cl_m68hc12::ediv()
{
  if (IX == 0) {
    write_cc((CC & keep_high) | C);
    return resGO;
  }
  const uint32_t dividend = uint32_t(IY) << 16 | D();
  const uint32_t q = dividend / IX, r = dividend % IX;
  cell_IY.write(q & 0xFFFF);
  cell_D.write(r);
  write_cc((CC & keep_high) | flag(q & 0x8000, N) | flag((q & 0xFFFF) == 0, Z) | flag(q > 0xFFFF, V));
  return resGO;
}

int cl_m68hc12::edivs()
{
  if (IX == 0) {
    write_cc((CC & keep_high) | C);
    return resGO;
  }
  // In 64 bits, so that -2^31 / -1 is exact.
  const int64_t dividend = int32_t(uint32_t(IY) << 16 | D());
  const int64_t divisor = int16_t(IX);
  const int64_t q = dividend / divisor, r = dividend % divisor;
  cell_IY.write(uint16_t(q));
  cell_D.write(uint16_t(r));
  write_cc((CC & keep_high) | flag(uint64_t(q) & 0x8000, N) | flag(q == 0, Z) |
           flag(q < -32768 || q > 32767, V));
  return resGO;
}

int cl_m68hc12::idiv()
{
  if (IX == 0) {
    cell_IX.write(0xFFFF);
    write_cc((CC & (keep_high | N)) | C);
    return resGO;
  }
  const unsigned dividend = D(), q = dividend / IX, r = dividend % IX;
  cell_IX.write(q);
  cell_D.write(r);
  write_cc((CC & (keep_high | N)) | flag(q == 0, Z));
  return resGO;
}

int cl_m68hc12::idivs()
{
  if (IX == 0) {
    write_cc((CC & keep_high) | C);
    return resGO;
  }
  // Only -32768 / -1 gives 32768, which leaves IX = 0x8000 with N and V set.
  const int32_t dividend = int16_t(D()), divisor = int16_t(IX);
  const int32_t q = dividend / divisor, r = dividend % divisor;
  cell_IX.write(uint16_t(q));
  cell_D.write(uint16_t(r));
  write_cc((CC & keep_high) | flag(q < 0 || q == 32768, N) | flag(q == 0, Z) | flag(q == 32768, V));
  return resGO;
}

int cl_m68hc12::fdiv()
{
  if (IX == 0 || D() >= IX) {
    // By zero: C; a quotient of 1 or more: V. IX = 0xFFFF either way.
    const uint8_t bit = IX == 0 ? C : V;
    cell_IX.write(0xFFFF);
    write_cc((CC & (keep_high | N)) | bit);
    return resGO;
  }
  const uint32_t dividend = uint32_t(D()) << 16, q = dividend / IX, r = dividend % IX;
  cell_IX.write(q);
  cell_D.write(r);
  write_cc((CC & (keep_high | N)) | flag(q == 0, Z));
  return resGO;
}

// ------------------------------------------------------- multiply-accumulate

// The 32-bit accumulator at the fetched address plus the signed product of
// the words at IX and IY, without saturation.
int cl_m68hc12::emacs()
{
  const int32_t p1 = int16_t(read_word(rom(), IX)), p2 = int16_t(read_word(rom(), IY));
  const t_addr high = fetch() & 0xFF;
  const t_addr address = high << 8 | (fetch() & 0xFF);
  const uint32_t m = uint32_t(read_word(rom(), address)) << 16 | read_word(rom(), address + 2);
  reads += 8;
  const uint32_t i = uint32_t(p1 * p2);
  const uint32_t s = m + i;
  for (int k = 0; k < 4; k++)
    write_byte(address + k, (s >> (24 - 8 * k)) & 0xFF);
  writes += 4;
  const uint32_t v = ((m & i & ~s) | (~m & ~i & s)) >> 31;
  const uint32_t c = (((m & i) | (m & ~s) | (i & ~s)) >> 15) & 1;
  write_cc((CC & keep_high) | flag(s >> 31, N) | flag(s == 0, Z) | (v << 1) | c);
  return resGO;
}

// ------------------------------------------------------------- decimal adjust

int cl_m68hc12::daa()
{
  const alu8 r = m6800_daa(acc.A, CC);
  write_cc(r.cc);
  cell_A.write(r.result);
  return resGO;
}

// ------------------------------------------------------ minimum and maximum
//
// The operand is at the effective address of the indexed postbyte at PC; the
// flags are those of the compare, and the write depends on C as it stands in
// CC after it.

namespace {

// An indexed operand (a byte or a word) and its address.
struct operand
{
  t_addr address;
  t_mem value;
};

operand indexed_byte_operand(cl_m68hc12 *uc)
{
  const t_addr ea = hc12_indexed_ea(uc);
  uc->reads++;
  return { ea, uc->read_byte(ea) };
}

operand indexed_word_operand(cl_m68hc12 *uc)
{
  const t_addr ea = hc12_indexed_ea(uc);
  uc->reads += 2;
  return { ea, uc->read_word(uc->rom(), ea) };
}

}  // namespace

int cl_m68hc12::maxa()
{
  const operand m = indexed_byte_operand(this);
  cmp8(acc.A, m.value);
  if (CC & C)
    cell_A.write(m.value);
  return resGO;
}

int cl_m68hc12::mina()
{
  const operand m = indexed_byte_operand(this);
  cmp8(acc.A, m.value);
  if (!(CC & C))
    cell_A.write(m.value);
  return resGO;
}

int cl_m68hc12::emaxd()
{
  const operand m = indexed_word_operand(this);
  cmp16(D(), m.value);
  if (CC & C)
    cell_D.write(m.value);
  return resGO;
}

int cl_m68hc12::emind()
{
  const operand m = indexed_word_operand(this);
  cmp16(D(), m.value);
  if (!(CC & C))
    cell_D.write(m.value);
  return resGO;
}

int cl_m68hc12::maxm()
{
  const operand m = indexed_byte_operand(this);
  cmp8(acc.A, m.value);
  if (!(CC & C)) {
    write_byte(m.address, acc.A);
    writes++;
  }
  return resGO;
}

int cl_m68hc12::minm()
{
  const operand m = indexed_byte_operand(this);
  cmp8(acc.A, m.value);
  if (CC & C) {
    write_byte(m.address, acc.A);
    writes++;
  }
  return resGO;
}

namespace {

// D to memory, A at the address and B at the next one.
void write_d_at(cl_m68hc12 *uc, t_addr address)
{
  uc->write_byte(address, uc->acc.A);
  uc->write_byte(address + 1, uc->acc.B);
  uc->writes += 2;
}

}  // namespace

int cl_m68hc12::emaxm()
{
  const operand m = indexed_word_operand(this);
  cmp16(D(), m.value);
  if (!(CC & C))
    write_d_at(this, m.address);
  return resGO;
}

int cl_m68hc12::eminm()
{
  const operand m = indexed_word_operand(this);
  cmp16(D(), m.value);
  if (CC & C)
    write_d_at(this, m.address);
  return resGO;
}

// --------------------------------------------------------- table lookups

namespace {

// The effective address of the postbyte at PC, computed whatever its class;
// false for the classes a table lookup refuses (constant offsets of 9 or 16
// bits and the indirect forms).
bool table_address(cl_m68hc12 *uc, t_addr *ea)
{
  const int cls = uc->indexed_mode_class(uc->read_byte(uc->PC));
  *ea = hc12_indexed_ea(uc);
  return cls == 1 || cls == 3 || cls == 4;
}

}  // namespace

int cl_m68hc12::tbl()
{
  t_addr ea;
  if (!table_address(this, &ea))
    return resINV_INST;
  const int32_t y1 = int32_t(read_byte(ea) & 0xFF), y2 = int32_t(read_byte(ea + 1) & 0xFF);
  reads += 2;
  cell_A.write(interpolate(y1, y2, acc.B) & 0xFF);
  write_cc((CC & ~(N | Z)) | nz8(acc.A));
  return resGO;
}

int cl_m68hc12::etbl()
{
  t_addr ea;
  if (!table_address(this, &ea))
    return resINV_INST;
  const int32_t y1 = int32_t(read_word(rom(), ea)), y2 = int32_t(read_word(rom(), ea + 2));
  reads += 4;
  cell_D.write(interpolate(y1, y2, acc.B) & 0xFFFF);
  write_cc((CC & ~(N | Z)) | nz16(D()));
  return resGO;
}

// ------------------------------------------------------------------- fuzzy

// MEM: the grade of A in the trapezoid at IX, written at IY; IX moves past
// the four bytes, IY past the grade. CC and A stay.
int cl_m68hc12::mem()
{
  const uint8_t p1 = uint8_t(read_byte(IX)), p2 = uint8_t(read_byte(IX + 1u));
  const uint8_t s1 = uint8_t(read_byte(IX + 2u)), s2 = uint8_t(read_byte(IX + 3u));
  reads += 4;
  cell_IX.write(uint16_t(IX + 4));
  write_byte(IY, membership_grade(acc.A, p1, p2, s1, s2));
  writes++;
  cell_IY.write(uint16_t(IY + 1));
  return resGO;
}

// REV: one rule byte per execution. V clear: antecedents, whose minimum
// collects in A; V set: consequents, each raised to A. 0xFE switches between
// the two (and starts a new rule with A = 0xFF), 0xFF ends the list. Until
// then PC goes back to the instruction, so interrupts can come between steps.
int cl_m68hc12::rev()
{
  if (fuzzy_state != 1) {
    fuzzy_state = 1;
    tick(3);
  } else {
    const uint8_t rule = fuzzy_rule_byte;
    if (rule == 0xFF) {
      fuzzy_state = 2;
      return resGO;
    }
    if (rule == 0xFE) {
      if (CC & V)
        cell_A.write(0xFF);
      write_cc(CC ^ V);
    } else {
      const t_addr at = (IY + rule) & 0xFFFF;
      const uint8_t f = uint8_t(read_byte(at));
      reads++;
      if (!(CC & V)) {
        if (f < acc.A)
          cell_A.write(f);
      } else if (f < acc.A) {
        write_byte(at, acc.A);
        writes++;
      }
    }
  }
  fuzzy_rule_byte = uint8_t(read_byte(IX));
  reads++;
  cell_IX.write(uint16_t(IX + 1));
  PC = instPC;
  jump_mark = true;
  return resGO;
}
