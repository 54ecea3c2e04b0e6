// 16-bit arithmetic, multiply and divide, multiply-accumulate, decimal
// adjust, minimum and maximum, table interpolation and the fuzzy-logic
// instructions.
//
// An operation or handler that answers 111 (resNOT_DONE) is not implemented
// yet; the run step reports it once and passes the code on.
#include "cpu/hc12.h"

// ---------------------------------------------------------------- operations

int cl_m68hc12::sub16(cl_memory_cell *, t_mem) { return resNOT_DONE; }
int cl_m68hc12::add16(cl_memory_cell *, t_mem) { return resNOT_DONE; }
int cl_m68hc12::cmp16(t_mem, t_mem) { return resNOT_DONE; }
int cl_m68hc12::lsr16(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::lsl16(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::inc16(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::dec16(cl_memory_cell *) { return resNOT_DONE; }
int cl_m68hc12::ediv() { return resNOT_DONE; }
int cl_m68hc12::mul() { return resNOT_DONE; }
int cl_m68hc12::emul() { return resNOT_DONE; }
int cl_m68hc12::daa() { return resNOT_DONE; }
int cl_m68hc12::idiv() { return resNOT_DONE; }
int cl_m68hc12::fdiv() { return resNOT_DONE; }
int cl_m68hc12::emacs() { return resNOT_DONE; }
int cl_m68hc12::emuls() { return resNOT_DONE; }
int cl_m68hc12::edivs() { return resNOT_DONE; }
int cl_m68hc12::idivs() { return resNOT_DONE; }
int cl_m68hc12::maxa() { return resNOT_DONE; }
int cl_m68hc12::mina() { return resNOT_DONE; }
int cl_m68hc12::emaxd() { return resNOT_DONE; }
int cl_m68hc12::emind() { return resNOT_DONE; }
int cl_m68hc12::maxm() { return resNOT_DONE; }
int cl_m68hc12::minm() { return resNOT_DONE; }
int cl_m68hc12::emaxm() { return resNOT_DONE; }
int cl_m68hc12::eminm() { return resNOT_DONE; }
int cl_m68hc12::tbl() { return resNOT_DONE; }
int cl_m68hc12::etbl() { return resNOT_DONE; }
int cl_m68hc12::mem() { return resNOT_DONE; }
int cl_m68hc12::rev() { return resNOT_DONE; }

