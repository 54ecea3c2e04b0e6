// Control flow and stacking: software interrupt, return from interrupt,
// subroutine calls and returns (RTC with the program page), long branches,
// ANDCC, ORCC and LEA, and the handlers of PULX, PULY and PULD.
//
// Stack frames are big-endian: a word's high byte sits at the lower address.
// Registers change through their cells, except PC, which is stored directly.
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_page_register.h"
#include "cpu/hc12_wrap.h"

// ---------------------------------------------------------------- operations

namespace {

// The word at a stack address, its bytes read in order (high byte first),
// each once, wrapping at 0xFFFF.
t_mem stack_word(cl_m68hc12 *uc, t_addr a)
{
  return uc->rom_space->read_pair(a & 0xFFFF, (a + 1) & 0xFFFF);
}

// The return address (PC) at SP - 2 (high) and SP - 1 (low); SP moves
// through its cell.
void push_return_address(cl_m68hc12 *uc)
{
  const t_addr sp = uc->SP;
  uc->write_byte(sp - 1, uc->PC & 0xFF);
  uc->write_byte(sp - 2, uc->PC >> 8 & 0xFF);
  uc->cell_SP.write((sp - 2) & 0xFFFF);
  uc->writes += 2;
}

}  // namespace

// The nine-byte frame below SP, written from SP - 1 down: PC low first, the
// CC from before SWI last and lowest; then I is set.
int cl_m68hc12::swi()
{
  const uint8_t frame[9] = { uint8_t(PC), uint8_t(PC >> 8), uint8_t(IY), uint8_t(IY >> 8), uint8_t(IX),
                             uint8_t(IX >> 8), acc.A, acc.B, CC };
  const t_addr sp = SP;
  for (int i = 0; i < 9; i++)
    write_byte(sp - 1 - t_addr(i), frame[i]);
  write_cc(CC | m6800_cc::I);
  writes += 9;
  cell_SP.write((sp - 9) & 0xFFFF);
  PC = read_word(rom(), vector_swi);
  return resGO;
}

// The CC cell keeps X clear when it was clear: RTI can clear X, never set it.
int cl_m68hc12::return_from_interrupt()
{
  const t_addr sp = SP;
  write_cc(read_byte(sp));
  cell_B.write(read_byte(sp + 1));
  cell_A.write(read_byte(sp + 2));
  cell_IX.write(stack_word(this, sp + 3));
  cell_IY.write(stack_word(this, sp + 5));
  PC = stack_word(this, sp + 7);
  cell_SP.write((sp + 9) & 0xFFFF);
  reads += 9;
  return resGO;
}

int cl_m68hc12::bsr()
{
  const t_mem offset = fetch();
  push_return_address(this);
  PC = (PC + sign_extend8(offset)) & 0xFFFF;
  return resGO;
}

// The handler has fetched the whole instruction: PC is the return address.
int cl_m68hc12::jsr(t_addr target)
{
  push_return_address(this);
  PC = target & 0xFFFF;
  return resGO;
}

int cl_m68hc12::rts()
{
  const t_addr sp = SP;
  const t_mem target = stack_word(this, sp);
  cell_SP.write((sp + 2) & 0xFFFF);
  reads += 2;
  PC = target;
  return resGO;
}

// Takes the frame CALL leaves: the old program page at SP, then the return
// address. A controller without page registers refuses the instruction.
int cl_m68hc12::rtc()
{
  if (!page_registers)
    return resINV_INST;
  const t_addr sp = SP;
  const t_mem page = read_byte(sp);
  const t_mem target = stack_word(this, sp + 1);
  cell_SP.write((sp + 3) & 0xFFFF);
  reads += 3;
  page_registers->write_ppage(page);
  PC = target;
  return resGO;
}

void cl_m68hc12::call_paged(t_addr target, t_mem page)
{
  const t_mem pc = PC;
  cell_SP.write(t_mem(SP - 1) & 0xFFFF);
  write_byte(SP, pc & 0xFF);
  cell_SP.write(t_mem(SP - 1) & 0xFFFF);
  write_byte(SP, pc >> 8 & 0xFF);
  cell_SP.write(t_mem(SP - 1) & 0xFFFF);
  write_byte(SP, page_registers->read_ppage());
  page_registers->write_ppage(page);
  PC = target & 0xFFFF;
}

// The offset is fetched whether the branch is taken or not; a taken one sets
// (does not add) the two extra cycles.
int cl_m68hc12::long_branch(t_mem code)
{
  const bool taken = m6800_branch_taken(int(code & 0x0F), CC);
  const t_mem high = fetch();
  const t_mem low = fetch();
  if (taken) {
    extra_cycles = 2;
    PC = (PC + ((high & 0xFF) << 8 | (low & 0xFF))) & 0xFFFF;
  }
  return resGO;
}

// Clearing I holds interrupts off until the next instruction has run.
int cl_m68hc12::andcc(t_mem mask)
{
  const bool i_before = CC & m6800_cc::I;
  write_cc(CC & mask);
  if (i_before && !(CC & m6800_cc::I))
    interrupt_hold_off = 1;
  return resGO;
}

int cl_m68hc12::orcc(t_mem mask)
{
  write_cc(CC | (mask & 0xBF));   // never X
  return resGO;
}

// The effective address replaces the register, after any auto increment or
// decrement of the base; the indirect forms load nothing.
int cl_m68hc12::lea(cl_memory_cell *cell)
{
  const t_mem postbyte = rom_space->get(PC);
  const t_addr ea = hc12_indexed_ea(this);
  if (!indexed_is_indirect(postbyte))
    cell->write(ea);
  return resGO;
}

namespace {

// The loop primitive's count, test and branch on its register's cell, once
// the offset byte is fetched; cell_ops reads and writes the cell (through
// its operators, or in place for a plain cell).
template <class cell_ops> [[gnu::always_inline]] inline int loop_on(cl_m68hc12 *uc, cell_ops cell, t_mem postbyte,
                                                                    t_mem offset)
{
  if (postbyte & 0x80)
    cell.write(cell.get() + 1);
  else if (!(postbyte & 0x40))
    cell.write(cell.get() - 1);
  const t_mem value = cell.read();
  const bool branch = (postbyte & 0x20) ? value != 0 : value == 0;
  if (branch) {
    uc->PC = (uc->PC + offset - ((postbyte & 0x10) ? 0x100 : 0)) & 0xFFFF;
    // A counting loop that branches back to itself ends when its register
    // does: it is no endless jump to itself. A test alone changes nothing.
    if ((postbyte & 0xC0) != 0x40)
      uc->jump_mark = true;
  }
  return resGO;
}

struct through_cell
{
  cl_memory_cell *c;
  t_mem get() const { return c->get(); }
  void write(t_mem v) const { c->write(v); }
  t_mem read() const { return c->read(); }
};

// A cell on the plain word (byte) path: get, read and write are its loads
// and stores.
template <bool word> struct plain_cell
{
  cl_memory_cell *c;
  t_mem get() const { return word ? c->read_plain_word() : c->read_plain_byte(); }
  void write(t_mem v) const { word ? c->write_plain_word(v) : c->write_plain_byte(v); }
  t_mem read() const { return get(); }
};

// The register codes 2, 3 and the 0xC0 group are invalid.
cl_memory_cell *loop_register(cl_m68hc12 *uc, t_mem postbyte)
{
  return (postbyte & 0xC0) == 0xC0 ? nullptr : uc->loop_registers[postbyte & 7];
}

[[gnu::noinline, gnu::cold]] int loop_through_cell(cl_m68hc12 *uc, cl_memory_cell *cell, t_mem postbyte, t_mem offset)
{
  return loop_on(uc, through_cell{ cell }, postbyte, offset);
}

[[gnu::noinline, gnu::cold]] int loop_full(cl_m68hc12 *uc, t_mem postbyte)
{
  const t_mem offset = uc->fetch() & 0xFF;
  cl_memory_cell *cell = loop_register(uc, postbyte);
  if (!cell)
    return resINV_INST;
  return loop_through_cell(uc, cell, postbyte, offset);
}

}  // namespace

// The offset byte looked at ahead (cpu/hc12_operands.h); a register cell
// that is not plain takes the count out of line.
int cl_m68hc12::loop_primitive(t_mem postbyte)
{
  cycle_code = 3;
  hc12_ahead ahead(this);
  t_mem offset;
  if (!ahead.byte(this, offset)) [[unlikely]]
    return loop_full(this, postbyte);
  ahead.take(this);
  cl_memory_cell *cell = loop_register(this, postbyte);
  if (!cell)
    return resINV_INST;
  if (cell->plain_word()) [[likely]]
    return loop_on(this, plain_cell<true>{ cell }, postbyte, offset);
  if (cell->plain_byte())
    return loop_on(this, plain_cell<false>{ cell }, postbyte, offset);
  return loop_through_cell(this, cell, postbyte, offset);
}

// ------------------------------------------------------------------ handlers

int hc12_op_30(cl_m68hc12 *uc, t_mem) { return uc->pull16(&uc->cell_IX); }  // PULX
int hc12_op_31(cl_m68hc12 *uc, t_mem) { return uc->pull16(&uc->cell_IY); }  // PULY
int hc12_op_3A(cl_m68hc12 *uc, t_mem) { return uc->pull16(&uc->cell_D); }   // PULD
