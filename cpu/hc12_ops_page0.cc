// Handlers of the one-byte opcodes 0x01-0x67 and the jump and bit-branch
// operations they use. A handler does the operand work of its instruction
// (an immediate byte, an address, an operand cell) and calls one operation of
// the core, passing its stop code on.
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

int cl_m68hc12::jump(t_addr target)
{
  PC = target & 0xFFFF;
  return resGO;
}

int cl_m68hc12::brset_indexed() { return brset_cell(hc12_indexed_cell(this)); }
int cl_m68hc12::brset_extended() { return brset_cell(hc12_extended_cell(this)); }
int cl_m68hc12::brset_direct() { return brset_cell(m6800_direct_cell(this)); }
int cl_m68hc12::brclr_indexed() { return brclr_cell(hc12_indexed_cell(this)); }
int cl_m68hc12::brclr_extended() { return brclr_cell(hc12_extended_cell(this)); }
int cl_m68hc12::brclr_direct() { return brclr_cell(m6800_direct_cell(this)); }

namespace {

// The mask and displacement bytes follow the operand address. The branch is
// taken when no bit of `mask & tested` is set. The cell is read through its
// operators, but no read is counted; no flag changes and, taken or not, no
// extra cycles are added.
int bit_branch(cl_m68hc12 *uc, cl_memory_cell *cell, bool when_set)
{
  const t_mem mask = uc->fetch() & 0xFF;
  const int8_t displacement = int8_t(uc->fetch());
  const t_mem value = cell->read();
  const t_mem tested = when_set ? ~value : value;
  if ((mask & tested) == 0) {
    uc->PC = (uc->PC + t_addr(int32_t(displacement))) & 0xFFFF;
    // A bit branch back onto itself waits for hardware to change the bit;
    // it is no jump to itself.
    uc->jump_mark = true;
  }
  return resGO;
}

}  // namespace

int cl_m68hc12::brset_cell(cl_memory_cell *cell) { return bit_branch(this, cell, true); }
int cl_m68hc12::brclr_cell(cl_memory_cell *cell) { return bit_branch(this, cell, false); }

// ------------------------------------------------------------------ handlers

namespace {

t_addr fetch_extended(cl_m68hc12 *uc) { return hc12_fetch16(uc); }

t_addr fetch_direct(cl_m68hc12 *uc) { return uc->fetch() & 0xFF; }

// BSET and BCLR: the operand cell is taken first, then the mask byte.
int bit_set(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->or8(cell, uc->fetch() & 0xFF); }
int bit_clear(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->and8(cell, (uc->fetch() & 0xFF) ^ 0xFF); }

}  // namespace

// clang-format off
int hc12_op_01(cl_m68hc12 *uc, t_mem) { return uc->mem(); }  // MEM
int hc12_op_02(cl_m68hc12 *uc, t_mem) { return uc->inc16(&uc->cell_IY); }  // INY
int hc12_op_03(cl_m68hc12 *uc, t_mem) { return uc->dec16(&uc->cell_IY); }  // DEY
int hc12_op_05(cl_m68hc12 *uc, t_mem) { return uc->jump(hc12_indexed_ea(uc)); }  // JMP %p
int hc12_op_06(cl_m68hc12 *uc, t_mem) { return uc->jump(fetch_extended(uc)); }  // JMP %e
int hc12_op_07(cl_m68hc12 *uc, t_mem) { return uc->bsr(); }  // BSR %r
int hc12_op_08(cl_m68hc12 *uc, t_mem) { return uc->inc16(&uc->cell_IX); }  // INX
int hc12_op_09(cl_m68hc12 *uc, t_mem) { return uc->dec16(&uc->cell_IX); }  // DEX
int hc12_op_0A(cl_m68hc12 *uc, t_mem) { return uc->rtc(); }  // RTC
int hc12_op_0B(cl_m68hc12 *uc, t_mem) { return uc->return_from_interrupt(); }  // RTI
int hc12_op_0C(cl_m68hc12 *uc, t_mem) { return bit_set(uc, hc12_indexed_cell_for_write(uc)); }  // BSET %p,%b
int hc12_op_0D(cl_m68hc12 *uc, t_mem) { return bit_clear(uc, hc12_indexed_cell_for_write(uc)); }  // BCLR %p,%b
int hc12_op_0E(cl_m68hc12 *uc, t_mem) { return uc->brset_indexed(); }  // BRSET %p,%b,%r
int hc12_op_0F(cl_m68hc12 *uc, t_mem) { return uc->brclr_indexed(); }  // BRCLR %p,%b,%r
int hc12_op_10(cl_m68hc12 *uc, t_mem) { return uc->andcc(uc->fetch() & 0xFF); }  // ANDCC %b
int hc12_op_11(cl_m68hc12 *uc, t_mem) { return uc->ediv(); }  // EDIV
int hc12_op_12(cl_m68hc12 *uc, t_mem) { return uc->mul(); }  // MUL
int hc12_op_13(cl_m68hc12 *uc, t_mem) { return uc->emul(); }  // EMUL
int hc12_op_14(cl_m68hc12 *uc, t_mem) { return uc->orcc(uc->fetch() & 0xFF); }  // ORCC %b
// JSR takes the whole instruction first, so it stacks the next instruction's
// address.
int hc12_op_15(cl_m68hc12 *uc, t_mem) { return uc->jsr(hc12_indexed_ea(uc)); }  // JSR %p
int hc12_op_16(cl_m68hc12 *uc, t_mem) { return uc->jsr(fetch_extended(uc)); }  // JSR %e
int hc12_op_17(cl_m68hc12 *uc, t_mem) { return uc->jsr(fetch_direct(uc)); }  // JSR %d
int hc12_op_19(cl_m68hc12 *uc, t_mem) { return uc->lea(&uc->cell_IY); }  // LEAY %p
int hc12_op_1A(cl_m68hc12 *uc, t_mem) { return uc->lea(&uc->cell_IX); }  // LEAX %p
int hc12_op_1B(cl_m68hc12 *uc, t_mem) { return uc->lea(&uc->cell_SP); }  // LEAS %p
int hc12_op_1C(cl_m68hc12 *uc, t_mem) { return bit_set(uc, hc12_extended_cell_rmw(uc)); }  // BSET %e,%b
int hc12_op_1D(cl_m68hc12 *uc, t_mem) { return bit_clear(uc, hc12_extended_cell_rmw(uc)); }  // BCLR %e,%b
int hc12_op_1E(cl_m68hc12 *uc, t_mem) { return uc->brset_extended(); }  // BRSET %e,%b,%r
int hc12_op_1F(cl_m68hc12 *uc, t_mem) { return uc->brclr_extended(); }  // BRCLR %e,%b,%r
int hc12_op_20(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x0>(uc); }  // BRA %r
int hc12_op_21(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x1>(uc); }  // BRN %r
int hc12_op_22(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x2>(uc); }  // BHI %r
int hc12_op_23(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x3>(uc); }  // BLS %r
int hc12_op_24(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x4>(uc); }  // BCC %r
int hc12_op_25(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x5>(uc); }  // BCS %r
int hc12_op_26(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x6>(uc); }  // BNE %r
int hc12_op_27(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x7>(uc); }  // BEQ %r
int hc12_op_28(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x8>(uc); }  // BVC %r
int hc12_op_29(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0x9>(uc); }  // BVS %r
int hc12_op_2A(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xA>(uc); }  // BPL %r
int hc12_op_2B(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xB>(uc); }  // BMI %r
int hc12_op_2C(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xC>(uc); }  // BGE %r
int hc12_op_2D(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xD>(uc); }  // BLT %r
int hc12_op_2E(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xE>(uc); }  // BGT %r
int hc12_op_2F(cl_m68hc12 *uc, t_mem) { return hc12_short_branch<0xF>(uc); }  // BLE %r
int hc12_op_32(cl_m68hc12 *uc, t_mem) { return uc->pull8(&uc->cell_A); }  // PULA
int hc12_op_33(cl_m68hc12 *uc, t_mem) { return uc->pull8(&uc->cell_B); }  // PULB
int hc12_op_34(cl_m68hc12 *uc, t_mem) { return uc->push16(uc->IX); }  // PSHX
int hc12_op_35(cl_m68hc12 *uc, t_mem) { return uc->push16(uc->IY); }  // PSHY
int hc12_op_36(cl_m68hc12 *uc, t_mem) { return uc->push8(uc->acc.A); }  // PSHA
int hc12_op_37(cl_m68hc12 *uc, t_mem) { return uc->push8(uc->acc.B); }  // PSHB
// The pulled byte goes through the CC cell, which can clear X but not set it.
int hc12_op_38(cl_m68hc12 *uc, t_mem) { return uc->pull8(&uc->cell_CC); }  // PULC
int hc12_op_39(cl_m68hc12 *uc, t_mem) { return uc->push8(uc->CC); }  // PSHC
int hc12_op_3B(cl_m68hc12 *uc, t_mem) { return uc->push16(uc->D()); }  // PSHD
int hc12_op_3D(cl_m68hc12 *uc, t_mem) { return uc->rts(); }  // RTS
int hc12_op_3F(cl_m68hc12 *uc, t_mem) { return uc->swi(); }  // SWI
int hc12_op_40(cl_m68hc12 *uc, t_mem) { return uc->neg8(&uc->cell_A); }  // NEGA
int hc12_op_41(cl_m68hc12 *uc, t_mem) { return uc->com8(&uc->cell_A); }  // COMA
int hc12_op_42(cl_m68hc12 *uc, t_mem) { return uc->inc8(&uc->cell_A); }  // INCA
int hc12_op_43(cl_m68hc12 *uc, t_mem) { return uc->dec8(&uc->cell_A); }  // DECA
int hc12_op_44(cl_m68hc12 *uc, t_mem) { return uc->lsr8(&uc->cell_A); }  // LSRA
int hc12_op_45(cl_m68hc12 *uc, t_mem) { return uc->rol8(&uc->cell_A); }  // ROLA
int hc12_op_46(cl_m68hc12 *uc, t_mem) { return uc->ror8(&uc->cell_A); }  // RORA
int hc12_op_47(cl_m68hc12 *uc, t_mem) { return uc->asr8(&uc->cell_A); }  // ASRA
int hc12_op_48(cl_m68hc12 *uc, t_mem) { return uc->asl8(&uc->cell_A); }  // ASLA
int hc12_op_49(cl_m68hc12 *uc, t_mem) { return uc->lsr16(&uc->cell_D); }  // LSRD
int hc12_op_4A(cl_m68hc12 *uc, t_mem) { return uc->call_extended(); }  // CALL 'ep'
int hc12_op_4B(cl_m68hc12 *uc, t_mem) { return uc->call_indexed(); }  // CALL 'ip'
int hc12_op_4C(cl_m68hc12 *uc, t_mem) { return bit_set(uc, m6800_direct_cell_rmw(uc)); }  // BSET %d,%b
int hc12_op_4D(cl_m68hc12 *uc, t_mem) { return bit_clear(uc, m6800_direct_cell_rmw(uc)); }  // BCLR %d,%b
int hc12_op_4E(cl_m68hc12 *uc, t_mem) { return uc->brset_direct(); }  // BRSET %d,%b,%r
int hc12_op_4F(cl_m68hc12 *uc, t_mem) { return uc->brclr_direct(); }  // BRCLR %d,%b,%r
int hc12_op_50(cl_m68hc12 *uc, t_mem) { return uc->neg8(&uc->cell_B); }  // NEGB
int hc12_op_51(cl_m68hc12 *uc, t_mem) { return uc->com8(&uc->cell_B); }  // COMB
int hc12_op_52(cl_m68hc12 *uc, t_mem) { return uc->inc8(&uc->cell_B); }  // INCB
int hc12_op_53(cl_m68hc12 *uc, t_mem) { return uc->dec8(&uc->cell_B); }  // DECB
int hc12_op_54(cl_m68hc12 *uc, t_mem) { return uc->lsr8(&uc->cell_B); }  // LSRB
int hc12_op_55(cl_m68hc12 *uc, t_mem) { return uc->rol8(&uc->cell_B); }  // ROLB
int hc12_op_56(cl_m68hc12 *uc, t_mem) { return uc->ror8(&uc->cell_B); }  // RORB
int hc12_op_57(cl_m68hc12 *uc, t_mem) { return uc->asr8(&uc->cell_B); }  // ASRB
int hc12_op_58(cl_m68hc12 *uc, t_mem) { return uc->asl8(&uc->cell_B); }  // ASLB
int hc12_op_59(cl_m68hc12 *uc, t_mem) { return uc->lsl16(&uc->cell_D); }  // LSLD
// STAA and STAB direct count a read and a write; the word stores count their
// two writes in store16.
int hc12_op_5A(cl_m68hc12 *uc, t_mem) { return uc->store8(m6800_direct_cell_rmw(uc), uc->acc.A); }  // STAA %d
int hc12_op_5B(cl_m68hc12 *uc, t_mem) { return uc->store8(m6800_direct_cell_rmw(uc), uc->acc.B); }  // STAB %d
int hc12_op_5C(cl_m68hc12 *uc, t_mem) { return uc->store16(fetch_direct(uc), uc->D()); }  // STD %d
int hc12_op_5D(cl_m68hc12 *uc, t_mem) { return uc->store16(fetch_direct(uc), uc->IY); }  // STY %d
int hc12_op_5E(cl_m68hc12 *uc, t_mem) { return uc->store16(fetch_direct(uc), uc->IX); }  // STX %d
int hc12_op_5F(cl_m68hc12 *uc, t_mem) { return uc->store16(fetch_direct(uc), uc->SP); }  // STS %d
// Indexed read-modify-write: one write counted, no read.
#define HC12_INDEXED_MODIFY(op, operation)                                                      \
  namespace {                                                                                 \
  int operation##_of(cl_m68hc12 *uc, cl_memory_cell *cell) { return uc->operation(cell); }     \
  }                                                                                           \
  [[gnu::flatten]] int hc12_op_##op(cl_m68hc12 *uc, t_mem) { return hc12_indexed_write<operation##_of>(uc); }
HC12_INDEXED_MODIFY(60, neg8)  // NEG %p
HC12_INDEXED_MODIFY(61, com8)  // COM %p
HC12_INDEXED_MODIFY(62, inc8)  // INC %p
HC12_INDEXED_MODIFY(63, dec8)  // DEC %p
HC12_INDEXED_MODIFY(64, lsr8)  // LSR %p
HC12_INDEXED_MODIFY(65, rol8)  // ROL %p
HC12_INDEXED_MODIFY(66, ror8)  // ROR %p
HC12_INDEXED_MODIFY(67, asr8)  // ASR %p
#undef HC12_INDEXED_MODIFY
// clang-format on
