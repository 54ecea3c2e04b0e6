// Operand access of the HC12 instruction handlers, inline: the indexed
// operands, the immediate word and the relative branch; the direct and
// extended forms are the family's templates of cpu/m6800.h.
//
// The core's virtual operations that take operands (indexed_address,
// indexed_ea, branch_if ...) are built from these same helpers and are final,
// so a handler that calls a helper directly does exactly what the operation
// would: the same fetches, the same reads and writes through the cells (their
// operators and event breakpoints run), the same counters and cycle class.
// The handlers use cl_m68hc12::fetch, which is final and inline.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/hc12.h"
#include "cpu/hc12_indexed.h"

// The two bytes of a 16-bit address or immediate word, high byte first.
[[gnu::always_inline]] inline t_mem hc12_fetch16(cl_m68hc12 *uc)
{
  const t_mem high = uc->fetch() & 0xFF;
  return high << 8 | (uc->fetch() & 0xFF);
}

// What the decoder needs of a postbyte, worked out once per byte value from
// the class functions of cpu/hc12_indexed.h.
struct hc12_postbyte
{
  uint8_t mode_class;    // 1-6
  uint8_t reg;           // 0 X, 1 Y, 2 SP, 3 PC
  uint8_t cycle_class;   // 0, 1 or 2
};

inline constexpr std::array<hc12_postbyte, 256> hc12_postbytes = [] {
  std::array<hc12_postbyte, 256> t{};
  for (int i = 0; i < 256; i++) {
    const uint8_t pb = uint8_t(i);
    t[i] = { uint8_t(hc12_indexed_mode_class(pb)), uint8_t(hc12_indexed_register(pb)),
             uint8_t(hc12_indexed_cycle_class(pb)) };
  }
  return t;
}();

// The next byte of a postbyte and its extension: fetched, or read from
// memory at *position, which advances.
template <bool from_stream> [[gnu::always_inline]] inline t_mem hc12_postbyte_byte(cl_m68hc12 *uc, t_addr *position)
{
  if constexpr (from_stream)
    return uc->fetch() & 0xFF;
  else
    return uc->read_byte((*position)++);
}

// The effective address of an indexed operand (see cl_m68hc12::indexed_address
// for the parameters). Execution mode (`from_stream`) takes the postbyte and
// its extension bytes from PC by fetch and ignores position; the other mode
// reads them from memory at *position, which it advances.
template <bool from_stream>
[[gnu::always_inline]] inline t_addr hc12_indexed_address(cl_m68hc12 *uc, t_addr *position, uint8_t *page,
                                                          uint16_t pc_base, int write_back)
{
  const uint8_t pb = uint8_t(hc12_postbyte_byte<from_stream>(uc, position));
  const hc12_postbyte info = hc12_postbytes[pb];
  uint16_t base;
  switch (info.reg) {
  case 0: base = uc->IX; break;
  case 1: base = uc->IY; break;
  case 2: base = uc->SP; break;
  default:
    if constexpr (from_stream)
      base = pc_base ? pc_base : uint16_t(uc->PC);
    else
      base = pc_base ? pc_base : uint16_t(*position);
    break;
  }

  uint16_t ea;
  switch (info.mode_class) {
  case 1: {
    const int offset = (pb & 0x10) ? int(pb & 0x1F) - 32 : int(pb & 0x1F);
    ea = uint16_t(base + offset);
    break;
  }
  case 2:
    if (pb & 0x02) {
      const t_mem high = hc12_postbyte_byte<from_stream>(uc, position);
      ea = uint16_t(base + (high << 8 | hc12_postbyte_byte<from_stream>(uc, position)));
    } else {
      const int low = int(hc12_postbyte_byte<from_stream>(uc, position));
      ea = uint16_t(base + ((pb & 0x01) ? low - 256 : low));
    }
    break;
  case 3: {
    const int amount = (pb & 0x08) ? int(pb & 0x0F) - 16 : int(pb & 0x0F) + 1;
    const uint16_t modified = uint16_t(base + amount);
    ea = (pb & 0x10) ? base : modified;
    if (from_stream || write_back) {
      cl_memory_cell *const cells[3] = { &uc->cell_IX, &uc->cell_IY, &uc->cell_SP };
      cells[info.reg]->write(modified);
    }
    break;
  }
  case 4: {
    const unsigned accumulator = (pb & 3) == 0 ? uc->acc.A : (pb & 3) == 1 ? uc->acc.B : uc->D();
    ea = uint16_t(base + accumulator);
    break;
  }
  default: {  // 5 and 6: the address is the word at the pointer
    uint16_t pointer;
    if (info.mode_class == 5) {
      const t_mem high = hc12_postbyte_byte<from_stream>(uc, position);
      pointer = uint16_t(base + (high << 8 | hc12_postbyte_byte<from_stream>(uc, position)));
    } else {
      pointer = uint16_t(base + uc->D());
    }
    if (page)
      *page = uint8_t(uc->read_byte(pointer + 2u));
    ea = uint16_t(m6800_code_word(uc, pointer));
    break;
  }
  }
  uc->cycle_class = info.cycle_class;
  return ea;
}

// Execution mode without page or PC base: the operand of an instruction.
[[gnu::always_inline]] inline t_addr hc12_indexed_ea(cl_m68hc12 *uc)
{
  return hc12_indexed_address<true>(uc, nullptr, nullptr, 0, 0);
}

[[gnu::always_inline]] inline cl_memory_cell *hc12_indexed_cell(cl_m68hc12 *uc)
{
  return uc->cell_at(hc12_indexed_ea(uc));
}

// The byte and the word (high byte first) at the indexed operand, through
// the cells, nothing counted.
[[gnu::always_inline]] inline t_mem hc12_indexed_read8(cl_m68hc12 *uc) { return uc->read_byte(hc12_indexed_ea(uc)); }

[[gnu::always_inline]] inline t_mem hc12_indexed_read16(cl_m68hc12 *uc)
{
  const t_addr ea = hc12_indexed_ea(uc);
  const t_mem high = uc->read_byte(ea);
  return (high & 0xFF) << 8 | (uc->read_byte(ea + 1) & 0xFF);
}

// A taken short branch: two extra cycles and the target.
[[gnu::always_inline]] inline int hc12_branch_if(cl_m68hc12 *uc, t_addr target, int condition)
{
  if (condition) {
    uc->extra_cycles += 2;
    uc->PC = target & 0xFFFF;
  }
  return resGO;
}

// The relative branches 0x20-0x2F: the displacement byte is consumed whether
// or not the branch is taken; the condition is that of the CC before it.
template <int index> [[gnu::always_inline]] inline int hc12_short_branch(cl_m68hc12 *uc)
{
  const uint8_t cc = uc->CC;
  const int8_t displacement = int8_t(uc->fetch());
  return hc12_branch_if(uc, (uc->PC + t_addr(int32_t(displacement))) & 0xFFFF, m6800_branch_taken(index, cc));
}

// An indexed read-modify-write or store operand: one write counted, then
// the cell.
[[gnu::always_inline]] inline cl_memory_cell *hc12_indexed_cell_for_write(cl_m68hc12 *uc)
{
  uc->writes++;
  return hc12_indexed_cell(uc);
}
