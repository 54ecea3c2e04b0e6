// Handlers of the one-byte opcodes 0x68-0xFF by addressing mode and of the
// page-0x18 instructions, and the CALL operations.
//
// An operation or handler that answers 111 (resNOT_DONE) is not implemented
// yet; the run step reports it once and passes the code on.
#include "cpu/hc12.h"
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

// clang-format off
int hc12_op_68(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASL %p
int hc12_op_69(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CLR %p
int hc12_op_6A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAA %p
int hc12_op_6B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAB %p
int hc12_op_6C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STD %p
int hc12_op_6D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STY %p
int hc12_op_6E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STX %p
int hc12_op_6F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STS %p
int hc12_op_70(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // NEG %e
int hc12_op_71(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // COM %e
int hc12_op_72(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // INC %e
int hc12_op_73(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DEC %e
int hc12_op_74(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LSR %e
int hc12_op_75(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROL %e
int hc12_op_76(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ROR %e
int hc12_op_77(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASR %e
int hc12_op_78(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ASL %e
int hc12_op_79(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CLR %e
int hc12_op_7A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAA %e
int hc12_op_7B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STAB %e
int hc12_op_7C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STD %e
int hc12_op_7D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STY %e
int hc12_op_7E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STX %e
int hc12_op_7F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // STS %e
int hc12_op_80(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBA %b
int hc12_op_81(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPA %b
int hc12_op_82(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCA %b
int hc12_op_83(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBD %B
int hc12_op_84(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDA %b
int hc12_op_85(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITA %b
int hc12_op_86(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAA %b
int hc12_op_87(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CLRA
int hc12_op_88(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORA %b
int hc12_op_89(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCA %b
int hc12_op_8A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAA %b
int hc12_op_8B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDA %b
int hc12_op_8C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPD %B
int hc12_op_8D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPY %B
int hc12_op_8E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPX %B
int hc12_op_8F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPS %B
int hc12_op_90(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBA %d
int hc12_op_91(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPA %d
int hc12_op_92(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCA %d
int hc12_op_93(cl_m68hc12 *uc, t_mem) { return uc->sub16(&uc->cell_D, uc->direct_word()); }  // SUBD %D
int hc12_op_94(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDA %d
int hc12_op_95(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITA %d
int hc12_op_96(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAA %d
int hc12_op_97(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // TSTA
int hc12_op_98(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORA %d
int hc12_op_99(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCA %d
int hc12_op_9A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAA %d
int hc12_op_9B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDA %d
int hc12_op_9C(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->D(), uc->direct_word()); }  // CPD %D
int hc12_op_9D(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->IY, uc->direct_word()); }  // CPY %D
int hc12_op_9E(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->IX, uc->direct_word()); }  // CPX %D
int hc12_op_9F(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->SP, uc->direct_word()); }  // CPS %D
int hc12_op_A0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBA %p
int hc12_op_A1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPA %p
int hc12_op_A2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCA %p
int hc12_op_A3(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBD %p
int hc12_op_A4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDA %p
int hc12_op_A5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITA %p
int hc12_op_A6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAA %p
int hc12_op_A7(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_01(code); }  // NOP
int hc12_op_A8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORA %p
int hc12_op_A9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCA %p
int hc12_op_AA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAA %p
int hc12_op_AB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDA %p
int hc12_op_AC(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPD %p
int hc12_op_AD(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPY %p
int hc12_op_AE(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPX %p
int hc12_op_AF(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CPS %p
int hc12_op_B0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBA %e
int hc12_op_B1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPA %e
int hc12_op_B2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCA %e
int hc12_op_B3(cl_m68hc12 *uc, t_mem) { return uc->sub16(&uc->cell_D, uc->extended_word()); }  // SUBD %E
int hc12_op_B4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDA %e
int hc12_op_B5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITA %e
int hc12_op_B6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAA %e
int hc12_op_B8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORA %e
int hc12_op_B9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCA %e
int hc12_op_BA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAA %e
int hc12_op_BB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDA %e
int hc12_op_BC(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->D(), uc->extended_word()); }  // CPD %E
int hc12_op_BD(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->IY, uc->extended_word()); }  // CPY %E
int hc12_op_BE(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->IX, uc->extended_word()); }  // CPX %E
int hc12_op_BF(cl_m68hc12 *uc, t_mem) { return uc->cmp16(uc->SP, uc->extended_word()); }  // CPS %E
int hc12_op_C0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBB %b
int hc12_op_C1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPB %b
int hc12_op_C2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCB %b
int hc12_op_C3(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDD %B
int hc12_op_C4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDB %b
int hc12_op_C5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITB %b
int hc12_op_C6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAB %b
int hc12_op_C7(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CLRB
int hc12_op_C8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORB %b
int hc12_op_C9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCB %b
int hc12_op_CA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAB %b
int hc12_op_CB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDB %b
int hc12_op_CC(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDD %B
int hc12_op_CD(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDY %B
int hc12_op_CE(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDX %B
int hc12_op_CF(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDS %B
int hc12_op_D0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBB %d
int hc12_op_D1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPB %d
int hc12_op_D2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCB %d
int hc12_op_D3(cl_m68hc12 *uc, t_mem) { return uc->add16(&uc->cell_D, uc->direct_word()); }  // ADDD %D
int hc12_op_D4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDB %d
int hc12_op_D5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITB %d
int hc12_op_D6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAB %d
int hc12_op_D7(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // TSTB
int hc12_op_D8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORB %d
int hc12_op_D9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCB %d
int hc12_op_DA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAB %d
int hc12_op_DB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDB %d
int hc12_op_DC(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_D, uc->direct_word()); }  // LDD %D
int hc12_op_DD(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_IY, uc->direct_word()); }  // LDY %D
int hc12_op_DE(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_IX, uc->direct_word()); }  // LDX %D
int hc12_op_DF(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_SP, uc->direct_word()); }  // LDS %D
int hc12_op_E0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBB %p
int hc12_op_E1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPB %p
int hc12_op_E2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCB %p
int hc12_op_E3(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDD %p
int hc12_op_E4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDB %p
int hc12_op_E5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITB %p
int hc12_op_E6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAB %p
int hc12_op_E7(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // TST %p
int hc12_op_E8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORB %p
int hc12_op_E9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCB %p
int hc12_op_EA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAB %p
int hc12_op_EB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDB %p
int hc12_op_EC(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDD %p
int hc12_op_ED(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDY %p
int hc12_op_EE(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDX %p
int hc12_op_EF(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDS %p
int hc12_op_F0(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SUBB %e
int hc12_op_F1(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CMPB %e
int hc12_op_F2(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBCB %e
int hc12_op_F3(cl_m68hc12 *uc, t_mem) { return uc->add16(&uc->cell_D, uc->extended_word()); }  // ADDD %E
int hc12_op_F4(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ANDB %e
int hc12_op_F5(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // BITB %e
int hc12_op_F6(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LDAB %e
int hc12_op_F7(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // TST %e
int hc12_op_F8(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EORB %e
int hc12_op_F9(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADCB %e
int hc12_op_FA(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ORAB %e
int hc12_op_FB(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ADDB %e
int hc12_op_FC(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_D, uc->extended_word()); }  // LDD %E
int hc12_op_FD(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_IY, uc->extended_word()); }  // LDY %E
int hc12_op_FE(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_IX, uc->extended_word()); }  // LDX %E
int hc12_op_FF(cl_m68hc12 *uc, t_mem) { return uc->load16(&uc->cell_SP, uc->extended_word()); }  // LDS %E
int hc12_op18_06(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ABA
int hc12_op18_07(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // DAA
int hc12_op18_10(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // IDIV
int hc12_op18_11(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // FDIV
int hc12_op18_12(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EMACS 'em'
int hc12_op18_13(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EMULS
int hc12_op18_14(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // EDIVS
int hc12_op18_15(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // IDIVS
int hc12_op18_16(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // SBA
int hc12_op18_17(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // CBA
int hc12_op18_18(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MAXA %p
int hc12_op18_19(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MINA %p
int hc12_op18_1A(cl_m68hc12 *uc, t_mem) { return uc->emaxd(); }  // EMAXD %P
int hc12_op18_1B(cl_m68hc12 *uc, t_mem) { return uc->emind(); }  // EMIND %P
int hc12_op18_1C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MAXM %p
int hc12_op18_1D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MINM %p
int hc12_op18_20(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBRA %R
int hc12_op18_21(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBRN %R
int hc12_op18_22(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBHI %R
int hc12_op18_23(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBLS %R
int hc12_op18_24(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBCC %R
int hc12_op18_25(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBCS %R
int hc12_op18_26(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBNE %R
int hc12_op18_27(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBEQ %R
int hc12_op18_28(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBVC %R
int hc12_op18_29(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBVS %R
int hc12_op18_2A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBPL %R
int hc12_op18_2B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBMI %R
int hc12_op18_2C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBGE %R
int hc12_op18_2D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBLT %R
int hc12_op18_2E(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBGT %R
int hc12_op18_2F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // LBLE %R
int hc12_op18_3A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // REV
int hc12_op18_3D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // TBL %p
int hc12_op18_3F(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // ETBL %P
// clang-format on
