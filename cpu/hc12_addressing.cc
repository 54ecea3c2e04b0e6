// Indexed addressing of the HC12 core: the postbyte classes, the effective
// address with the auto increment/decrement write-back and the indirect
// pointer read, and the operand byte, word and cell at that address.
#include "cpu/hc12.h"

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

t_addr cl_m68hc12::indexed_address(t_addr *position, uint8_t *page, uint16_t pc_base, int write_back)
{
  // The postbyte and its extension bytes: from the instruction stream, or
  // from memory at the position.
  auto next = [&]() -> t_mem {
    if (!position)
      return fetch() & 0xFF;
    return read_byte((*position)++);
  };

  const uint8_t pb = uint8_t(next());
  const int cls = hc12_indexed_mode_class(pb);
  const int reg = hc12_indexed_register(pb);
  uint16_t base;
  switch (reg) {
  case 0: base = IX; break;
  case 1: base = IY; break;
  case 2: base = SP; break;
  default: base = pc_base ? pc_base : uint16_t(position ? *position : PC); break;
  }

  uint16_t ea;
  switch (cls) {
  case 1: {
    const int offset = (pb & 0x10) ? int(pb & 0x1F) - 32 : int(pb & 0x1F);
    ea = uint16_t(base + offset);
    break;
  }
  case 2:
    if (pb & 0x02) {
      const t_mem high = next();
      ea = uint16_t(base + (high << 8 | next()));
    } else {
      const int low = int(next());
      ea = uint16_t(base + ((pb & 0x01) ? low - 256 : low));
    }
    break;
  case 3: {
    const int amount = (pb & 0x08) ? int(pb & 0x0F) - 16 : int(pb & 0x0F) + 1;
    const uint16_t modified = uint16_t(base + amount);
    ea = (pb & 0x10) ? base : modified;
    if (!position || write_back) {
      cl_memory_cell *const cells[3] = { &cell_IX, &cell_IY, &cell_SP };
      cells[reg]->write(modified);
    }
    break;
  }
  case 4: {
    const unsigned accumulator = (pb & 3) == 0 ? acc.A : (pb & 3) == 1 ? acc.B : D();
    ea = uint16_t(base + accumulator);
    break;
  }
  default: {  // 5 and 6: the address is the word at the pointer
    uint16_t pointer;
    if (cls == 5) {
      const t_mem high = next();
      pointer = uint16_t(base + (high << 8 | next()));
    } else {
      pointer = uint16_t(base + D());
    }
    if (page)
      *page = uint8_t(read_byte(pointer + 2u));
    ea = uint16_t(read_word(rom(), pointer));
    break;
  }
  }
  cycle_class = hc12_indexed_cycle_class(pb);
  return ea;
}

t_addr cl_m68hc12::indexed_ea() { return indexed_address(nullptr, nullptr, 0, 0); }

t_mem cl_m68hc12::indexed_read8() { return read_byte(indexed_ea()); }

t_mem cl_m68hc12::indexed_read16()
{
  const t_addr ea = indexed_ea();
  const t_mem high = read_byte(ea);
  return (high & 0xFF) << 8 | (read_byte(ea + 1) & 0xFF);
}

cl_memory_cell *cl_m68hc12::indexed_ea_cell() { return cell_at(indexed_ea()); }

cl_memory_cell *cl_m68hc12::indexed_ea_cell_for_write()
{
  writes++;
  return indexed_ea_cell();
}
