// Control flow and stacking: software interrupt, return from interrupt,
// subroutine calls and returns, long branches, ANDCC, ORCC and LEA, and the
// handlers of PULX, PULY and PULD.
//
// An operation or handler that answers 111 (resNOT_DONE) is not implemented
// yet; the run step reports it once and passes the code on.
#include "cpu/hc12.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

int cl_m68hc12::swi() { return resNOT_DONE; }
int cl_m68hc12::return_from_interrupt() { return resNOT_DONE; }
int cl_m68hc12::bsr() { return resNOT_DONE; }
int cl_m68hc12::jsr(t_addr) { return resNOT_DONE; }
int cl_m68hc12::rts() { return resNOT_DONE; }
int cl_m68hc12::rtc() { return resNOT_DONE; }
int cl_m68hc12::long_branch(t_mem) { return resNOT_DONE; }
int cl_m68hc12::andcc(t_mem) { return resNOT_DONE; }
int cl_m68hc12::orcc(t_mem) { return resNOT_DONE; }
int cl_m68hc12::lea(cl_memory_cell *) { return resNOT_DONE; }

// ------------------------------------------------------------------ handlers

// clang-format off
int hc12_op_30(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULX
int hc12_op_31(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULY
int hc12_op_3A(cl_m68hc12 *, t_mem) { return resNOT_DONE; }  // PULD
// clang-format on
