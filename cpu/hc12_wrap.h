// The opcode wrapper: the handler tables of both HC12 pages and the setup
// operations that fill them, the row tables and the cycle tables.
//
// cl_wrap has one virtual setup operation per opcode of each page; its own
// ones install only the page's default handler (page 0: invalid instruction,
// page 0x18: the unimplemented-opcode trap). cl_12wrap overrides the setup of
// every opcode of the opcode map (hc12_opcode_map.h) to install its handler,
// row and cycle code. Both are generated from the opcode lists, so a setup
// exists exactly for the bytes the map lists.
#pragma once

#include "cpu/hc12.h"
#include "cpu/hc12_opcode_map.h"
#include "framework/base.h"

// The handlers the opcode map names.
#define HC12_DECLARE_HANDLER(op, text, length, cycles) int hc12_op_##op(cl_m68hc12 *uc, t_mem code);
HC12_PAGE0(HC12_DECLARE_HANDLER)
#undef HC12_DECLARE_HANDLER
#define HC12_DECLARE_HANDLER(op, text, length, cycles) int hc12_op18_##op(cl_m68hc12 *uc, t_mem code);
HC12_PAGE18(HC12_DECLARE_HANDLER)
#undef HC12_DECLARE_HANDLER

// Default of page 0: answers 106 and changes nothing.
int hc12_invalid_op(cl_m68hc12 *uc, t_mem code);
// Default of page 0x18: the unimplemented-opcode trap.
int hc12_trap_op(cl_m68hc12 *uc, t_mem code);

class cl_wrap : public cl_base
{
public:
  // The tables it fills: the CPU's own (cl_m68hc12's page0_handlers and
  // page18_handlers).
  cl_wrap(hc12_handler (&page0_table)[256], hc12_handler (&page18_table)[256]) : page0(page0_table), page18(page18_table) {}

  // Gives every page-0x18 byte the trap row and cycle code, then runs every
  // setup operation in slot order (page 0, then page 0x18). Answers 0.
  int init() override;

  virtual void set_disassembly_row(int page, int code, const char *mnemonic, char branch, int8_t length);
  virtual void set_cycle_code(int page, int code, int cycle_code);

#define HC12_DECLARE_SETUP(n) virtual void setup_op_##n();
  UC_HEX256(HC12_DECLARE_SETUP)
#undef HC12_DECLARE_SETUP
#define HC12_DECLARE_SETUP(n) virtual void setup_op18_##n();
  UC_HEX256(HC12_DECLARE_SETUP)
#undef HC12_DECLARE_SETUP

  hc12_handler (&page0)[256];
  hc12_handler (&page18)[256];
};

class cl_12wrap : public cl_wrap
{
public:
  using cl_wrap::cl_wrap;
#define HC12_DECLARE_SETUP(op, text, length, cycles) void setup_op_##op() override;
  HC12_PAGE0(HC12_DECLARE_SETUP)
#undef HC12_DECLARE_SETUP
#define HC12_DECLARE_SETUP(op, text, length, cycles) void setup_op18_##op() override;
  HC12_PAGE18(HC12_DECLARE_SETUP)
#undef HC12_DECLARE_SETUP
};
