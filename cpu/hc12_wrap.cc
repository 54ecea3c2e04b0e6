/*
 * Fills the handler tables of both pages by running one virtual setup operation per byte. init
 * first lays down the trap rows and then calls the setups, where an override from cl_12wrap
 * replaces the default one. The overrides pass rows and cycle codes through the two virtual
 * setters to the shared tables.
 */
#include "cpu/hc12_wrap.h"

#include "cpu/hc12_tables.h"

int hc12_invalid_op(cl_m68hc12 *, t_mem) { return resINV_INST; }

int hc12_trap_op(cl_m68hc12 *uc, t_mem) { return uc->unimplemented_opcode_trap(); }

// ----------------------------------------------------------------- cl_wrap

int cl_wrap::init()
{
  // Must come before the setups: it rewrites all 256 rows and cycle codes of page 0x18, so running
  // it later would wipe out those of real instructions.
  hc12_set_trap_rows();
#define HC12_CALL_SETUP(n) setup_op_##n();
  UC_HEX256(HC12_CALL_SETUP)
#undef HC12_CALL_SETUP
#define HC12_CALL_SETUP(n) setup_op18_##n();
  UC_HEX256(HC12_CALL_SETUP)
#undef HC12_CALL_SETUP
  return 0;
}

void cl_wrap::set_disassembly_row(int page, int code, const char *mnemonic, char branch, int8_t length)
{
  hc12_set_disassembly_row(page, code, mnemonic, branch, length);
}

void cl_wrap::set_cycle_code(int page, int code, int cycle_code) { hc12_set_cycle_code(page, code, cycle_code); }

#define HC12_DEFAULT_SETUP(n)                                                                   \
  void cl_wrap::setup_op_##n() { page0[0x##n] = hc12_invalid_op; }                            \
  void cl_wrap::setup_op18_##n() { page18[0x##n] = hc12_trap_op; }
// For 3A this defines setup_op_3A, which puts hc12_invalid_op in page0[0x3A], and setup_op18_3A,
// which puts hc12_trap_op in page18[0x3A]. Rows and cycle codes are left as they were.
UC_HEX256(HC12_DEFAULT_SETUP)
#undef HC12_DEFAULT_SETUP

// --------------------------------------------------------------- cl_12wrap

// One override per opcode of the map: handler, row, cycle code.
#define HC12_SETUP(suffix, table, handler, page, op, text, length, cycles)                      \
  void cl_12wrap::setup##suffix##op()                                                         \
  {                                                                                           \
    table[0x##op] = handler##op;                                                              \
    set_disassembly_row(page, 0x##op, text, ' ', length);                                     \
    set_cycle_code(page, 0x##op, cycles);                                                     \
  }
#define HC12_SETUP_PAGE0(op, text, length, cycles) HC12_SETUP(_op_, page0, hc12_op_, 0, op, text, length, cycles)
#define HC12_SETUP_PAGE18(op, text, length, cycles)                                             \
  HC12_SETUP(_op18_, page18, hc12_op18_, 0x18, op, text, length, cycles)
HC12_PAGE0(HC12_SETUP_PAGE0)
HC12_PAGE18(HC12_SETUP_PAGE18)
#undef HC12_SETUP_PAGE18
#undef HC12_SETUP_PAGE0
#undef HC12_SETUP
