// Operand access of the HC12 instruction handlers, inline: the indexed
// operands, the immediate word, the extended operands and the relative
// branch; the direct forms are the family's templates of cpu/m6800.h.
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
#include "cpu/hc12_alu.h"
#include "cpu/hc12_indexed.h"

// The two bytes of a 16-bit address or immediate word, high byte first.
// Both bytes from one look at the code stream's page when it serves them:
// the two fetches' loads, PC steps and counts; otherwise the two fetches (a
// hook sees PC as each fetch leaves it).
[[gnu::always_inline]] inline t_mem hc12_fetch16(cl_m68hc12 *uc)
{
  const t_addr first = uc->PC;
  const t_addr second = (first + 1) & uc->PC_mask;
  t_mem word;
  if (uc->rom_space->code_pair(first, second, word)) [[likely]] {
    uc->PC = (second + 1) & uc->PC_mask;
    uc->fetches += 2;
    return word;
  }
  const t_mem high = uc->fetch() & 0xFF;
  return high << 8 | (uc->fetch() & 0xFF);
}

// The extended operands of cpu/m6800.h with the address fetched as above:
// the cell (one read and one write counted for the _rmw form) and the word
// (two reads counted).
[[gnu::always_inline]] inline cl_memory_cell *hc12_extended_cell(cl_m68hc12 *uc)
{
  return uc->rom_space->get_cell(hc12_fetch16(uc) & 0xFFFF);
}

[[gnu::always_inline]] inline cl_memory_cell *hc12_extended_cell_rmw(cl_m68hc12 *uc)
{
  uc->reads++;
  uc->writes++;
  return hc12_extended_cell(uc);
}

[[gnu::always_inline]] inline t_mem hc12_extended_word(cl_m68hc12 *uc)
{
  const t_addr addr = hc12_fetch16(uc) & 0xFFFF;
  uc->reads += 2;
  return m6800_code_word(uc, addr);
}

// The 5-bit constant offset of a postbyte (bits 4-0, two's complement):
// bits 4-0 moved to the top of a byte and shifted back with their sign.
constexpr int hc12_offset5(unsigned pb) { return int(int8_t(uint8_t(pb << 3))) >> 3; }
static_assert([] {
  for (unsigned pb = 0; pb < 256; pb++)
    if (hc12_offset5(pb) != ((pb & 0x10) ? int(pb & 0x1F) - 32 : int(pb & 0x1F)))
      return false;
  return true;
}());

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

// The decoder's shortcut for the 5-bit offset rests on this.
static_assert([] {
  for (int pb = 0; pb < 256; pb++)
    if (!(pb & 0x20) && (hc12_postbytes[pb].mode_class != 1 || hc12_postbytes[pb].reg != (pb >> 6) ||
                         hc12_postbytes[pb].cycle_class != 0))
      return false;
  return true;
}());

// The next byte of a postbyte and its extension: fetched, or read from
// memory at *position, which advances.
template <bool from_stream> [[gnu::always_inline]] inline t_mem hc12_postbyte_byte(cl_m68hc12 *uc, t_addr *position)
{
  if constexpr (from_stream)
    return uc->fetch() & 0xFF;
  else
    return uc->read_byte((*position)++);
}

// The base register of a postbyte's register field: 0 X, 1 Y, 2 SP, 3 PC
// (pc_base when it is not 0, otherwise the address after the postbyte).
template <bool from_stream>
[[gnu::always_inline]] inline uint16_t hc12_index_base(cl_m68hc12 *uc, unsigned reg, uint16_t pc_base,
                                                       const t_addr *position)
{
  // X first: the common base, tested on its own ahead of the others.
  if (reg == 0) [[likely]]
    return uc->IX;
  switch (reg) {
  case 1: return uc->IY;
  case 2: return uc->SP;
  default:
    if (pc_base)
      return pc_base;
    if constexpr (from_stream)
      return uint16_t(uc->PC);
    else
      return uint16_t(*position);
  }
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
  // The 5-bit constant offset, the most common postbyte, ahead of the table:
  // its register is bits 7-6 and its cycle class 0, as the table says.
  if (!(pb & 0x20)) [[likely]] {
    const int offset = hc12_offset5(pb);
    const uint16_t ea = uint16_t(hc12_index_base<from_stream>(uc, pb >> 6, pc_base, position) + offset);
    uc->cycle_class = 0;
    return ea;
  }
  const hc12_postbyte info = hc12_postbytes[pb];
  const uint16_t base = hc12_index_base<from_stream>(uc, info.reg, pc_base, position);

  uint16_t ea;
  switch (info.mode_class) {
  case 1: {
    const int offset = hc12_offset5(pb);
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
      cl_memory_cell *const cell = info.reg == 0   ? static_cast<cl_memory_cell *>(&uc->cell_IX)
                                   : info.reg == 1 ? static_cast<cl_memory_cell *>(&uc->cell_IY)
                                                   : static_cast<cl_memory_cell *>(&uc->cell_SP);
      cell->write(modified);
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

// The instruction's bytes looked at ahead of their fetches. While the page
// table serves a byte, its fetch is the load of that byte, PC stepped under
// PC_mask and one fetch counted, and changes nothing else (no operator, no
// hook, no event); so bytes that the table serves may be looked up first
// and taken afterwards in one step (take), and a look that the table does
// not serve leaves everything as it was, for the handler's full form (its
// fetches then pass the cells). The same holds for the data reads looked at
// through the table (table_byte, table_pair): a served read changes
// nothing.
// The instruction's own bytes come from its code window while it has one
// (cl_m68hc12::code_window: those are the table's loads, no page looked
// up): the look ahead is the first thing a handler does. Within a window
// PC steps without its mask: the window's bytes all lie in the 64 KB code
// space (rom_space, from 0), below PC_mask (0xFFFF), so the mask changes
// none of their addresses.
struct hc12_ahead
{
  t_addr pc;
  uint32_t count = 0;
  uintptr_t window;

  explicit hc12_ahead(const cl_m68hc12 *uc) : pc(uc->PC), window(uc->code_window) {}
  [[gnu::always_inline]] bool byte(cl_m68hc12 *uc, t_mem &b)
  {
    if (window) [[likely]] {
      b = *reinterpret_cast<const uint8_t *>(window + pc);
      pc++;
    } else if (uc->rom_space->table_byte(pc, b)) [[likely]]
      pc = (pc + 1) & uc->PC_mask;
    else
      return false;
    count++;
    return true;
  }
  // Two bytes, high first.
  [[gnu::always_inline]] bool word(cl_m68hc12 *uc, t_mem &w)
  {
    if (window) [[likely]] {
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(window + pc);
      w = t_mem(bytes[0]) << 8 | bytes[1];
      pc += 2;
    } else {
      const t_addr second = (pc + 1) & uc->PC_mask;
      if (!uc->rom_space->table_pair(pc, second, w)) [[unlikely]]
        return false;
      pc = (second + 1) & uc->PC_mask;
    }
    count += 2;
    return true;
  }
  [[gnu::always_inline]] void take(cl_m68hc12 *uc) const
  {
    uc->PC = pc;
    uc->fetches += count;
  }
};

// The effective address of an indexed operand looked at ahead: the
// constant offsets (5, 9 and 16 bits) and the accumulator offsets, whose
// decoding changes nothing but PC and the fetch count; false for the auto
// increment/decrement (a register write) and the indirect forms (a pointer
// read), which the full form takes, and for bytes the table does not serve.
// The PC base is the address after the postbyte, as its fetch leaves PC.
// Leaves the cycle class as indexed_address does (a false answer may leave
// it set: the full form sets it again). The 5-bit offset leaves it alone:
// its class is 0, which the class is already, since a handler runs in a
// step, whose begin sets it to 0, and these are the forms of the handlers
// with a single indexed operand.
[[gnu::always_inline]] inline bool hc12_ahead_indexed_ea(cl_m68hc12 *uc, hc12_ahead &ahead, uint16_t &ea)
{
  t_mem pb;
  if (!ahead.byte(uc, pb))
    return false;
  if (!(pb & 0x20)) [[likely]] {
    const int offset = hc12_offset5(pb);
    ea = uint16_t(hc12_index_base<false>(uc, pb >> 6, 0, &ahead.pc) + offset);
    return true;
  }
  const hc12_postbyte info = hc12_postbytes[pb];
  if (info.mode_class != 2 && info.mode_class != 4)
    return false;
  uc->cycle_class = info.cycle_class;
  const uint16_t base = hc12_index_base<false>(uc, info.reg, 0, &ahead.pc);
  if (info.mode_class == 4) {
    const unsigned accumulator = (pb & 3) == 0 ? uc->acc.A : (pb & 3) == 1 ? uc->acc.B : uc->D();
    ea = uint16_t(base + accumulator);
  } else if (pb & 0x02) {
    t_mem offset;
    if (!ahead.word(uc, offset))
      return false;
    ea = uint16_t(base + offset);
  } else {
    t_mem low;
    if (!ahead.byte(uc, low))
      return false;
    ea = uint16_t(base + ((pb & 0x01) ? int(low) - 256 : int(low)));
  }
  return true;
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
  return uc->rom_space->read_pair(ea & 0xFFFF, (ea + 1) & 0xFFFF);
}

// A taken short branch: two extra cycles and the target, in pc (the PC or
// the PC a look ahead takes).
[[gnu::always_inline]] inline int hc12_branch_into(cl_m68hc12 *uc, t_addr &pc, t_addr target, int condition)
{
  if (condition) {
    uc->extra_cycles += 2;
    pc = target & 0xFFFF;
  }
  return resGO;
}

[[gnu::always_inline]] inline int hc12_branch_if(cl_m68hc12 *uc, t_addr target, int condition)
{
  return hc12_branch_into(uc, uc->PC, target, condition);
}

// The relative branches 0x20-0x2F: the displacement byte is consumed whether
// or not the branch is taken; the condition is that of the CC before it.
template <int index> [[gnu::noinline, gnu::cold]] int hc12_short_branch_full(cl_m68hc12 *uc)
{
  const uint8_t cc = uc->CC;
  const int8_t displacement = int8_t(uc->fetch());
  return hc12_branch_if(uc, (uc->PC + t_addr(int32_t(displacement))) & 0xFFFF, m6800_branch_taken<index>(cc));
}

// The same with the displacement looked at ahead (the fetch changes no
// flag). A taken branch moves the PC the take then stores (nothing looks at
// PC in between), so that PC is stored once.
template <int index> [[gnu::always_inline]] inline int hc12_short_branch(cl_m68hc12 *uc)
{
  hc12_ahead ahead(uc);
  t_mem displacement;
  if (!ahead.byte(uc, displacement)) [[unlikely]]
    return hc12_short_branch_full<index>(uc);
  hc12_branch_into(uc, ahead.pc, (ahead.pc + t_addr(int32_t(int8_t(displacement)))) & 0xFFFF,
                   m6800_branch_taken<index>(uc->CC));
  ahead.take(uc);
  return resGO;
}

// An indexed read-modify-write or store operand: one write counted, then
// the cell.
[[gnu::always_inline]] inline cl_memory_cell *hc12_indexed_cell_for_write(cl_m68hc12 *uc)
{
  uc->writes++;
  return hc12_indexed_cell(uc);
}


// An operation on the cell of an indexed read-modify-write or store operand
// (one write counted), with the postbyte looked at ahead: the full form
// when the table does not serve the instruction's bytes; the cell by index
// for a valid address, otherwise (the invalid address reported) out of line.
typedef int (*hc12_cell_operation)(cl_m68hc12 *uc, cl_memory_cell *cell);

template <hc12_cell_operation operation> [[gnu::noinline, gnu::cold]] int hc12_indexed_write_full(cl_m68hc12 *uc)
{
  return operation(uc, hc12_indexed_cell_for_write(uc));
}

template <hc12_cell_operation operation> [[gnu::noinline, gnu::cold]] int hc12_indexed_write_rest(cl_m68hc12 *uc, t_addr ea)
{
  return operation(uc, uc->cell_at(ea));
}

template <hc12_cell_operation operation> [[gnu::always_inline]] inline int hc12_indexed_write(cl_m68hc12 *uc)
{
  hc12_ahead ahead(uc);
  uint16_t ea;
  if (!hc12_ahead_indexed_ea(uc, ahead, ea)) [[unlikely]]
    return hc12_indexed_write_full<operation>(uc);
  uc->writes++;
  ahead.take(uc);
  cl_memory_cell *const cell = uc->rom_space->cell_if_valid(ea);
  if (!cell) [[unlikely]]
    return hc12_indexed_write_rest<operation>(uc, ea);
  return operation(uc, cell);
}

// The same for the word stores: the operand's address, then the register
// (value) read, stored by store16.
typedef t_mem (*hc12_register_value)(cl_m68hc12 *uc);

template <hc12_register_value value> [[gnu::noinline, gnu::cold]] int hc12_indexed_store16_full(cl_m68hc12 *uc)
{
  const t_addr at = hc12_indexed_ea(uc);
  return uc->store16(at, value(uc));
}

template <hc12_register_value value> [[gnu::always_inline]] inline int hc12_indexed_store16(cl_m68hc12 *uc)
{
  hc12_ahead ahead(uc);
  uint16_t ea;
  if (!hc12_ahead_indexed_ea(uc, ahead, ea)) [[unlikely]]
    return hc12_indexed_store16_full<value>(uc);
  ahead.take(uc);
  return uc->store16(ea, value(uc));
}

template <hc12_register_value value> [[gnu::noinline, gnu::cold]] int hc12_extended_store16_full(cl_m68hc12 *uc)
{
  const t_addr at = hc12_fetch16(uc);
  return uc->store16(at, value(uc));
}

template <hc12_register_value value> [[gnu::always_inline]] inline int hc12_extended_store16(cl_m68hc12 *uc)
{
  hc12_ahead ahead(uc);
  t_mem at;
  if (!ahead.word(uc, at)) [[unlikely]]
    return hc12_extended_store16_full<value>(uc);
  ahead.take(uc);
  return uc->store16(at, value(uc));
}

