/*
 * Sets up an HC12 core and supplies its reset, register stacking, opcode trap and text output. The
 * constructor lends both handler tables to the wrapper, whose init fills them; the later init
 * points register codes at the cells that transfer and loop instructions use. Push and pull are
 * mirror images working through SP, and the trap builds on the push before it redirects PC.
 * Disassembly makes a new disassembler from the current registers for each request, and the
 * register display ends with the line at PC.
 */
#include "cpu/hc12.h"

#include <cctype>
#include <cstring>

#include "framework/console_base.h"
#include "cpu/hc12_disasm.h"
#include "cpu/hc12_length.h"
#include "cpu/hc12_operands.h"
#include "cpu/hc12_wrap.h"

cl_m68hc12::cl_m68hc12(cl_sim *asim) : cl_m68hcbase(asim)
{
  hc12_set_default_rows();
  wrap = new cl_12wrap(page0_handlers, page18_handlers);
  wrap->init();
}

cl_m68hc12::~cl_m68hc12()
{
  // Must run in this body: the TMP2 and TMP3 cells are members and are destroyed once it ends.
  drop_register_cell_operators();
  delete wrap;
}

int cl_m68hc12::init()
{
  cl_m68hcbase::init();
  register_cell_var(&cell_TMP2, &TMP2, "TMP2", "CPU register TMP2");
  register_cell_var(&cell_TMP3, &TMP3, "TMP3", "CPU register TMP3");
  cl_memory_cell *const transfer[8] = { &cell_A, &cell_B, &cell_CC, &cell_TMP3,
                                        &cell_D, &cell_IX, &cell_IY, &cell_SP };
  // Codes 2 and 3 name no loop register, so their entries stay null and need a test before use.
  cl_memory_cell *const loop[8] = { &cell_A, &cell_B, nullptr, nullptr, &cell_D, &cell_IX, &cell_IY, &cell_SP };
  for (int i = 0; i < 8; i++) {
    transfer_registers[i] = transfer[i];
    loop_registers[i] = loop[i];
  }
  for (uc_handler &entry : m6800_dispatch)
    entry = invalid_op_stub;
  return 0;
}

// Only the first 64 KiB of the 4 MiB chip are decoded.
void cl_m68hc12::make_memories() { make_code_space(0x400000); }

void cl_m68hc12::reset()
{
  cl_uc::reset();
  write_cc(0xC0);
  PC = read_word(rom(), vector_reset);
  tick(6);
  CC = m6800_cc::S | m6800_cc::X | m6800_cc::I;
  fuzzy_state = 0;
}

// -------------------------------------------------------- stacking, traps

void cl_m68hc12::push_all_registers(int)
{
  // Low bytes go first because SP moves down, so each word lies high byte first in memory. From SP
  // 0x1000, PC takes 0x0FFE-0x0FFF, IY 0x0FFC, IX 0x0FFA, A 0x0FF9, B 0x0FF8 and CC 0x0FF7, where
  // SP ends.
  const uint8_t frame[9] = { uint8_t(PC), uint8_t(PC >> 8), uint8_t(IY), uint8_t(IY >> 8), uint8_t(IX),
                             uint8_t(IX >> 8), acc.A, acc.B, CC };
  for (uint8_t byte : frame) {
    SP = uint16_t(SP - 1);
    rom_space->write(SP, byte);
  }
}

void cl_m68hc12::pull_all_registers(int)
{
  auto pull = [this] {
    uint8_t byte = uint8_t(rom_space->read(SP));
    SP = uint16_t(SP + 1);
    return byte;
  };
  CC = pull();
  acc.B = pull();
  acc.A = pull();
  // Two statements per word, because the operands of a single | could be evaluated in either order
  // and swap the bytes.
  IX = uint16_t(pull() << 8);
  IX |= pull();
  IY = uint16_t(pull() << 8);
  IY |= pull();
  t_addr pc = t_addr(pull()) << 8;
  PC = pc | pull();
}

int cl_m68hc12::unimplemented_opcode_trap()
{
  push_all_registers(0);
  write_cc(CC | m6800_cc::I);
  PC = read_word(rom(), vector_trap);
  return resGO;
}

int cl_m68hc12::branch_if(t_addr target, int condition) { return hc12_branch_if(this, target, condition); }

// ------------------------------------------------------------- disassembly

namespace {

hc12_disassembler disassembler_of(cl_m68hc12 *uc)
{
  cl_address_space *rom = uc->rom();
  auto read = [rom](uint16_t address) { return uint8_t(rom->read(address)); };
  auto get = [rom](uint16_t address) { return uint8_t(rom->get(address)); };
  hc12_dis_registers registers;
  registers.ix = uc->IX;
  registers.iy = uc->IY;
  registers.sp = uc->SP;
  registers.a = uc->acc.A;
  registers.b = uc->acc.B;
  return hc12_disassembler(read, get, registers);
}

}  // namespace

const dis_row *cl_m68hc12::dis_table() { return hc12_dis_rows; }

const dis_row *cl_m68hc12::dis_row_at(t_mem addr)
{
  const dis_row *row = disassembler_of(this).row_at(addr);
  // An address without a row gets the last row of the first page, so callers need no null test.
  return row ? row : &hc12_dis_rows[hc12_rows_per_page - 1];
}

int cl_m68hc12::instruction_length(t_addr addr)
{
  cl_address_space *r = rom();
  return hc12_instruction_length([r](uint16_t a) { return uint8_t(r->read(a)); },
                                 [r](uint16_t a) { return uint8_t(r->get(a)); }, addr);
}

char *cl_m68hc12::disassemble(t_addr addr, const char **comment)
{
  // Cleared even when no comment is wanted, so a pointer from an earlier call is stale either way.
  dis_comment.clear();
  std::string text = disassembler_of(this).disassemble(addr, comment ? &dis_comment : nullptr);
  if (comment)
    *comment = dis_comment.c_str();
  return strdup(text.c_str());
}

// --------------------------------------------------------- register display

namespace {

char printable(uint8_t c) { return isprint(c) ? char(c) : '.'; }

// One line of the 8 bytes from an address on, by the memory's own dump.
void dump_eight(cl_console_base *con, cl_address_space *rom, t_addr start)
{
  cl_dump_ads range;
  range.set_start_eight(start);
  rom->dump(df_hex, &range, -1, -1, 8, con);
}

}  // namespace

void cl_m68hc12::print_registers(cl_console_base *con)
{
  if (!con)
    return;
  con->set_color("answer");
  // Hex, unsigned, signed and character: 0xF0 shows as $f0, 240 and -16.
  con->printf("A= $%02x %3d %+4d %c  ", acc.A, acc.A, int(int8_t(acc.A)), printable(acc.A));
  con->printf("B= $%02x %3d %+4d %c  ", acc.B, acc.B, int(int8_t(acc.B)), printable(acc.B));
  con->printf("   D= $%04x %5d %+5d ", D(), D(), int(int16_t(D())));
  con->printf("\n");
  con->printf("CC= ");
  for (int bit = 7; bit >= 0; bit--)
    con->printf("%c", (CC >> bit) & 1 ? '1' : '0');
  con->printf("                          TMP2= $%04x %5d %+5d", TMP2, TMP2, int(int16_t(TMP2)));
  con->printf("\n");
  con->printf("    SXHINZVC");
  con->printf("                          TMP3= $%04x %5d %+5d", TMP3, TMP3, int(int16_t(TMP3)));
  con->printf("\n");
  const struct
  {
    const char *label;
    t_addr start;
  } dumps[3] = { { "IX= ", IX }, { "IY= ", IY }, { "SP= ", SP } };
  for (const auto &d : dumps) {
    con->printf("%s", d.label);
    dump_eight(con, rom(), d.start);
    con->set_color("answer");
  }
  print_disassembly_line(PC, con);
}
