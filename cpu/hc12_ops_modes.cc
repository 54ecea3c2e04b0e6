// Handlers of the one-byte opcodes 0x68-0xFF by addressing mode and of the
// page-0x18 instructions, and the CALL operations.
//
// A handler gets the operand its addressing mode calls for, counts the memory
// accesses as the instruction set's programs count them, and calls one
// operation. The operand forms:
//   immediate   the fetched byte or word (high byte first); nothing counted
//   direct      the cell at the fetched address byte, read through the cell;
//               one read counted (a word: two, by direct_word)
//   indexed     the byte or word at the postbyte's effective address, which
//               also leaves the cycle class; nothing counted
//   extended    the cell at the two fetched address bytes; one read counted
//               (a word: two, by extended_word)
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

// A controller without page registers refuses CALL before it runs.
int cl_m68hc12::call_extended()
{
  if (!page_registers)
    return resINV_INST;
  const t_addr high = fetch() & 0xFF;
  const t_addr address = high << 8 | (fetch() & 0xFF);
  const t_mem page = fetch();
  call_paged(address, page);
  return resGO;
}

// The indirect forms take the target from the pointer and the page from the
// byte after it; the others have the page byte after the postbyte's bytes.
int cl_m68hc12::call_indexed()
{
  if (!page_registers)
    return resINV_INST;
  const t_mem postbyte = rom_space->get(PC);
  uint8_t page = 0;
  const t_addr target = indexed_address(nullptr, &page, 0, 0);
  if (!indexed_is_indirect(postbyte))
    page = uint8_t(fetch());
  call_paged(target, page);
  return resGO;
}

// ------------------------------------------------------------------ handlers

namespace {

// Inline (cpu/hc12_operands.h): the same fetches, reads and counts as the
// core's operand operations.
[[gnu::always_inline]] inline t_mem immediate8(cl_m68hc12 *uc) { return uc->fetch() & 0xFF; }
[[gnu::always_inline]] inline t_mem direct8(cl_m68hc12 *uc)
{
  uc->reads++;
  return m6800_direct_cell(uc)->read() & 0xFF;
}
[[gnu::always_inline]] inline t_mem indexed8(cl_m68hc12 *uc) { return hc12_indexed_read8(uc) & 0xFF; }
[[gnu::always_inline]] inline t_mem extended8(cl_m68hc12 *uc)
{
  uc->reads++;
  return hc12_extended_cell(uc)->read() & 0xFF;
}

[[gnu::always_inline]] inline t_mem immediate16(cl_m68hc12 *uc) { return hc12_fetch16(uc); }
[[gnu::always_inline]] inline t_mem direct16(cl_m68hc12 *uc) { return m6800_direct_word(uc); }
[[gnu::always_inline]] inline t_mem indexed16(cl_m68hc12 *uc) { return hc12_indexed_read16(uc); }
[[gnu::always_inline]] inline t_mem extended16(cl_m68hc12 *uc) { return hc12_extended_word(uc); }

// The same operands looked at ahead (cpu/hc12_operands.h). 1: the operand
// is in m, taken as the forms above take it (PC, the fetch count, the read
// count and the cycle class as they leave them), as the page table served
// every byte. 0: a byte of the instruction was not served, nothing changed
// (the full form runs). 2: the instruction's bytes are taken and the
// operand's address is in addr, but the table does not serve the operand
// (a hook, an operator); data_X then reads it as the form above continues
// from there, through the cells.
[[gnu::always_inline]] inline int ahead_immediate8(cl_m68hc12 *uc, t_mem &m, t_addr &)
{
  hc12_ahead ahead(uc);
  if (!ahead.byte(uc, m))
    return 0;
  ahead.take(uc);
  return 1;
}
[[gnu::always_inline]] inline int ahead_immediate16(cl_m68hc12 *uc, t_mem &m, t_addr &)
{
  hc12_ahead ahead(uc);
  if (!ahead.word(uc, m))
    return 0;
  ahead.take(uc);
  return 1;
}
// Direct and extended: the read is counted before the operand is read.
template <int bytes, bool extended> [[gnu::always_inline]] inline int ahead_absolute(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  hc12_ahead ahead(uc);
  if (!(extended ? ahead.word(uc, addr) : ahead.byte(uc, addr)))
    return 0;
  addr &= extended ? 0xFFFF : 0xFF;
  ahead.take(uc);
  const bool served = bytes == 1 ? uc->rom_space->table_byte(addr, m)
                                 : uc->rom_space->table_pair(addr, (addr + 1) & 0xFFFF, m);
  if (!served) [[unlikely]]
    return 2;
  uc->reads += bytes;
  return 1;
}
template <int bytes> [[gnu::always_inline]] inline int ahead_indexed(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  hc12_ahead ahead(uc);
  uint16_t ea;
  if (!hc12_ahead_indexed_ea(uc, ahead, ea))
    return 0;
  ahead.take(uc);
  addr = ea;
  const bool served = bytes == 1 ? uc->rom_space->table_byte(ea, m)
                                 : uc->rom_space->table_pair(ea, (ea + 1u) & 0xFFFF, m);
  return served ? 1 : 2;
}
[[gnu::always_inline]] inline int ahead_direct8(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_absolute<1, false>(uc, m, addr);
}
[[gnu::always_inline]] inline int ahead_extended8(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_absolute<1, true>(uc, m, addr);
}
[[gnu::always_inline]] inline int ahead_direct16(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_absolute<2, false>(uc, m, addr);
}
[[gnu::always_inline]] inline int ahead_extended16(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_absolute<2, true>(uc, m, addr);
}
[[gnu::always_inline]] inline int ahead_indexed8(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_indexed<1>(uc, m, addr);
}
[[gnu::always_inline]] inline int ahead_indexed16(cl_m68hc12 *uc, t_mem &m, t_addr &addr)
{
  return ahead_indexed<2>(uc, m, addr);
}

// The rest of the forms above once their fetches are done; the word forms
// follow a table_pair that answered false for the operand.
[[gnu::always_inline]] inline t_mem data_immediate8(cl_m68hc12 *, t_addr) { return 0; }   // never: no data
[[gnu::always_inline]] inline t_mem data_immediate16(cl_m68hc12 *, t_addr) { return 0; }
[[gnu::always_inline]] inline t_mem data_direct8(cl_m68hc12 *uc, t_addr addr)
{
  uc->reads++;
  return uc->rom_space->get_cell(addr)->read() & 0xFF;
}
[[gnu::always_inline]] inline t_mem data_extended8(cl_m68hc12 *uc, t_addr addr) { return data_direct8(uc, addr); }
[[gnu::always_inline]] inline t_mem data_indexed8(cl_m68hc12 *uc, t_addr addr) { return uc->read_byte(addr) & 0xFF; }
[[gnu::always_inline]] inline t_mem data_direct16(cl_m68hc12 *uc, t_addr addr)
{
  uc->reads += 2;
  return uc->rom_space->read_pair_unserved(addr & 0xFFFF, (addr + 1) & 0xFFFF);
}
[[gnu::always_inline]] inline t_mem data_extended16(cl_m68hc12 *uc, t_addr addr) { return data_direct16(uc, addr); }
[[gnu::always_inline]] inline t_mem data_indexed16(cl_m68hc12 *uc, t_addr addr)
{
  return uc->rom_space->read_pair_unserved(addr & 0xFFFF, (addr + 1) & 0xFFFF);
}

}  // namespace

// One handler: its opcode's digits, how it gets the operand and the call,
// which sees the controller `uc` and the operand `m`. The operand is looked
// at ahead; when the table does not serve it, the handler's full form runs
// from the start (nothing was changed), out of line. The operations end in
// a jump to their out-of-line forms where a cell is not plain, so the
// common path makes no call and keeps no registers. Flattened: the cell
// accesses and the operation inline into the handler.
#define HC12_MODE_HANDLER(high, low, operand, call)                                              \
  namespace {                                                                                 \
  [[gnu::flatten, gnu::noinline, gnu::cold]] int hc12_full_##high##low(cl_m68hc12 *uc)         \
  {                                                                                           \
    const t_mem m = operand(uc);                                                              \
    return call;                                                                              \
  }                                                                                           \
  [[gnu::flatten, gnu::noinline]] int hc12_rest_##high##low(cl_m68hc12 *uc, t_addr addr)       \
  {                                                                                           \
    const t_mem m = data_##operand(uc, addr);                                                 \
    return call;                                                                              \
  }                                                                                           \
  }                                                                                           \
  [[gnu::flatten]] int hc12_op_##high##low(cl_m68hc12 *uc, t_mem)                             \
  {                                                                                           \
    t_mem m;                                                                                  \
    t_addr addr;                                                                              \
    const int taken = ahead_##operand(uc, m, addr);                                           \
    if (taken != 1) [[unlikely]]                                                              \
      return taken ? hc12_rest_##high##low(uc, addr) : hc12_full_##high##low(uc);             \
    return call;                                                                              \
  }
// The four handlers of one operation: the high opcode digits of its
// immediate, direct, indexed and extended columns, its low digit and the
// operand width.
#define HC12_FOUR_MODES(c_imm, c_dir, c_idx, c_ext, low, bits, call)                            \
  HC12_MODE_HANDLER(c_imm, low, immediate##bits, call)                                        \
  HC12_MODE_HANDLER(c_dir, low, direct##bits, call)                                           \
  HC12_MODE_HANDLER(c_idx, low, indexed##bits, call)                                          \
  HC12_MODE_HANDLER(c_ext, low, extended##bits, call)
// Columns 0x80-0xB0 work on A or a 16-bit register, 0xC0-0xF0 on B or one.
#define HC12_LEFT(low, bits, call) HC12_FOUR_MODES(8, 9, A, B, low, bits, call)
#define HC12_RIGHT(low, bits, call) HC12_FOUR_MODES(C, D, E, F, low, bits, call)

// 8-bit accumulator instructions.
HC12_LEFT(0, 8, uc->sub8(&uc->cell_A, m))     // SUBA
HC12_RIGHT(0, 8, uc->sub8(&uc->cell_B, m))    // SUBB
HC12_LEFT(1, 8, uc->cmp8(uc->acc.A, m))       // CMPA
HC12_RIGHT(1, 8, uc->cmp8(uc->acc.B, m))      // CMPB
HC12_LEFT(2, 8, uc->sbc8(&uc->cell_A, m))     // SBCA
HC12_RIGHT(2, 8, uc->sbc8(&uc->cell_B, m))    // SBCB
HC12_LEFT(4, 8, uc->and8(&uc->cell_A, m))     // ANDA
HC12_RIGHT(4, 8, uc->and8(&uc->cell_B, m))    // ANDB
HC12_LEFT(5, 8, uc->bit8(uc->acc.A, m))       // BITA
HC12_RIGHT(5, 8, uc->bit8(uc->acc.B, m))      // BITB
HC12_LEFT(6, 8, uc->load8(&uc->cell_A, m))    // LDAA
HC12_RIGHT(6, 8, uc->load8(&uc->cell_B, m))   // LDAB
HC12_LEFT(8, 8, uc->eor8(&uc->cell_A, m))     // EORA
HC12_RIGHT(8, 8, uc->eor8(&uc->cell_B, m))    // EORB
HC12_LEFT(9, 8, uc->adc8(&uc->cell_A, m))     // ADCA
HC12_RIGHT(9, 8, uc->adc8(&uc->cell_B, m))    // ADCB
HC12_LEFT(A, 8, uc->or8(&uc->cell_A, m))      // ORAA
HC12_RIGHT(A, 8, uc->or8(&uc->cell_B, m))     // ORAB
HC12_LEFT(B, 8, uc->add8(&uc->cell_A, m))     // ADDA
HC12_RIGHT(B, 8, uc->add8(&uc->cell_B, m))    // ADDB

// 16-bit instructions; the compares take the stored register value.
HC12_LEFT(3, 16, uc->sub16(&uc->cell_D, m))   // SUBD
HC12_RIGHT(3, 16, uc->add16(&uc->cell_D, m))  // ADDD
HC12_LEFT(C, 16, uc->cmp16(uc->D(), m))       // CPD
HC12_LEFT(D, 16, uc->cmp16(uc->IY, m))        // CPY
HC12_LEFT(E, 16, uc->cmp16(uc->IX, m))        // CPX
HC12_LEFT(F, 16, uc->cmp16(uc->SP, m))        // CPS
HC12_RIGHT(C, 16, uc->load16(&uc->cell_D, m))   // LDD
HC12_RIGHT(D, 16, uc->load16(&uc->cell_IY, m))  // LDY
HC12_RIGHT(E, 16, uc->load16(&uc->cell_IX, m))  // LDX
HC12_RIGHT(F, 16, uc->load16(&uc->cell_SP, m))  // LDS

#undef HC12_RIGHT
#undef HC12_LEFT
#undef HC12_FOUR_MODES
#undef HC12_MODE_HANDLER

// Stores, indexed (0x6X) and extended (0x7X). The effective address comes
// first, then the register is read: an auto increment of the stored register
// is seen. An extended byte store counts a read it does not make.
#define HC12_STORE8(low, value)                                                                 \
  namespace {                                                                                 \
  int store8_6##low(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->store8(cell, value); }  \
  }                                                                                           \
  [[gnu::flatten]] int hc12_op_6##low(cl_m68hc12 *uc, t_mem)                                  \
  {                                                                                           \
    return hc12_indexed_write<store8_6##low>(uc);                                             \
  }                                                                                           \
  int hc12_op_7##low(cl_m68hc12 *uc, t_mem)                                                   \
  {                                                                                           \
    cl_memory_cell *cell = hc12_extended_cell_rmw(uc);                                           \
    return uc->store8(cell, value);                                                           \
  }
#define HC12_STORE16(low, value)                                                                \
  namespace {                                                                                 \
  t_mem register_6##low(cl_m68hc12 *uc) { return value; }                                      \
  }                                                                                           \
  [[gnu::flatten]] int hc12_op_6##low(cl_m68hc12 *uc, t_mem)                                  \
  {                                                                                           \
    return hc12_indexed_store16<register_6##low>(uc);                                         \
  }                                                                                           \
  [[gnu::flatten]] int hc12_op_7##low(cl_m68hc12 *uc, t_mem)                                  \
  {                                                                                           \
    return hc12_extended_store16<register_6##low>(uc);                                        \
  }
HC12_STORE8(A, uc->acc.A)   // STAA
HC12_STORE8(B, uc->acc.B)   // STAB
HC12_STORE16(C, uc->D())    // STD
HC12_STORE16(D, uc->IY)     // STY
HC12_STORE16(E, uc->IX)     // STX
HC12_STORE16(F, uc->SP)     // STS
#undef HC12_STORE16
#undef HC12_STORE8

// Read-modify-write and clear in memory: indexed counts one write, extended
// one read and one write.
#define HC12_MODIFY_EXTENDED(low, operation)                                                    \
  int hc12_op_7##low(cl_m68hc12 *uc, t_mem) { return uc->operation(hc12_extended_cell_rmw(uc)); }
HC12_MODIFY_EXTENDED(0, neg8)
HC12_MODIFY_EXTENDED(1, com8)
HC12_MODIFY_EXTENDED(2, inc8)
HC12_MODIFY_EXTENDED(3, dec8)
HC12_MODIFY_EXTENDED(4, lsr8)
HC12_MODIFY_EXTENDED(5, rol8)
HC12_MODIFY_EXTENDED(6, ror8)
HC12_MODIFY_EXTENDED(7, asr8)
HC12_MODIFY_EXTENDED(8, asl8)
HC12_MODIFY_EXTENDED(9, clr8)
#undef HC12_MODIFY_EXTENDED
namespace {
int asl8_of(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->asl8(cell); }
int clr8_of(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->clr8(cell); }
}  // namespace
[[gnu::flatten]] int hc12_op_68(cl_m68hc12 *uc, t_mem) { return hc12_indexed_write<asl8_of>(uc); }  // ASL %p
[[gnu::flatten]] int hc12_op_69(cl_m68hc12 *uc, t_mem) { return hc12_indexed_write<clr8_of>(uc); }  // CLR %p

// Row 0x07: clear, test, NOP.
int hc12_op_87(cl_m68hc12 *uc, t_mem) { return uc->clr8(&uc->cell_A); }       // CLRA
int hc12_op_C7(cl_m68hc12 *uc, t_mem) { return uc->clr8(&uc->cell_B); }       // CLRB
int hc12_op_97(cl_m68hc12 *uc, t_mem) { return uc->tst8(uc->acc.A); }         // TSTA
int hc12_op_D7(cl_m68hc12 *uc, t_mem) { return uc->tst8(uc->acc.B); }         // TSTB
int hc12_op_E7(cl_m68hc12 *uc, t_mem) { return uc->tst8(indexed8(uc)); }      // TST %p
int hc12_op_F7(cl_m68hc12 *uc, t_mem) { return uc->tst8(extended8(uc)); }     // TST %e
int hc12_op_A7(cl_m68hc12 *, t_mem) { return resGO; }  // NOP

// Page 0x18.
int hc12_op18_06(cl_m68hc12 *uc, t_mem) { return uc->add8(&uc->cell_A, uc->acc.B); }  // ABA
int hc12_op18_16(cl_m68hc12 *uc, t_mem) { return uc->sub8(&uc->cell_A, uc->acc.B); }  // SBA
int hc12_op18_17(cl_m68hc12 *uc, t_mem) { return uc->cmp8(uc->acc.A, uc->acc.B); }    // CBA

#define HC12_OPERATION18(op, operation)                                                         \
  int hc12_op18_##op(cl_m68hc12 *uc, t_mem) { return uc->operation(); }
HC12_OPERATION18(07, daa)
HC12_OPERATION18(10, idiv)
HC12_OPERATION18(11, fdiv)
HC12_OPERATION18(12, emacs)
HC12_OPERATION18(13, emuls)
HC12_OPERATION18(14, edivs)
HC12_OPERATION18(15, idivs)
HC12_OPERATION18(18, maxa)
HC12_OPERATION18(19, mina)
HC12_OPERATION18(1A, emaxd)
HC12_OPERATION18(1B, emind)
HC12_OPERATION18(1C, maxm)
HC12_OPERATION18(1D, minm)
HC12_OPERATION18(3A, rev)
HC12_OPERATION18(3D, tbl)
HC12_OPERATION18(3F, etbl)
#undef HC12_OPERATION18

// Long branches LBRA ... LBLE: the condition of the second byte's low digit.
#define HC12_LONG_BRANCH(n)                                                                     \
  int hc12_op18_2##n(cl_m68hc12 *uc, t_mem code) { return uc->long_branch(code); }
HC12_LONG_BRANCH(0) HC12_LONG_BRANCH(1) HC12_LONG_BRANCH(2) HC12_LONG_BRANCH(3)
HC12_LONG_BRANCH(4) HC12_LONG_BRANCH(5) HC12_LONG_BRANCH(6) HC12_LONG_BRANCH(7)
HC12_LONG_BRANCH(8) HC12_LONG_BRANCH(9) HC12_LONG_BRANCH(A) HC12_LONG_BRANCH(B)
HC12_LONG_BRANCH(C) HC12_LONG_BRANCH(D) HC12_LONG_BRANCH(E) HC12_LONG_BRANCH(F)
#undef HC12_LONG_BRANCH
