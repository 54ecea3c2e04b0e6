// Handlers of the one-byte opcodes 0x01-0x67 and the jump and bit-branch
// operations they use.
//
// An operation or handler that answers 111 (resNOT_DONE) is not implemented
// yet; the run step reports it once and passes the code on.
#include "cpu/hc12.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

int cl_m68hc12::jump(t_addr target)
{
  PC = target & 0xFFFF;
  return resGO;
}

int cl_m68hc12::brset_indexed() { return resNOT_DONE; }
int cl_m68hc12::brset_extended() { return resNOT_DONE; }
int cl_m68hc12::brset_direct() { return resNOT_DONE; }
int cl_m68hc12::brclr_indexed() { return resNOT_DONE; }
int cl_m68hc12::brclr_extended() { return resNOT_DONE; }
int cl_m68hc12::brclr_direct() { return resNOT_DONE; }
int cl_m68hc12::brset_cell(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::brclr_cell(cl_memory_cell *) { return resNOT_DONE; }

// ------------------------------------------------------------------ handlers

// clang-format off
int hc12_op_01(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MEM
int hc12_op_02(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INY
int hc12_op_03(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DEY
int hc12_op_05(cl_m68hc12 *uc, t_mem) { return uc->jump(uc->indexed_ea()); }  // JMP %p
int hc12_op_06(cl_m68hc12 *uc, t_mem)  // JMP %e
{
  const t_addr high = uc->fetch();
  return uc->jump(high << 8 | uc->fetch());
}
int hc12_op_07(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BSR %r
int hc12_op_08(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INX
int hc12_op_09(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DEX
int hc12_op_0A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // RTC
int hc12_op_0B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // RTI
int hc12_op_0C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BSET %p,%b
int hc12_op_0D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BCLR %p,%b
int hc12_op_0E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRSET %p,%b,%r
int hc12_op_0F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRCLR %p,%b,%r
int hc12_op_10(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDCC %b
int hc12_op_11(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EDIV
int hc12_op_12(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MUL
int hc12_op_13(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EMUL
int hc12_op_14(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORCC %b
int hc12_op_15(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // JSR %p
int hc12_op_16(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // JSR %e
int hc12_op_17(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // JSR %d
int hc12_op_19(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LEAY %p
int hc12_op_1A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LEAX %p
int hc12_op_1B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LEAS %p
int hc12_op_1C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BSET %e,%b
int hc12_op_1D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BCLR %e,%b
int hc12_op_1E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRSET %e,%b,%r
int hc12_op_1F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRCLR %e,%b,%r
int hc12_op_20(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_20(code); }  // BRA %r
int hc12_op_21(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_21(code); }  // BRN %r
int hc12_op_22(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_22(code); }  // BHI %r
int hc12_op_23(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_23(code); }  // BLS %r
int hc12_op_24(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_24(code); }  // BCC %r
int hc12_op_25(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_25(code); }  // BCS %r
int hc12_op_26(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_26(code); }  // BNE %r
int hc12_op_27(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_27(code); }  // BEQ %r
int hc12_op_28(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_28(code); }  // BVC %r
int hc12_op_29(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_29(code); }  // BVS %r
int hc12_op_2A(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2A(code); }  // BPL %r
int hc12_op_2B(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2B(code); }  // BMI %r
int hc12_op_2C(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2C(code); }  // BGE %r
int hc12_op_2D(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2D(code); }  // BLT %r
int hc12_op_2E(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2E(code); }  // BGT %r
int hc12_op_2F(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_2F(code); }  // BLE %r
int hc12_op_32(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULA
int hc12_op_33(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULB
int hc12_op_34(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHX
int hc12_op_35(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHY
int hc12_op_36(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHA
int hc12_op_37(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHB
int hc12_op_38(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULC
int hc12_op_39(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHC
int hc12_op_3B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PSHD
int hc12_op_3D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // RTS
int hc12_op_3F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SWI
int hc12_op_40(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // NEGA
int hc12_op_41(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // COMA
int hc12_op_42(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INCA
int hc12_op_43(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DECA
int hc12_op_44(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSRA
int hc12_op_45(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROLA
int hc12_op_46(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // RORA
int hc12_op_47(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASRA
int hc12_op_48(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASLA
int hc12_op_49(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSRD
int hc12_op_4A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CALL 'ep'
int hc12_op_4B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CALL 'ip'
int hc12_op_4C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BSET %d,%b
int hc12_op_4D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BCLR %d,%b
int hc12_op_4E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRSET %d,%b,%r
int hc12_op_4F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BRCLR %d,%b,%r
int hc12_op_50(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // NEGB
int hc12_op_51(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // COMB
int hc12_op_52(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INCB
int hc12_op_53(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DECB
int hc12_op_54(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSRB
int hc12_op_55(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROLB
int hc12_op_56(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // RORB
int hc12_op_57(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASRB
int hc12_op_58(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASLB
int hc12_op_59(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSLD
int hc12_op_5A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAA %d
int hc12_op_5B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAB %d
int hc12_op_5C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STD %d
int hc12_op_5D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STY %d
int hc12_op_5E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STX %d
int hc12_op_5F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STS %d
int hc12_op_60(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // NEG %p
int hc12_op_61(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // COM %p
int hc12_op_62(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INC %p
int hc12_op_63(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DEC %p
int hc12_op_64(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSR %p
int hc12_op_65(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROL %p
int hc12_op_66(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROR %p
int hc12_op_67(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASR %p
// clang-format on
