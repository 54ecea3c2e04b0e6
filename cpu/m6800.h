// The M6800-family base of the CPU cores: the register set with its cells,
// the flag-setting operations every instruction is built from, stacking,
// interrupt acceptance, operand cells and the big-endian word read.
//
// Registers live in the controller object; each one also has a register cell
// whose storage is that value, so that commands, breakpoints and hardware see
// accesses made through the cell. Instruction code writes a register through
// its cell (operators run, read-only and mask apply) unless a rule says the
// store is direct. A and B form one 16-bit word with A as the high byte, which
// the D cell of cl_m68hcbase views as D.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "cpu/m6800_alu.h"
#include "framework/cells.h"
#include "framework/memory.h"
#include "framework/uc.h"

class cl_it_src;

static_assert(std::endian::native == std::endian::little,
              "the D cell views A:B as one little-endian word of the host");

// The operator of the M6800 condition-code cell: bits 7 and 6 always read 1.
class cl_cc_operator : public cl_memory_operator
{
public:
  explicit cl_cc_operator(cl_memory_cell *acell) : cl_memory_operator(acell) {}
  t_mem write(t_mem v) override { return v | 0xC0; }
};

// The condition-code register cell. A write can clear X (0x40) but never set
// it: while the stored byte has X clear, X is cleared in the written value
// before the ordinary cell write (operators, read-only flag, mask) runs.
class cl_ccr : public cl_cell8
{
public:
  cl_ccr() { set_access(cell_access::slow); }

  // The cell write, inline while the cell has no operators and is writable:
  // its path says so in one test, as every change of the operators or of
  // the read-only flag chooses the path again.
  t_mem write_cc(t_mem v)
  {
    if (!slow_bare()) [[unlikely]]
      return do_write(v);
    return write_bare(v);
  }
  // The write of a cell found slow_bare.
  t_mem write_bare(t_mem v)
  {
    uint8_t &stored = *static_cast<uint8_t *>(data);
    if (!(stored & m6800_cc::X))
      v &= ~t_mem(m6800_cc::X);
    stored = uint8_t(v);
    return stored;
  }

protected:
  t_mem do_write(t_mem v) override;
};

// A (high) and B (low) as one word of the host: D without copying.
struct m6800_ab
{
  uint8_t B;
  uint8_t A;
};

// Conditions of the sixteen branches, indexed by the low four bits of the
// branch opcode: BRA BRN BHI BLS BCC BCS BNE BEQ BVC BVS BPL BMI BGE BLT BGT BLE.
// They depend on N, Z, V and C only.
constexpr bool m6800_branch_condition(int index, uint8_t cc)
{
  const bool n = cc & m6800_cc::N, z = cc & m6800_cc::Z, v = cc & m6800_cc::V, c = cc & m6800_cc::C;
  switch (index & 0x0F) {
  case 0x0: return true;
  case 0x1: return false;
  case 0x2: return !c && !z;
  case 0x3: return c || z;
  case 0x4: return !c;
  case 0x5: return c;
  case 0x6: return !z;
  case 0x7: return z;
  case 0x8: return !v;
  case 0x9: return v;
  case 0xA: return !n;
  case 0xB: return n;
  case 0xC: return n == v;
  case 0xD: return n != v;
  case 0xE: return !z && n == v;
  default: return z || n != v;
  }
}

// One word per NZVC value holds all sixteen answers, for a branch known
// only at run time.
inline constexpr auto m6800_branch_table = [] {
  struct table
  {
    uint16_t taken[16];
  } t{};
  for (int nzvc = 0; nzvc < 16; nzvc++)
    for (int i = 0; i < 16; i++)
      if (m6800_branch_condition(i, uint8_t(nzvc)))
        t.taken[nzvc] |= uint16_t(1u << i);
  return t;
}();

// Whether branch `index` (0-15) is taken with this CC byte.
constexpr bool m6800_branch_taken(int index, uint8_t cc)
{
  return (m6800_branch_table.taken[cc & 0x0F] >> (index & 0x0F)) & 1;
}

// The same for a branch known at compile time: its condition's own flag
// test, from which the table's column of the branch is made.
template <int index> [[gnu::always_inline]] constexpr bool m6800_branch_taken(uint8_t cc)
{
  return m6800_branch_condition(index, cc);
}

// The rest of the M6800 set, by group: the accumulator and memory operations
// of one operand (NEG ... CLR) on A, B, n,X and extended; the accumulator
// operations with a memory operand (SUB ... ADD, STA) in the four modes; the
// 16-bit loads, stores and compare; the other instructions one by one.
#define M6800_UNARY_ROW(M, h) M(h##0) M(h##3) M(h##4) M(h##6) M(h##7) M(h##8) M(h##9) M(h##A) M(h##C) M(h##D) M(h##F)
#define M6800_UNARY_OPCODES(M) M6800_UNARY_ROW(M, 4) M6800_UNARY_ROW(M, 5) M6800_UNARY_ROW(M, 6) M6800_UNARY_ROW(M, 7)
#define M6800_ACCUMULATOR_ROW(M, h) M(h##0) M(h##1) M(h##2) M(h##4) M(h##5) M(h##6) M(h##8) M(h##9) M(h##A) M(h##B)
#define M6800_ACCUMULATOR_OPCODES(M)                                                            \
  M6800_ACCUMULATOR_ROW(M, 8) M6800_ACCUMULATOR_ROW(M, 9) M6800_ACCUMULATOR_ROW(M, A)           \
  M6800_ACCUMULATOR_ROW(M, B) M6800_ACCUMULATOR_ROW(M, C) M6800_ACCUMULATOR_ROW(M, D)           \
  M6800_ACCUMULATOR_ROW(M, E) M6800_ACCUMULATOR_ROW(M, F) M(97) M(A7) M(B7) M(D7) M(E7) M(F7)
#define M6800_WORD_OPCODES(M)                                                                   \
  M(8C) M(9C) M(AC) M(BC) M(8E) M(9E) M(AE) M(BE) M(CE) M(DE) M(EE) M(FE) M(9F) M(AF) M(BF)     \
  M(DF) M(EF) M(FF)
#define M6800_SINGLE_OPCODES(M)                                                                 \
  M(06) M(07) M(08) M(09) M(0A) M(0B) M(0C) M(0D) M(0E) M(0F) M(10) M(11) M(19) M(1B) M(30)     \
  M(31) M(32) M(33) M(34) M(35) M(36) M(37) M(39) M(3B) M(3E) M(3F) M(6E) M(7E) M(8D) M(AD)     \
  M(BD)

class cl_m6800 : public cl_uc
{
public:
  explicit cl_m6800(cl_sim *asim);
  ~cl_m6800() override;

  int init() override;
  const char *id_string() override { return "M6800"; }
  void reset() override;
  void set_pc(t_addr addr) override { PC = addr; }
  double default_xtal() override { return 1000000.0; }
  void make_memories() override;
  void make_cpu_hw() override {}
  int clocks_per_cycle() override { return 1; }
  int run_instruction() override;
  int accept_interrupt(it_level *il) override;
  int longest_instruction() override { return 4; }
  // Big-endian: the byte at the address is the high byte, the one at the
  // next address (wrapping at 0xFFFF) the low byte.
  // Final: the HC12 handlers read code-space words inline the same way.
  t_mem read_word(cl_memory *mem, t_addr addr) final;
  const int8_t *cycle_table() override;
  int irq_priority(int nr) override { return nr & 0xFF; }
  bool interrupts_enabled() override { return true; }

  // Disassembly by the M6800 rows (cpu/m6800_disasm.cc).
  const dis_row *dis_table() override;
  // The row of the opcode at the address, read without operators; the end
  // row (no text) when none matches.
  const dis_row *dis_row_at(t_mem addr) override;
  // The row's length; 1 for a byte without a row.
  int instruction_length(t_addr addr) override;
  // The text is the caller's to free; the comment of the operand stays
  // valid until the next disassembly.
  char *disassemble(t_addr addr, const char **comment) override;
  // A, B, CC, IX and SP, then the instruction at PC.
  void print_registers(cl_console_base *con) override;

  // Instruction methods that the HC12 core reuses.
  // Final: the HC12 handlers of these opcodes do the same inline.
  int exec_op_01(t_mem code) final;   // NOP
  int exec_op_16(t_mem code) final;   // TAB
  int exec_op_17(t_mem code) final;   // TBA
#define M6800_BRANCH_METHOD(n) int exec_op_2##n(t_mem code) final;
  M6800_BRANCH_METHOD(0) M6800_BRANCH_METHOD(1) M6800_BRANCH_METHOD(2) M6800_BRANCH_METHOD(3)
  M6800_BRANCH_METHOD(4) M6800_BRANCH_METHOD(5) M6800_BRANCH_METHOD(6) M6800_BRANCH_METHOD(7)
  M6800_BRANCH_METHOD(8) M6800_BRANCH_METHOD(9) M6800_BRANCH_METHOD(A) M6800_BRANCH_METHOD(B)
  M6800_BRANCH_METHOD(C) M6800_BRANCH_METHOD(D) M6800_BRANCH_METHOD(E) M6800_BRANCH_METHOD(F)
#undef M6800_BRANCH_METHOD
#define M6800_DECLARE_METHOD(n) int exec_op_##n(t_mem code) override;
  M6800_UNARY_OPCODES(M6800_DECLARE_METHOD)
  M6800_ACCUMULATOR_OPCODES(M6800_DECLARE_METHOD)
  M6800_WORD_OPCODES(M6800_DECLARE_METHOD)
  M6800_SINGLE_OPCODES(M6800_DECLARE_METHOD)
#undef M6800_DECLARE_METHOD

  // Puts the operator that forces bits 7 and 6 on the CC cell.
  virtual void install_cc_operator();
  // Seven-byte stacking, post-decrement: PC low, PC high, IX low, IX high, A,
  // B, CC; 7 cycles unless `no_cycles`.
  virtual void push_all_registers(int no_cycles);
  // The reverse, pre-increment, straight into the registers.
  virtual void pull_all_registers(int no_cycles);
  // Memory cells of the operand of the instruction: (current index register
  // + unsigned offset byte), an extended address, a direct address. The
  // _rmw forms first count one read and one write. Final: the HC12 handlers
  // take the same operands inline (cpu/hc12_operands.h).
  virtual cl_memory_cell *indexed_cell();
  virtual cl_memory_cell *extended_cell() final;
  virtual cl_memory_cell *direct_cell() final;
  virtual cl_memory_cell *indexed_cell_rmw();
  virtual cl_memory_cell *extended_cell_rmw() final;
  virtual cl_memory_cell *direct_cell_rmw() final;

  // Flag-setting operations. Each reads its cell operand through the cell,
  // writes the result through the cell and then the new CC byte through the
  // CC cell; bits an operation does not name keep their values. All answer 0.
  // The general carry forms may be overridden; the others are final and
  // inline, so that the handlers of a core built on this one run them
  // without a call.
  virtual int sub8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry);
  virtual int sub8(cl_memory_cell *cell, t_mem m) final { return sub8_with_carry(cell, m & 0xFF, 0); }
  virtual int sbc8(cl_memory_cell *cell, t_mem m) final { return sub8_with_carry(cell, m & 0xFF, 1); }
  virtual int cmp8(t_mem d, t_mem m) final { return write_cc_last(m6800_cmp8(uint8_t(d), uint8_t(m), CC)); }
  virtual int add8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry);
  virtual int add8(cl_memory_cell *cell, t_mem m) final { return add8_with_carry(cell, m & 0xFF, 0); }
  virtual int adc8(cl_memory_cell *cell, t_mem m) final { return add8_with_carry(cell, m & 0xFF, 1); }
  virtual int neg8(cl_memory_cell *cell) final { return modify8<m6800_neg8, true>(cell); }
  virtual int com8(cl_memory_cell *cell) final { return modify8<m6800_com8, false>(cell); }
  virtual int lsr8(cl_memory_cell *cell) final { return modify8<m6800_lsr8, false>(cell); }
  virtual int ror8(cl_memory_cell *cell) final { return modify8<m6800_ror8, false>(cell); }
  virtual int asr8(cl_memory_cell *cell) final { return modify8<m6800_asr8, true>(cell); }
  virtual int asl8(cl_memory_cell *cell) final { return modify8<m6800_asl8, true>(cell); }
  virtual int rol8(cl_memory_cell *cell) final { return modify8<m6800_rol8, false>(cell); }
  virtual int dec8(cl_memory_cell *cell) final { return modify8<m6800_dec8, false>(cell); }
  virtual int inc8(cl_memory_cell *cell) final { return modify8<m6800_inc8, false>(cell); }
  virtual int tst8(t_mem value) final { return write_cc_last(m6800_tst8(uint8_t(value), CC)); }
  virtual int clr8(cl_memory_cell *cell) final { return write_result(cell, m6800_clr8(CC)); }
  virtual int and8(cl_memory_cell *cell, t_mem m) final { return combine8<m6800_and8>(cell, m); }
  virtual int bit8(t_mem d, t_mem m) final { return write_cc_last(m6800_bit8(uint8_t(d), uint8_t(m), CC)); }
  virtual int eor8(cl_memory_cell *cell, t_mem m) final { return combine8<m6800_eor8>(cell, m); }
  virtual int or8(cl_memory_cell *cell, t_mem m) final { return combine8<m6800_or8>(cell, m); }
  // The flags come from the value handed in, whatever the cell keeps.
  virtual int load8(cl_memory_cell *cell, t_mem value) final
  {
    if (cell->plain_byte() && cell_CC.slow_bare()) [[likely]] {
      cell->write_plain_byte(value & 0xFF);
      store_cc_bare(m6800_load8(uint8_t(value), CC));
      return 0;
    }
    return load_through_cells<8>(cell, value);
  }
  virtual int store8(cl_memory_cell *cell, t_mem value) final { return load8(cell, value); }
  virtual int cpx16(t_mem m);
  virtual int load16(cl_memory_cell *cell, t_mem value) final
  {
    if (cell->plain_word() && cell_CC.slow_bare()) [[likely]] {
      cell->write_plain_word(value & 0xFFFF);
      store_cc_bare(m6800_load16(uint16_t(value), CC));
      return 0;
    }
    return load_through_cells<16>(cell, value);
  }
  // High byte at the address, low byte at the next one; two writes counted.
  // The code space is rom_space: no controller gives another rom().
  virtual int store16(t_addr addr, t_mem value) final
  {
    if (cell_CC.slow_bare() && rom_space->table_write_pair(addr & 0xFFFF, (addr + 1) & 0xFFFF, value)) [[likely]] {
      writes += 2;
      store_cc_bare(m6800_load16(uint16_t(value), CC));
      return 0;
    }
    return store16_through_cells(addr, value);
  }
  virtual int call_subroutine(t_addr target);
  virtual int branch_if(t_addr target, int condition);

  // Operand words, big-endian, two reads counted.
  t_mem indexed_word();
  t_mem extended_word();
  t_mem direct_word();

  // The CC cell's write, inline when the cell has no operators.
  void write_cc(t_mem v) { cell_CC.write_cc(v); }
  // That write, for a cell found slow_bare, of flags an operation worked
  // out from CC (read after every operator of the instruction ran): all of
  // them keep X, so the clear of X changes nothing and the write is the
  // store of the cell's storage, which is CC (init decodes the cell there,
  // nothing decodes a register cell again). Stored as CC, the compiler
  // knows which field changes.
  void store_cc_bare(t_mem v) { CC = uint8_t(v); }
  // The same as an operation's last step, answering 0: the write through
  // the operators is a jump to the out-of-line form, so that an operation
  // ending in it keeps no registers across a call on its common path. For
  // the flags of an operation on CC (X kept: store_cc_bare).
  int write_cc_last(t_mem v)
  {
    if (cell_CC.slow_bare()) [[likely]] {
      store_cc_bare(v);
      return 0;
    }
    return write_cc_through_operators(v);
  }
  uint16_t D() const { return uint16_t(acc.A << 8 | acc.B); }

protected:
  void make_code_space(t_addr chip_size);
  // The groups of instructions above, by opcode.
  int unary_op(t_mem opcode);
  int accumulator_op(t_mem opcode);
  int word_op(t_mem opcode);
  // Operands by mode, 1 direct, 2 indexed, 3 extended (0 immediate where a
  // mode has it): the memory cell, the same with one read and one write
  // counted, the byte (one read counted), the word (two reads counted by the
  // word reads) and the address a 16-bit store goes to.
  cl_memory_cell *memory_cell(int mode);
  cl_memory_cell *memory_cell_rmw(int mode);
  t_mem byte_operand(int mode);
  t_mem word_operand(int mode);
  t_addr store_address(int mode);
  // The current index register plus an unsigned offset byte, in 16 bits.
  t_addr index_plus_offset();
  // Two bytes from the instruction stream, high first.
  t_mem fetch16();
  // One byte at SP, SP decremented through its cell; one write counted. And
  // the reverse: SP incremented through its cell, the byte there, one read;
  // pull_into writes it to a register cell.
  int push_byte(t_mem value);
  t_mem pull_byte();
  int pull_into(cl_memory_cell *cell);
  // A 16-bit register through its cell, in 16 bits.
  int write_register(cl_memory_cell *cell, t_mem value);
  // IX plus delta through its cell; Z of the result.
  int step_index(int delta);
  // CC = (CC without `clear`) with `set`, directly.
  int change_cc_bits(uint8_t clear, uint8_t set);
  // The result to its cell, then the flags through the CC cell.
  // While both cells are plain (one test each) the two stores are what
  // their writes do; otherwise both writes out of line (write_then_cc), so
  // that the common path keeps no registers across a call.
  int write_result(cl_memory_cell *cell, alu8 r)
  {
    if (cell->plain_byte() && cell_CC.slow_bare()) [[likely]] {
      cell->write_plain_byte(r.result);
      store_cc_bare(r.cc);
      return 0;
    }
    return write_then_cc(cell, r.result, r.cc);
  }
  // NEG, ASR and ASL hand the cell their byte sign-extended to the full
  // value: the cell's mask reduces it, but an operator of the cell sees the
  // wide value.
  int write_sign_extended(cl_memory_cell *cell, alu8 r)
  {
    const t_mem wide = t_mem(int32_t(int8_t(r.result)));
    if (cell->plain_byte() && cell_CC.slow_bare()) [[likely]] {
      cell->write_plain_byte(wide);
      store_cc_bare(r.cc);
      return 0;
    }
    return write_then_cc(cell, wide, r.cc);
  }
  // A read-modify-write of a byte cell by one of the pure operations: the
  // cell read, the result and the flags written. A plain cell's read is its
  // load; any other cell takes the whole operation out of line.
  template <alu8 (*operation)(uint8_t, uint8_t), bool sign_extended>
  [[gnu::always_inline]] int modify8(cl_memory_cell *cell)
  {
    if (cell->plain_byte()) [[likely]] {
      const alu8 r = operation(uint8_t(cell->read_plain_byte()), CC);
      return sign_extended ? write_sign_extended(cell, r) : write_result(cell, r);
    }
    return modify8_through_cells<operation, sign_extended>(cell);
  }
  template <alu8 (*operation)(uint8_t, uint8_t), bool sign_extended>
  [[gnu::noinline, gnu::cold]] int modify8_through_cells(cl_memory_cell *cell)
  {
    const alu8 r = operation(uint8_t(cell->read()), CC);
    return sign_extended ? write_then_cc(cell, t_mem(int32_t(int8_t(r.result))), r.cc)
                         : write_then_cc(cell, r.result, r.cc);
  }
  // AND, EOR, OR of a cell with an operand.
  template <alu8 (*operation)(uint8_t, uint8_t, uint8_t)> [[gnu::always_inline]] int combine8(cl_memory_cell *cell, t_mem m)
  {
    if (cell->plain_byte()) [[likely]]
      return write_result(cell, operation(uint8_t(cell->read_plain_byte()), uint8_t(m), CC));
    return combine8_through_cells<operation>(cell, m);
  }
  template <alu8 (*operation)(uint8_t, uint8_t, uint8_t)>
  [[gnu::noinline, gnu::cold]] int combine8_through_cells(cl_memory_cell *cell, t_mem m)
  {
    const alu8 r = operation(uint8_t(cell->read()), uint8_t(m), CC);
    return write_then_cc(cell, r.result, r.cc);
  }
  // The value through the cell, then the flags through the CC cell; 0.
  [[gnu::noinline, gnu::cold]] int write_then_cc(cl_memory_cell *cell, t_mem value, uint8_t cc);
  [[gnu::noinline, gnu::cold]] int write_cc_through_operators(t_mem v);
  // load8 and load16 through the cells: the flags of the value after the
  // write (which may run operators).
  template <int bits> [[gnu::noinline, gnu::cold]] int load_through_cells(cl_memory_cell *cell, t_mem value)
  {
    if constexpr (bits == 8) {
      cell->write(value & 0xFF);
      write_cc(m6800_load8(uint8_t(value), CC));
    } else {
      cell->write(value & 0xFFFF);
      write_cc(m6800_load16(uint16_t(value), CC));
    }
    return 0;
  }
  // store16 through the cells: the pair written, two writes counted, the
  // flags through the CC cell.
  [[gnu::noinline, gnu::cold]] int store16_through_cells(t_addr addr, t_mem value);
  // The register display; given IY, also D and IY (the 68HC form).
  void print_register_display(cl_console_base *con, const uint16_t *iy);

  std::string disassembly_comment;

public:
  alignas(2) m6800_ab acc{};
  uint8_t CC = 0;
  uint16_t IX = 0;
  uint16_t SP = 0;
  cl_cell8 cell_A;
  cl_cell8 cell_B;
  cl_ccr cell_CC;
  cl_idx16 cell_IX;
  cl_cell16 cell_SP;
  // The index register the (n,X) operands add their offset to.
  cl_idx16 *index_cell = &cell_IX;

  t_addr vector_irq = 0xFFF2;
  t_addr vector_swi = 0xFFF6;
  t_addr vector_nmi = 0xFFFC;
  t_addr vector_reset = 0xFFFE;
  // Made by the M6800 hardware set-up; null without one.
  cl_it_src *irq_source = nullptr;
  cl_it_src *nmi_source = nullptr;
  cl_it_src *swi_source = nullptr;
  // WAI stacked the registers already: the next interrupt does not push.
  bool registers_stacked = false;
  cl_mop16 mop;
};

// The 68HC base: IY, the D view of A:B and a page of prefixed instruction
// slots, all answering "invalid instruction".
class cl_m68hcbase : public cl_m6800
{
public:
  explicit cl_m68hcbase(cl_sim *asim) : cl_m6800(asim) {}
  ~cl_m68hcbase() override;

  int init() override;
  // The M6800 display with D beside A and B and IY between IX and SP.
  void print_registers(cl_console_base *con) override;
  // Final: the tick of every core built on it multiplies by 1 inline.
  int clocks_per_cycle() final { return 1; }

#define M68HC_DECLARE_PREFIXED(n) virtual int exec_prefixed_op_##n(t_mem code);
  UC_HEX256(M68HC_DECLARE_PREFIXED)
#undef M68HC_DECLARE_PREFIXED

  uint16_t IY = 0;
  cl_idx16 cell_IY;
  cl_cell16 cell_D;
};

// Operand access of the family, over the core type: the M6800 base passes
// itself (fetch through the virtual table), the HC12 handlers their own core,
// whose fetch is final and inline. Both run the same code: the same fetches,
// the same reads and writes through the cells and the same counts. The code
// space is rom_space (no controller gives another rom()).

// The word at an address of the code space, high byte first, each byte
// through its cell, nothing counted; the address after 0xFFFF is 0.
template <class core> [[gnu::always_inline]] inline t_mem m6800_code_word(core *uc, t_addr addr)
{
  return uc->rom_space->read_pair(addr & 0xFFFF, (addr + 1) & 0xFFFF);
}

// The cells of a direct (one fetched byte) and an extended (two fetched
// bytes) operand; nothing counted.
template <class core> [[gnu::always_inline]] inline cl_memory_cell *m6800_direct_cell(core *uc)
{
  return uc->rom_space->get_cell(uc->fetch() & 0xFF);
}

template <class core> [[gnu::always_inline]] inline cl_memory_cell *m6800_extended_cell(core *uc)
{
  const t_addr high = uc->fetch();
  return uc->rom_space->get_cell((high << 8 | uc->fetch()) & 0xFFFF);
}

// The same with one read and one write counted first.
template <class core> [[gnu::always_inline]] inline cl_memory_cell *m6800_direct_cell_rmw(core *uc)
{
  uc->reads++;
  uc->writes++;
  return m6800_direct_cell(uc);
}

template <class core> [[gnu::always_inline]] inline cl_memory_cell *m6800_extended_cell_rmw(core *uc)
{
  uc->reads++;
  uc->writes++;
  return m6800_extended_cell(uc);
}

// Word operands at a direct or extended address: two reads counted.
template <class core> [[gnu::always_inline]] inline t_mem m6800_direct_word(core *uc)
{
  const t_addr addr = uc->fetch() & 0xFF;
  uc->reads += 2;
  return m6800_code_word(uc, addr);
}

template <class core> [[gnu::always_inline]] inline t_mem m6800_extended_word(core *uc)
{
  const t_addr high = uc->fetch();
  const t_addr addr = (high << 8 | uc->fetch()) & 0xFFFF;
  uc->reads += 2;
  return m6800_code_word(uc, addr);
}

// Dispatch of the M6800 family: entry XX calls exec_op_XX of the controller.
// The HC12 core's initialisation points every entry at invalid_op_stub, so the
// table reflects the family member initialised last.
extern uc_handler m6800_dispatch[256];
// The 68HC prefixed page; written by cl_m68hcbase::init, read by nothing.
extern uc_handler m68hc_prefixed_dispatch[256];
// Cycles of the M6800 opcodes; 0 ticks nothing.
extern const int8_t m6800_cycles[256];

// Answers "invalid instruction" and does nothing else.
int invalid_op_stub(cl_uc *uc, t_mem code);
