// Transfers, exchanges, the stack push and pull operations and the moves
// MOVB and MOVW, with the handlers of 0xB7 and of 0x18 0x00-0x0F.
//
// Registers are written through their cells, so operators, read-only flags
// and masks apply; memory goes through the code space, wrapping at 0xFFFF.
#include "cpu/hc12.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_wrap.h"

// ------------------------------------------------------- transfer, exchange

// Postbyte: bit 7 EXG, bits 6-4 the first register, bit 3 must be clear,
// bits 2-0 the second register (code 3: TMP3 as the first, TMP2 as the
// second). Mixed widths: TFR sign-extends an 8-bit source into a 16-bit
// register (SEX); EXG zero-extends the 8-bit value into the 16-bit register
// and fills the 16-bit one's high byte with 0x00 from A, 0xFF from B or CC.
// The first register is written before the second.
int cl_m68hc12::transfer_exchange()
{
  const bool x_was_clear = !(CC & m6800_cc::X);
  const t_mem pb = fetch() & 0xFF;
  if (pb & 0x08)
    return resINV_INST;
  const int code2 = pb & 7;
  cl_memory_cell *r1 = transfer_registers[(pb >> 4) & 7];
  cl_memory_cell *r2 = code2 == 3 ? &cell_TMP2 : transfer_registers[code2];
  const t_mem old1 = r1->get(), old2 = r2->get();
  const int w1 = r1->get_width(), w2 = r2->get_width();
  if (!(pb & 0x80)) {
    r2->write(w1 == 8 && w2 == 16 ? t_mem(sign_extend8(old1)) : old1);
  } else if (w1 == w2) {
    r1->write(old2);
    r2->write(old1);
  } else if (w1 == 8) {
    r1->write(old2);
    r2->write(old1 & 0xFF);
  } else {
    r1->write((old2 & 0xFF) | (code2 == 0 ? 0x0000 : 0xFF00));
    r2->write(old1);
  }
  // Together with the CC cell's own rule, no transfer sets X.
  if (x_was_clear)
    write_cc(CC & ~t_mem(m6800_cc::X));
  return resGO;
}

// ---------------------------------------------------------------- the stack

// SP moves through its cell; the byte goes to SP as stored after that write.
int cl_m68hc12::push8(t_mem value)
{
  cell_SP.write((SP - 1u) & 0xFFFF);
  write_byte(SP, value & 0xFF);
  writes++;
  return resGO;
}

int cl_m68hc12::pull8(cl_memory_cell *cell)
{
  const t_mem value = read_byte(SP);
  cell_SP.write((SP + 1u) & 0xFFFF);
  cell->write(value);
  reads++;
  return resGO;
}

// High byte at the lower address.
int cl_m68hc12::push16(t_mem value)
{
  cell_SP.write((SP - 1u) & 0xFFFF);
  write_byte(SP, value & 0xFF);
  cell_SP.write((SP - 1u) & 0xFFFF);
  write_byte(SP, (value >> 8) & 0xFF);
  writes += 2;
  return resGO;
}

int cl_m68hc12::pull16(cl_memory_cell *cell)
{
  const t_mem value = read_word(rom(), SP);
  cell_SP.write((SP + 2u) & 0xFFFF);
  cell->write(value);
  reads += 2;
  return resGO;
}

// -------------------------------------------------------------------- moves

// A move first fetches all its operand bytes, so PC is the next instruction's
// address; then it takes its indexed addresses by reading each postbyte again
// where it stands. Only postbytes without extension bytes (5-bit offset, auto
// increment/decrement, accumulator offset) are moved with; any other leaves
// the move doing nothing beyond consuming its bytes. A PC-relative address
// is adjusted by the distance the operation fixes for that operand.

namespace {

// An indexed operand of a move: where its postbyte stands, the postbyte as
// fetched, and the adjustment of a PC-relative address.
struct move_operand
{
  t_addr postbyte_at;
  t_mem postbyte;
  int pc_adjustment;
};

move_operand fetch_postbyte(cl_m68hc12 *uc, int pc_adjustment)
{
  const t_addr at = uc->PC;
  return { at, uc->fetch() & 0xFF, pc_adjustment };
}

bool move_accepts(cl_m68hc12 *uc, const move_operand &op)
{
  const int cls = uc->indexed_mode_class(op.postbyte);
  return cls == 1 || cls == 3 || cls == 4;
}

// Auto increment/decrement is written back through the register's cell.
t_addr move_address(cl_m68hc12 *uc, const move_operand &op)
{
  t_addr position = op.postbyte_at;
  t_addr ea = uc->indexed_address(&position, nullptr, uint16_t(uc->PC), 1);
  if (uc->indexed_is_pc_relative(op.postbyte))
    ea = (ea + t_addr(op.pc_adjustment)) & 0xFFFF;
  return ea;
}

t_addr fetch_word(cl_m68hc12 *uc) { return hc12_fetch16(uc); }

// One byte from S to T; a read and a write counted.
void move_byte(cl_m68hc12 *uc, t_addr s, t_addr t)
{
  uc->write_byte(t, uc->read_byte(s));
  uc->reads++;
  uc->writes++;
}

// Both bytes read, then both written.
void move_word_read_first(cl_m68hc12 *uc, t_addr s, t_addr t)
{
  const t_mem high = uc->read_byte(s), low = uc->read_byte(s + 1);
  uc->write_byte(t, high);
  uc->write_byte(t + 1, low);
  uc->reads += 2;
  uc->writes += 2;
}

// Read, write, read, write.
void move_word_interleaved(cl_m68hc12 *uc, t_addr s, t_addr t)
{
  move_byte(uc, s, t);
  move_byte(uc, s + 1, t + 1);
}

void put_word(cl_m68hc12 *uc, t_addr t, t_addr word)
{
  uc->rom_space->write_pair(t & 0xFFFF, (t + 1) & 0xFFFF, word);
  uc->writes += 2;
}

void put_byte(cl_m68hc12 *uc, t_addr t, t_mem byte)
{
  uc->write_byte(t, byte);
  uc->writes++;
}

// The forms that move from memory to memory, each with the byte or word
// mover of its width and access order.
typedef void (*mover)(cl_m68hc12 *uc, t_addr s, t_addr t);

int move_extended_to_indexed(cl_m68hc12 *uc, mover move)
{
  const move_operand to = fetch_postbyte(uc, 2);
  const t_addr s = fetch_word(uc);
  if (move_accepts(uc, to))
    move(uc, s, move_address(uc, to));
  return resGO;
}

// The source address is taken before the destination, so two auto
// modifications of one register apply in that order.
int move_indexed_to_indexed(cl_m68hc12 *uc, mover move)
{
  const move_operand from = fetch_postbyte(uc, -1);
  const move_operand to = fetch_postbyte(uc, 1);
  if (move_accepts(uc, from) && move_accepts(uc, to)) {
    const t_addr s = move_address(uc, from);
    move(uc, s, move_address(uc, to));
  }
  return resGO;
}

int move_extended_to_extended(cl_m68hc12 *uc, mover move)
{
  const t_addr s = fetch_word(uc);
  move(uc, s, fetch_word(uc));
  return resGO;
}

int move_indexed_to_extended(cl_m68hc12 *uc, mover move)
{
  const move_operand from = fetch_postbyte(uc, -2);
  const t_addr t = fetch_word(uc);
  if (move_accepts(uc, from))
    move(uc, move_address(uc, from), t);
  return resGO;
}

}  // namespace

int cl_m68hc12::movw_imid()
{
  const move_operand to = fetch_postbyte(this, 2);
  const t_addr word = fetch_word(this);
  if (move_accepts(this, to))
    put_word(this, move_address(this, to), word);
  return resGO;
}

int cl_m68hc12::movb_imid()
{
  const move_operand to = fetch_postbyte(this, 1);
  const t_mem byte = fetch() & 0xFF;
  if (move_accepts(this, to))
    put_byte(this, move_address(this, to), byte);
  return resGO;
}

int cl_m68hc12::movw_imex()
{
  const t_addr word = fetch_word(this);
  put_word(this, fetch_word(this), word);
  return resGO;
}

int cl_m68hc12::movb_imex()
{
  const t_mem byte = fetch() & 0xFF;
  put_byte(this, fetch_word(this), byte);
  return resGO;
}

int cl_m68hc12::movw_exid() { return move_extended_to_indexed(this, move_word_read_first); }
int cl_m68hc12::movb_exid() { return move_extended_to_indexed(this, move_byte); }
int cl_m68hc12::movw_idid() { return move_indexed_to_indexed(this, move_word_interleaved); }
int cl_m68hc12::movb_idid() { return move_indexed_to_indexed(this, move_byte); }
int cl_m68hc12::movw_exex() { return move_extended_to_extended(this, move_word_interleaved); }
int cl_m68hc12::movb_exex() { return move_extended_to_extended(this, move_byte); }
int cl_m68hc12::movw_idex() { return move_indexed_to_extended(this, move_word_read_first); }
int cl_m68hc12::movb_idex() { return move_indexed_to_extended(this, move_byte); }

// ------------------------------------------------------------------ handlers

// clang-format off
int hc12_op_B7(cl_m68hc12 *uc, t_mem) { return uc->transfer_exchange(); }  // %T
int hc12_op18_00(cl_m68hc12 *uc, t_mem) { return uc->movw_imid(); }  // MOVW 'IMID'
int hc12_op18_01(cl_m68hc12 *uc, t_mem) { return uc->movw_exid(); }  // MOVW 'EXID'
int hc12_op18_02(cl_m68hc12 *uc, t_mem) { return uc->movw_idid(); }  // MOVW 'IDID'
int hc12_op18_03(cl_m68hc12 *uc, t_mem) { return uc->movw_imex(); }  // MOVW 'IMEX'
int hc12_op18_04(cl_m68hc12 *uc, t_mem) { return uc->movw_exex(); }  // MOVW 'EXEX'
int hc12_op18_05(cl_m68hc12 *uc, t_mem) { return uc->movw_idex(); }  // MOVW 'IDEX'
int hc12_op18_08(cl_m68hc12 *uc, t_mem) { return uc->movb_imid(); }  // MOVB 'imid'
int hc12_op18_09(cl_m68hc12 *uc, t_mem) { return uc->movb_exid(); }  // MOVB 'exid'
int hc12_op18_0A(cl_m68hc12 *uc, t_mem) { return uc->movb_idid(); }  // MOVB 'idid'
int hc12_op18_0B(cl_m68hc12 *uc, t_mem) { return uc->movb_imex(); }  // MOVB 'imex'
int hc12_op18_0C(cl_m68hc12 *uc, t_mem) { return uc->movb_exex(); }  // MOVB 'exex'
int hc12_op18_0D(cl_m68hc12 *uc, t_mem) { return uc->movb_idex(); }  // MOVB 'idex'
int hc12_op18_0E(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_16(code); }  // TAB
int hc12_op18_0F(cl_m68hc12 *uc, t_mem code) { return uc->exec_op_17(code); }  // TBA
// clang-format on
