// Transfers, exchanges, the stack push and pull operations and the moves
// MOVB and MOVW, with the handlers of 0xB7 and of 0x18 0x00-0x0F.
//
// An operation or handler that answers 111 (resNOT_DONE) is not implemented
// yet; the run step reports it once and passes the code on.
#include "cpu/hc12.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

int cl_m68hc12::transfer_exchange() { return resNOT_DONE; }
int cl_m68hc12::push8(t_mem) { return resNOT_DONE; }
int cl_m68hc12::pull8(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::push16(t_mem) { return resNOT_DONE; }
int cl_m68hc12::pull16(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::movw_imid() { return resNOT_DONE; }
int cl_m68hc12::movb_imid() { return resNOT_DONE; }
int cl_m68hc12::movw_exid() { return resNOT_DONE; }
int cl_m68hc12::movb_exid() { return resNOT_DONE; }
int cl_m68hc12::movw_idid() { return resNOT_DONE; }
int cl_m68hc12::movb_idid() { return resNOT_DONE; }
int cl_m68hc12::movw_imex() { return resNOT_DONE; }
int cl_m68hc12::movb_imex() { return resNOT_DONE; }
int cl_m68hc12::movw_exex() { return resNOT_DONE; }
int cl_m68hc12::movb_exex() { return resNOT_DONE; }
int cl_m68hc12::movw_idex() { return resNOT_DONE; }
int cl_m68hc12::movb_idex() { return resNOT_DONE; }

// ------------------------------------------------------------------ handlers

// clang-format off
int hc12_op_B7(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // %T
int hc12_op18_00(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'IMID'
int hc12_op18_01(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'EXID'
int hc12_op18_02(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'IDID'
int hc12_op18_03(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'IMEX'
int hc12_op18_04(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'EXEX'
int hc12_op18_05(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVW 'IDEX'
int hc12_op18_08(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'imid'
int hc12_op18_09(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'exid'
int hc12_op18_0A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'idid'
int hc12_op18_0B(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'imex'
int hc12_op18_0C(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'exex'
int hc12_op18_0D(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // MOVB 'idex'
int hc12_op18_0E(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_16(code); }  // TAB
int hc12_op18_0F(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_17(code); }  // TBA
// clang-format on
