// Indexed addressing of the HC12 core: the postbyte classes, the effective
// address with the auto increment/decrement write-back and the indirect
// pointer read, and the operand byte, word and cell at that address.
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"

uint16_t cl_m68hc12::sign_extend8(t_mem value)
{
  return (value & 0x80) ? uint16_t(value | 0xFF00) : uint16_t(value & 0xFF);
}

int cl_m68hc12::indexed_mode_class(t_mem postbyte) { return hc12_indexed_mode_class(uint8_t(postbyte)); }

bool cl_m68hc12::indexed_is_indirect(t_mem postbyte) { return hc12_indexed_is_indirect(uint8_t(postbyte)); }

bool cl_m68hc12::indexed_is_pc_relative(t_mem postbyte)
{
  return hc12_indexed_is_pc_relative(uint8_t(postbyte));
}

// Both modes are the inline decoder of cpu/hc12_operands.h, which the
// handlers also call.
t_addr cl_m68hc12::indexed_address(t_addr *position, uint8_t *page, uint16_t pc_base, int write_back)
{
  if (!position)
    return hc12_indexed_address<true>(this, nullptr, page, pc_base, write_back);
  return hc12_indexed_address<false>(this, position, page, pc_base, write_back);
}

t_addr cl_m68hc12::indexed_ea() { return hc12_indexed_ea(this); }

t_mem cl_m68hc12::indexed_read8() { return hc12_indexed_read8(this); }

t_mem cl_m68hc12::indexed_read16() { return hc12_indexed_read16(this); }

cl_memory_cell *cl_m68hc12::indexed_ea_cell() { return hc12_indexed_cell(this); }

cl_memory_cell *cl_m68hc12::indexed_ea_cell_for_write() { return hc12_indexed_cell_for_write(this); }
