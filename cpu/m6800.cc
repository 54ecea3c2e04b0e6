/*
 * Executes M6800 instructions and provides the base on which a 68HC core adds a prefixed opcode
 * page and the registers IY and D. run_instruction goes through a table of plain functions, each
 * forwarding to a virtual exec_op method, so derived classes can replace single instructions.
 * Those methods take the addressing mode from opcode bits, fetch operands through memory cells and
 * hand results to flag helpers. Registers exist both as fields and as cells over those fields:
 * cell writes run operators, direct assignments do not. Interrupts and RTI share the stack frame
 * and the list of active levels.
 */
#include "cpu/m6800.h"

#include "framework/decoders.h"
#include "framework/hw.h"
#include "framework/memory.h"

// ------------------------------------------------------------------ tables

uc_handler m6800_dispatch[256];
// Filled by cl_m68hcbase::init, and shared by the process like m6800_dispatch.
uc_handler m68hc_prefixed_dispatch[256];

// clang-format off
const int8_t m6800_cycles[256] = {
  //0  1  2  3  4  5  6  7  8  9  A   B  C  D  E   F
  0, 2, 0, 0, 0, 0, 2, 2, 4, 4, 2,  2, 2, 2, 2,  2,   // 0x
  2, 2, 0, 0, 0, 0, 2, 2, 0, 2, 0,  2, 0, 0, 0,  0,   // 1x
  4, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4,  4, 4, 4, 4,  4,   // 2x
  4, 4, 4, 4, 4, 4, 4, 4, 0, 5, 0, 10, 0, 0, 9, 12,   // 3x
  2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2,  0, 2, 2, 0,  2,   // 4x
  2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2,  0, 2, 2, 0,  2,   // 5x
  7, 0, 0, 7, 7, 0, 7, 7, 7, 7, 7,  0, 7, 7, 4,  7,   // 6x
  6, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6,  0, 6, 6, 3,  6,   // 7x
  2, 2, 2, 0, 2, 2, 2, 0, 2, 2, 2,  2, 3, 8, 3,  0,   // 8x
  3, 3, 3, 0, 3, 3, 3, 4, 3, 3, 3,  3, 4, 0, 4,  5,   // 9x
  5, 5, 5, 0, 5, 5, 5, 6, 5, 5, 5,  5, 6, 8, 6,  7,   // Ax
  4, 4, 4, 0, 4, 4, 4, 5, 4, 4, 4,  4, 5, 9, 5,  6,   // Bx
  2, 2, 2, 0, 2, 2, 2, 0, 2, 2, 2,  2, 0, 0, 3,  0,   // Cx
  3, 3, 3, 0, 3, 3, 3, 4, 3, 3, 3,  3, 0, 0, 4,  5,   // Dx
  5, 5, 5, 0, 5, 5, 5, 6, 5, 5, 5,  5, 0, 0, 6,  7,   // Ex
  4, 4, 4, 0, 4, 4, 4, 5, 4, 4, 4,  4, 0, 0, 5,  6,   // Fx
};
// clang-format on

int invalid_op_stub(cl_uc *, t_mem) { return resINV_INST; }

namespace {

// The tables need plain function pointers, so these functions turn an entry back into a method
// call. The prefixed ones cast without a check: that table may only be run with a cl_m68hcbase
// object.
#define M6800_DISPATCHER(n)                                                                     \
  int dispatch_op_##n(cl_uc *uc, t_mem code) { return uc->exec_op_##n(code); }               \
  int dispatch_prefixed_op_##n(cl_uc *uc, t_mem code)                                         \
  {                                                                                           \
    return static_cast<cl_m68hcbase *>(uc)->exec_prefixed_op_##n(code);                       \
  }
UC_HEX256(M6800_DISPATCHER)
#undef M6800_DISPATCHER

#define M6800_DISPATCHER_ENTRY(n) dispatch_op_##n,
constexpr uc_handler page0_dispatchers[256] = { UC_HEX256(M6800_DISPATCHER_ENTRY) };
#undef M6800_DISPATCHER_ENTRY

#define M6800_DISPATCHER_ENTRY(n) dispatch_prefixed_op_##n,
// Kept apart from the table in use, because init takes some of that table's entries from
// page0_dispatchers instead.
constexpr uc_handler prefixed_dispatchers[256] = { UC_HEX256(M6800_DISPATCHER_ENTRY) };
#undef M6800_DISPATCHER_ENTRY

// Prefixed-page opcodes that run the page-0 instruction of the same byte.
constexpr bool prefixed_runs_page0(int op)
{
  // For example 0xA6 shares the page-0 method, while 0xAC is left out of the ranges and goes to
  // exec_prefixed_op_AC.
  return (op >= 0x1C && op <= 0x1F) || op == 0x38 || op == 0x3A || op == 0x3C || op == 0x60 ||
         op == 0x63 || op == 0x64 || (op >= 0x66 && op <= 0x6A) || (op >= 0x6C && op <= 0x6F) ||
         op == 0x8F || (op >= 0xA0 && op <= 0xAB) || (op >= 0xAD && op <= 0xAF) ||
         (op >= 0xE0 && op <= 0xED);
}

}  // namespace

// ------------------------------------------------------------------ cl_ccr

t_mem cl_ccr::do_write(t_mem v)
{
  // X can be cleared by a write but not set by one: when the stored value has X at 0, the bit is
  // dropped from the new value. The test needs the old value, so it comes before the base class
  // stores the new one.
  if (!(raw_read() & m6800_cc::X))
    v &= ~t_mem(m6800_cc::X);
  return cl_cell8::do_write(v);
}

// ---------------------------------------------------------------- cl_m6800

cl_m6800::cl_m6800(cl_sim *asim) : cl_uc(asim) {}

int cl_m6800::write_then_cc(cl_memory_cell *cell, t_mem value, uint8_t cc)
{
  // The flags arrive already computed and are stored last, so nothing the cell write sets off can
  // alter the value that ends up in CC.
  cell->write(value);
  write_cc(cc);
  return 0;
}

int cl_m6800::write_cc_through_operators(t_mem v)
{
  write_cc(v);
  return 0;
}

int cl_m6800::store16_through_cells(t_addr addr, t_mem value)
{
  // The second address wraps, so a store at 0xFFFF puts its other byte at 0. Flags follow the
  // stored value by the same rule as a 16-bit load.
  rom_space->write_pair(addr & 0xFFFF, (addr + 1) & 0xFFFF, value);
  writes += 2;
  write_cc(m6800_load16(uint16_t(value), CC));
  return 0;
}

cl_m6800::~cl_m6800() { drop_register_cell_operators(); }

int cl_m6800::init()
{
  cl_uc::init();
  mop.bind(this);
  // The table is common to the process, so a further CPU object just stores the same entries
  // again.
  for (int i = 0; i < 256; i++)
    m6800_dispatch[i] = page0_dispatchers[i];
  // Each cell is laid over its field. Code that writes cell_SP and then reads SP, as pull_byte
  // does, depends on that.
  register_cell_var(&cell_A, &acc.A, "A", "CPU register A");
  register_cell_var(&cell_B, &acc.B, "B", "CPU register B");
  register_cell_var(&cell_CC, &CC, "CC", "CPU register CC");
  register_cell_var(&cell_IX, &IX, "IX", "CPU register IX");
  register_cell_var(&cell_SP, &SP, "SP", "CPU register SP");
  install_cc_operator();
  registers_stacked = false;
  // Indexed operands read their base through this pointer rather than from IX directly.
  index_cell = &cell_IX;
  cell_IX.short_name = "X";
  return 0;
}

void cl_m6800::install_cc_operator() { cell_CC.append_operator(new cl_cc_operator(&cell_CC)); }

void cl_m6800::make_memories() { make_code_space(0x10000); }

// The code space "rom" of 0x10000 cells over the start of a chip "rom_chip"
// of byte words, filled at random.
void cl_m6800::make_code_space(t_addr chip_size)
{
  rom_space = new cl_address_space("rom", 0, 0x10000, 8);
  rom_space->init();
  address_spaces->add_memory(rom_space);
  cl_memory_chip *chip = new_memory_chip("rom_chip", chip_size, 8, -1);
  memchips->add_memory(chip);
  // Maps the whole space onto the chip from its cell 0. A chip larger than 0x10000 has its
  // remainder outside this decoder.
  auto *d = new cl_address_decoder(rom_space, chip, 0, 0xFFFF, 0);
  rom_space->get_decoders()->add(d);
  d->activate(nullptr);
}

void cl_m6800::reset()
{
  cl_uc::reset();
  write_cc(0xC0);
  // Execution starts at the address stored in the reset vector, so memory must hold that word
  // before reset runs.
  PC = read_word(rom(), vector_reset);
  tick(6);
}

const int8_t *cl_m6800::cycle_table() { return m6800_cycles; }

t_mem cl_m6800::read_word(cl_memory *mem, t_addr addr)
{
  // Without a memory the answer is 0, not an error.
  if (!mem)
    return 0;
  // The code space takes the helper's path; any other memory goes through the two reads below.
  if (mem == rom_space)
    return m6800_code_word(this, addr);
  // High byte first: reads of peripheral registers can have side effects.
  t_mem high = mem->read(addr & 0xFFFF) & 0xFF;
  // The address wraps at 64K, so a word at 0xFFFF takes its low byte from 0. Bytes 0x12 and 0x34
  // give 0x1234.
  t_mem low = mem->read((addr + 1) & 0xFFFF) & 0xFF;
  return high << 8 | low;
}

int cl_m6800::run_instruction()
{
  // Set anew for each instruction, so that a base register selected by the one before does not
  // carry over.
  index_cell = &cell_IX;
  int r = run_from_handler_table(m6800_dispatch);
  // Only resNOT_DONE means that the table did not settle the instruction; any other answer, an
  // error included, goes back unchanged.
  if (r != resNOT_DONE)
    return r;
  report_unknown_code(rom()->get(instPC));
  return resINV_INST;
}

void cl_m6800::push_all_registers(int no_cycles)
{
  cl_address_space *r = rom();
  // The frame in push order, low bytes before high ones, so that each word lies high byte first in
  // memory. pull_all_registers reads it in exactly the reverse order, so the two must change
  // together.
  const uint8_t frame[7] = { uint8_t(PC), uint8_t(PC >> 8), uint8_t(IX), uint8_t(IX >> 8), acc.A, acc.B, CC };
  for (uint8_t byte : frame) {
    // SP names the next free byte. Starting at 0x01FF, the low byte of PC goes to 0x01FF and CC to
    // 0x01F9, and SP ends at 0x01F8.
    r->write(SP, byte);
    SP = uint16_t(SP - 1);
  }
  // A nonzero no_cycles is for callers whose opcode already accounts for the time.
  if (!no_cycles)
    tick(7);
}

void cl_m6800::pull_all_registers(int no_cycles)
{
  cl_address_space *r = rom();
  auto pull = [&] {
    // Moves first and reads second, the mirror of the push, because SP points below the last byte
    // stored.
    SP = uint16_t(SP + 1);
    return uint8_t(r->read(SP));
  };
  // CC is assigned directly, so the cell's operators do not run and the stacked byte is restored
  // as it was.
  CC = pull();
  acc.B = pull();
  acc.A = pull();
  // High byte first and in a statement of its own: two pulls within one expression could run in
  // either order and swap the bytes.
  IX = uint16_t(pull() << 8);
  IX |= pull();
  t_addr pc = t_addr(pull()) << 8;
  PC = pc | pull();
  if (!no_cycles)
    tick(7);
}

int cl_m6800::accept_interrupt(it_level *il)
{
  // After WAI the frame is already on the stack; pushing it again would make RTI return into the
  // wrong state. The flag is then cleared so that the next interrupt stacks normally.
  if (!registers_stacked)
    push_all_registers(0);
  registers_stacked = false;
  cl_it_src *src = il ? il->source : nullptr;
  if (src && (src == irq_source || src == swi_source))
    CC |= m6800_cc::I;
  // The vector address comes from the source, failing that from the level, and is 0 if there is
  // neither.
  PC = read_word(rom(), src ? src->addr : il ? il->addr : 0);
  if (src)
    src->clear();
  // The level goes to the head of the list, where exec_op_3B looks for the one to end.
  if (il)
    it_levels->add_first(il);
  return 0;
}

// ------------------------------------------------------------ operand cells

t_addr cl_m6800::index_plus_offset()
{
  // The base is read before the offset byte is fetched. The sum wraps at 64K: base 0xFFF0 with
  // offset 0x20 gives 0x0010.
  const t_addr base = index_cell->read();
  return (base + fetch()) & 0xFFFF;
}

t_mem cl_m6800::fetch16()
{
  // Fetched separately because the order of two fetches in one expression is not fixed, and the
  // high byte comes first in the code.
  const t_mem high = fetch();
  return (high << 8 | fetch()) & 0xFFFF;
}

// Counts no access itself; byte_operand and unary_op add to reads or writes before they ask for
// the cell.
cl_memory_cell *cl_m6800::indexed_cell() { return rom()->get_cell(index_plus_offset()); }

cl_memory_cell *cl_m6800::extended_cell() { return m6800_extended_cell(this); }

cl_memory_cell *cl_m6800::direct_cell() { return m6800_direct_cell(this); }

cl_memory_cell *cl_m6800::indexed_cell_rmw()
{
  // Counts both halves of the read-modify-write here, so callers must not count them again.
  reads++;
  writes++;
  return indexed_cell();
}

cl_memory_cell *cl_m6800::extended_cell_rmw() { return m6800_extended_cell_rmw(this); }

cl_memory_cell *cl_m6800::direct_cell_rmw() { return m6800_direct_cell_rmw(this); }

t_mem cl_m6800::indexed_word()
{
  const t_addr addr = index_plus_offset();
  reads += 2;
  return read_word(rom(), addr);
}

t_mem cl_m6800::extended_word() { return m6800_extended_word(this); }

t_mem cl_m6800::direct_word() { return m6800_direct_word(this); }

cl_memory_cell *cl_m6800::memory_cell(int mode)
{
  // Mode 1 is direct, 2 indexed and 3 extended. Mode 0 is immediate and has no cell; byte_operand
  // deals with it before coming here.
  switch (mode) {
  case 1:
    return direct_cell();
  case 2:
    return indexed_cell();
  default:
    return extended_cell();
  }
}

cl_memory_cell *cl_m6800::memory_cell_rmw(int mode)
{
  switch (mode) {
  case 1:
    return direct_cell_rmw();
  case 2:
    return indexed_cell_rmw();
  default:
    return extended_cell_rmw();
  }
}

t_mem cl_m6800::byte_operand(int mode)
{
  // An immediate operand comes from the instruction stream and is not counted in reads.
  if (mode == 0)
    return fetch();
  reads++;
  return memory_cell(mode)->read();
}

t_mem cl_m6800::word_operand(int mode)
{
  switch (mode) {
  case 0:
    return fetch16();
  case 1:
    return direct_word();
  case 2:
    return indexed_word();
  default:
    return extended_word();
  }
}

t_addr cl_m6800::store_address(int mode)
{
  // Consumes the operand bytes and answers an address only, without touching the memory there. A
  // direct address stays within 0x00-0xFF.
  switch (mode) {
  case 1:
    return fetch() & 0xFF;
  case 2:
    return index_plus_offset();
  default:
    return fetch16();
  }
}

// ------------------------------------------------------ flag-setting operations

int cl_m6800::sub8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry)
{
  // With use_carry 0 the incoming carry takes no part in the result. The full CC is still passed,
  // as the new flags are built from it.
  return write_result(cell, m6800_sub8_with_carry(uint8_t(cell->read()), uint8_t(m), use_carry != 0, CC));
}

int cl_m6800::add8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry)
{
  return write_result(cell, m6800_add8_with_carry(uint8_t(cell->read()), uint8_t(m), use_carry != 0, CC));
}

int cl_m6800::cpx16(t_mem m)
{
  // A comparison: only the flags are written, and IX keeps its value.
  write_cc(m6800_cpx16(IX, uint16_t(m), CC));
  return 0;
}

int cl_m6800::call_subroutine(t_addr target)
{
  cl_address_space *r = rom();
  t_addr sp = SP;
  // PC must already be past the operand, since it is the return address. With PC 0x1234 and SP
  // 0x01FF, 0x34 goes to 0x01FF, 0x12 to 0x01FE, and SP becomes 0x01FD.
  r->write(sp, PC & 0xFF);
  sp = (sp - 1) & 0xFFFF;
  r->write(sp, (PC >> 8) & 0xFF);
  // SP goes through its cell once, with the final value, so its operators do not see the step in
  // between.
  cell_SP.write((sp - 1) & 0xFFFF);
  writes += 2;
  PC = target & 0xFFFF;
  return 0;
}

int cl_m6800::branch_if(t_addr target, int condition)
{
  if (condition)
    PC = target & 0xFFFF;
  return 0;
}

// ------------------------------------------------------ instruction methods

int cl_m6800::exec_op_01(t_mem) { return resGO; }

int cl_m6800::exec_op_16(t_mem) { return load8(&cell_B, acc.A); }

int cl_m6800::exec_op_17(t_mem) { return load8(&cell_A, acc.B); }

// Relative branches: the displacement byte is consumed whether or not the
// branch is taken.
#define M6800_BRANCH_METHOD(n)                                                                  \
  int cl_m6800::exec_op_2##n(t_mem)                                                           \
  {                                                                                           \
    const uint8_t cc = CC;                                                                    \
    const int8_t displacement = int8_t(fetch());                                              \
    return branch_if((PC + t_addr(int32_t(displacement))) & 0xFFFF,                           \
                     m6800_branch_taken<0x##n>(cc));                                          \
  }
// The displacement is signed and counts from the byte after it: a taken branch at 0x1000 with
// displacement 0xFE has PC at 0x1002 and goes to 0x1000, back to itself.
M6800_BRANCH_METHOD(0) M6800_BRANCH_METHOD(1) M6800_BRANCH_METHOD(2) M6800_BRANCH_METHOD(3)
M6800_BRANCH_METHOD(4) M6800_BRANCH_METHOD(5) M6800_BRANCH_METHOD(6) M6800_BRANCH_METHOD(7)
M6800_BRANCH_METHOD(8) M6800_BRANCH_METHOD(9) M6800_BRANCH_METHOD(A) M6800_BRANCH_METHOD(B)
M6800_BRANCH_METHOD(C) M6800_BRANCH_METHOD(D) M6800_BRANCH_METHOD(E) M6800_BRANCH_METHOD(F)
#undef M6800_BRANCH_METHOD

int cl_m6800::change_cc_bits(uint8_t clear, uint8_t set)
{
  // Clearing comes before setting, so a bit given in both masks ends up set.
  CC = uint8_t((CC & ~clear) | set);
  return resGO;
}

int cl_m6800::push_byte(t_mem value)
{
  // Stores at SP and then moves it down, which keeps SP on the next free byte.
  rom()->write(SP, value & 0xFF);
  writes++;
  cell_SP.write((SP - 1) & 0xFFFF);
  return resGO;
}

t_mem cl_m6800::pull_byte()
{
  // The cell write changes the SP field, which the read below then uses as the address of the
  // pulled byte.
  cell_SP.write((SP + 1) & 0xFFFF);
  reads++;
  return rom()->read(SP) & 0xFF;
}

int cl_m6800::pull_into(cl_memory_cell *cell)
{
  cell->write(pull_byte());
  return resGO;
}

int cl_m6800::write_register(cl_memory_cell *cell, t_mem value)
{
  // The mask makes steps wrap: INS from 0xFFFF gives 0, and DES from 0 gives 0xFFFF.
  cell->write(value & 0xFFFF);
  return resGO;
}

// NEG COM LSR ROR ASR ASL ROL DEC INC TST CLR on A (0x4x), B (0x5x), n,X
// (0x6x) and extended (0x7x).
int cl_m6800::unary_op(t_mem opcode)
{
  const bool in_memory = opcode >= 0x60;
  // 0x6x gives 2, indexed, and 0x7x gives 3, extended. For the accumulator forms the value is not
  // used; bit 4 chooses between A and B instead.
  const int mode = (opcode >> 4) & 3;
  cl_memory_cell *accumulator = opcode & 0x10 ? &cell_B : &cell_A;
  // TST only reads and CLR only writes, so they are handled apart from the rest, which would count
  // both accesses.
  switch (opcode & 0x0F) {
  case 0xD:
    if (!in_memory)
      return tst8(opcode & 0x10 ? acc.B : acc.A);
    reads++;
    return tst8(memory_cell(mode)->read());
  case 0xF:
    if (!in_memory)
      return clr8(accumulator);
    writes++;
    return clr8(memory_cell(mode));
  }
  cl_memory_cell *cell = in_memory ? memory_cell_rmw(mode) : accumulator;
  switch (opcode & 0x0F) {
  case 0x0:
    return neg8(cell);
  case 0x3:
    return com8(cell);
  case 0x4:
    return lsr8(cell);
  case 0x6:
    return ror8(cell);
  case 0x7:
    return asr8(cell);
  case 0x8:
    return asl8(cell);
  case 0x9:
    return rol8(cell);
  case 0xA:
    return dec8(cell);
  // Stands for 0xC, INC; the opcode list decides what can arrive here.
  default:
    return inc8(cell);
  }
}

// SUB CMP SBC AND BIT LDA STA EOR ADC ORA ADD: A in 0x80-0xBF, B in
// 0xC0-0xFF; bits 5 and 4 give the mode.
int cl_m6800::accumulator_op(t_mem opcode)
{
  // Opcode 0xE6, for example, has bit 6 set for B, mode 2 for indexed and low digit 6 for a load:
  // LDAB n,X.
  cl_memory_cell *r = opcode & 0x40 ? &cell_B : &cell_A;
  const t_mem value = opcode & 0x40 ? acc.B : acc.A;
  const int mode = (opcode >> 4) & 3;
  // A store has to leave before byte_operand, which would read the target as an operand. Loading
  // the memory cell with the accumulator's value performs the store and sets the flags.
  if ((opcode & 0x0F) == 0x7)
    return load8(memory_cell_rmw(mode), value);
  const t_mem m = byte_operand(mode);
  switch (opcode & 0x0F) {
  case 0x0:
    return sub8_with_carry(r, m, 0);
  // CMP, like BIT, takes the plain value instead of the register cell, because only flags come out
  // of it.
  case 0x1:
    return cmp8(value, m);
  case 0x2:
    return sub8_with_carry(r, m, 1);
  case 0x4:
    return and8(r, m);
  case 0x5:
    return bit8(value, m);
  case 0x6:
    return load8(r, m);
  case 0x8:
    return eor8(r, m);
  case 0x9:
    return add8_with_carry(r, m, 1);
  case 0xA:
    return or8(r, m);
  default:
    return add8_with_carry(r, m, 0);
  }
}

// CPX and LDS (0x8C-0xBE), LDX (0xCE-0xFE), STS and STX (0x9F-0xFF).
int cl_m6800::word_op(t_mem opcode)
{
  // Bits 5 and 4 again: 0x9F gives mode 1, so STS stores at a direct address, and 0xAF gives mode
  // 2 for the indexed form.
  const int mode = (opcode >> 4) & 3;
  switch (opcode) {
  case 0x8C: case 0x9C: case 0xAC: case 0xBC:
    return cpx16(word_operand(mode));
  case 0x8E: case 0x9E: case 0xAE: case 0xBE:
    return load16(&cell_SP, word_operand(mode));
  case 0xCE: case 0xDE: case 0xEE: case 0xFE:
    return load16(&cell_IX, word_operand(mode));
  case 0x9F: case 0xAF: case 0xBF:
    return store16(store_address(mode), SP);
  // STX, reached by 0xDF, 0xEF and 0xFF.
  default:
    return store16(store_address(mode), IX);
  }
}

// The opcode is built into each method as a constant, so decoding does not depend on the code
// argument.
#define M6800_UNARY_METHOD(n)                                                                   \
  int cl_m6800::exec_op_##n(t_mem) { return unary_op(0x##n); }
M6800_UNARY_OPCODES(M6800_UNARY_METHOD)
#undef M6800_UNARY_METHOD

#define M6800_ACCUMULATOR_METHOD(n)                                                             \
  int cl_m6800::exec_op_##n(t_mem) { return accumulator_op(0x##n); }
M6800_ACCUMULATOR_OPCODES(M6800_ACCUMULATOR_METHOD)
#undef M6800_ACCUMULATOR_METHOD

#define M6800_WORD_METHOD(n)                                                                    \
  int cl_m6800::exec_op_##n(t_mem) { return word_op(0x##n); }
M6800_WORD_OPCODES(M6800_WORD_METHOD)
#undef M6800_WORD_METHOD

// TAP through the CC cell, TPA through the A cell.
int cl_m6800::exec_op_06(t_mem)
{
  // Going through the cell lets its operators act on the value, unlike change_cc_bits, which
  // assigns the field.
  write_cc(acc.A);
  return resGO;
}

int cl_m6800::exec_op_07(t_mem)
{
  cell_A.write(CC);
  return resGO;
}

// INX, DEX: Z of the new IX, nothing else.
int cl_m6800::step_index(int delta)
{
  cell_IX.write((IX + delta) & 0xFFFF);
  // Z is taken from IX after the write above, so the order matters: stepping up from 0xFFFF leaves
  // 0 and sets Z.
  write_cc((CC & ~m6800_cc::Z) | (IX == 0 ? m6800_cc::Z : 0));
  return resGO;
}

int cl_m6800::exec_op_08(t_mem) { return step_index(1); }
int cl_m6800::exec_op_09(t_mem) { return step_index(-1); }

// CLV SEV CLC SEC CLI SEI: the CC byte itself, no cell operators.
int cl_m6800::exec_op_0A(t_mem) { return change_cc_bits(m6800_cc::V, 0); }
int cl_m6800::exec_op_0B(t_mem) { return change_cc_bits(0, m6800_cc::V); }
int cl_m6800::exec_op_0C(t_mem) { return change_cc_bits(m6800_cc::C, 0); }
int cl_m6800::exec_op_0D(t_mem) { return change_cc_bits(0, m6800_cc::C); }
int cl_m6800::exec_op_0E(t_mem) { return change_cc_bits(m6800_cc::I, 0); }
int cl_m6800::exec_op_0F(t_mem) { return change_cc_bits(0, m6800_cc::I); }

int cl_m6800::exec_op_10(t_mem) { return sub8_with_carry(&cell_A, acc.B, 0); }   // SBA

int cl_m6800::exec_op_11(t_mem) { return cmp8(acc.A, acc.B); }   // CBA

// DAA: CC stored and written through its cell, then A the same way.
int cl_m6800::exec_op_19(t_mem)
{
  // Both inputs are taken before either is overwritten, since the adjustment relies on the carries
  // of the preceding addition: 0x19 + 0x28 leaves 0x41 with half carry, and becomes 0x47.
  const alu8 r = m6800_decimal_adjust(acc.A, CC);
  CC = r.cc;
  write_cc(r.cc);
  acc.A = r.result;
  cell_A.write(r.result);
  return resGO;
}

int cl_m6800::exec_op_1B(t_mem) { return add8_with_carry(&cell_A, acc.B, 0); }   // ABA

// TSX (IX = SP + 1), INS, PULA, PULB, DES, TXS (SP = IX - 1), PSHA, PSHB.
int cl_m6800::exec_op_30(t_mem) { return write_register(&cell_IX, SP + 1); }
int cl_m6800::exec_op_31(t_mem) { return write_register(&cell_SP, SP + 1); }
int cl_m6800::exec_op_32(t_mem) { return pull_into(&cell_A); }
int cl_m6800::exec_op_33(t_mem) { return pull_into(&cell_B); }
int cl_m6800::exec_op_34(t_mem) { return write_register(&cell_SP, SP - 1); }
// The one taken off allows for SP pointing below the last byte: IX 0x0200 gives SP 0x01FF, and the
// next pull reads 0x0200.
int cl_m6800::exec_op_35(t_mem) { return write_register(&cell_SP, IX - 1); }
int cl_m6800::exec_op_36(t_mem) { return push_byte(acc.A); }
int cl_m6800::exec_op_37(t_mem) { return push_byte(acc.B); }

// RTS: the return address, high byte first.
int cl_m6800::exec_op_39(t_mem)
{
  // Undoes call_subroutine, which left the high byte at the lower address.
  const t_mem high = pull_byte();
  PC = high << 8 | pull_byte();
  return resGO;
}

// RTI: the seven-byte frame, no cycles beyond the opcode's.
// RTI also ends the newest interrupt service: without that its level would
// hold off every later interrupt of the same priority.
int cl_m6800::exec_op_3B(t_mem)
{
  pull_all_registers(1);
  // The last remaining entry is kept, so the list does not run empty here.
  if (it_levels->count > 1) {
    it_level *top = static_cast<it_level *>(it_levels->at(0));
    // A negative level is not an interrupt service and stays. One that is removed is also deleted,
    // so nothing may hold on to it after RTI.
    if (top && top->level >= 0) {
      it_levels->remove_at(0);
      delete top;
    }
  }
  return resGO;
}

// WAI: stacks now, so that the interrupt that ends the wait does not, and
// idles until it comes.
int cl_m6800::exec_op_3E(t_mem)
{
  push_all_registers(1);
  // Tells accept_interrupt that the frame is in place; the stacked PC is that of the instruction
  // after WAI.
  registers_stacked = true;
  state = stIDLE;
  return resGO;
}

// SWI: a request of the SWI source; its acceptance stacks and vectors.
int cl_m6800::exec_op_3F(t_mem)
{
  if (swi_source)
    swi_source->request();
  return resGO;
}

int cl_m6800::exec_op_6E(t_mem)   // JMP n,X
{
  // The computed address itself is the target; no memory is read there.
  PC = index_plus_offset();
  return resGO;
}

int cl_m6800::exec_op_7E(t_mem)   // JMP ext
{
  PC = fetch16();
  return resGO;
}

int cl_m6800::exec_op_8D(t_mem)   // BSR
{
  // Fetched before PC is used, so both target and return address count from the next instruction:
  // at 0x2000 with displacement 0x10, 0x2002 is pushed and PC becomes 0x2012.
  const int8_t displacement = int8_t(fetch());
  return call_subroutine((PC + t_addr(int32_t(displacement))) & 0xFFFF);
}

// The argument is evaluated before the call, so PC has passed the operand by the time it is
// pushed.
int cl_m6800::exec_op_AD(t_mem) { return call_subroutine(index_plus_offset()); }   // JSR n,X

int cl_m6800::exec_op_BD(t_mem) { return call_subroutine(fetch16()); }   // JSR ext

// ------------------------------------------------------------ cl_m68hcbase

cl_m68hcbase::~cl_m68hcbase() { drop_register_cell_operators(); }

int cl_m68hcbase::init()
{
  cl_m6800::init();
  register_cell_var(&cell_IY, &IY, "IY", "CPU register IY");
  // This cell covers the whole of acc, so D shares its storage with A and B.
  register_cell_var(&cell_D, &acc, "D", "CPU register D");
  cell_IY.short_name = "Y";
  // Shared entries work for both pages because indexed operands use index_cell: the same method
  // serves IX or IY, whichever it points to.
  for (int i = 0; i < 256; i++)
    m68hc_prefixed_dispatch[i] = prefixed_runs_page0(i) ? page0_dispatchers[i] : prefixed_dispatchers[i];
  return 0;
}

#define M68HC_DEFINE_PREFIXED(n)                                                                \
  int cl_m68hcbase::exec_prefixed_op_##n(t_mem) { return resINV_INST; }
// The default for a prefixed byte is an invalid instruction. Bytes accepted by prefixed_runs_page0
// do not come here through the table, as init gave them page-0 entries.
UC_HEX256(M68HC_DEFINE_PREFIXED)
#undef M68HC_DEFINE_PREFIXED
