// Memory configuration: chips, address spaces, decoders, bankers, banks,
// banders, cell information, chip removal.
#include <new>

#include "console/cmdline.h"
#include "console/cmds_uc.h"
#include "framework/console_base.h"
#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/uc.h"

// Builds and inspects the memory layout of a microcontroller: chips, address spaces, and the
// decoders, bankers and banders that connect the two. Each create command matches its form, checks
// the values, prints the first refusal and stops, and constructs an object only when the checks
// have passed. Chips and spaces go to the lists of the uc, while decoders, bankers and banders go
// to the decoder list of their space and are then activated. The order of commands matters: a
// decoder needs an existing space and chip, and a bank needs a banker that already decodes its
// address.
CMD_TEXTS(cl_memory_create_chip_cmd, "memory create chip id size cellsize",
          "Create a new memory chip", "")
CMD_TEXTS(cl_memory_create_addressspace_cmd, "memory create addressspace id startaddr size",
          "Create a new address space", "")
CMD_TEXTS(cl_memory_create_addressdecoder_cmd,
          "memory create addressdecoder addressspace begin end chip begin",
          "Create a new address decoder", "")
CMD_TEXTS(cl_memory_create_banker_cmd,
          "memory create banker switcher_addressspace switcher_address switcher_mask "
          "banked_addressspace start end",
          "Create a new bank switcher", "")
CMD_TEXTS(cl_memory_create_bank_cmd, "memory create bank addressspace begin bank_nr chip begin",
          "Add a new bank to bank switcher", "")
CMD_TEXTS(cl_memory_create_bander_cmd,
          "memory create bander addressspace begin end chip begin bits_per_chip [distance]",
          "Create a new bit bander", "")
CMD_TEXTS(cl_memory_cell_cmd, "memory cell", "Information about a memory cell", "")
CMD_TEXTS(cl_memory_remove_chip_cmd, "memory remove chip id", "Delete a memory chip", "")

namespace {

uint32_t num(cl_cmdline *c, int i) { return uint32_t(c->param(i)->converted.number); }
cl_memory *memory(cl_cmdline *c, int i) { return c->param(i)->converted.memory.memory; }
// Lets the refusals below print a name even when the parameter gave no memory at all.
const char *name_of(cl_memory *m) { return m ? m->get_name_or("unknown") : "unknown"; }

// True when m is an address space; otherwise says so.
bool space_or_say(cl_memory *m, cl_console_base *con)
{
  if (m && m->is_address_space())
    return true;
  con->printf("%s is not an address space\n", name_of(m));
  return false;
}

// True when m is a memory chip; otherwise prints `refusal` with its name.
bool chip_or_say(cl_memory *m, cl_console_base *con, const char *refusal)
{
  if (m && m->is_chip())
    return true;
  con->printf(refusal, name_of(m));
  return false;
}
// A parameter without text becomes the empty string, which shape_ok then refuses as a wrong id, so
// callers need no null check of their own.
const char *text(cl_cmdline *c, int i)
{
  const char *t = c->param(i)->converted.string.text;
  return t ? t : "";
}

// The id, size and width of a new chip or address space, checked in that
// order; false once the first refusal is printed.
bool shape_ok(cl_console_base *con, const char *id, uint32_t size, uint32_t width)
{
  // The else chain keeps just the first problem: size 0 with width 40 prints "Wrong size" and
  // nothing about the width. Accepted sizes run from 1 to 0x40000000 and widths from 1 to 32, both
  // ends included.
  const char *refusal = nullptr;
  if (!*id)
    refusal = "Wrong id\n";
  else if (size < 1 || size > 0x40000000u)
    refusal = "Wrong size\n";
  else if (width < 1 || width > 32)
    refusal = "Wrong width\n";
  if (refusal)
    con->printf("%s", refusal);
  return !refusal;
}

// A line of no form the command knows: its short help and the id refusal.
int refuse_form(cl_cmd *cmd, cl_console_base *con)
{
  cmd->syntax_error(con);
  con->printf("Wrong id\n");
  return 0;
}

// Both ends count as inside. The memory is dereferenced without a test, so callers first pass it
// through space_or_say or chip_or_say, which reject null.
bool inside(cl_memory *m, uint32_t a)
{
  return a >= uint32_t(m->lowest_valid_address()) && a <= uint32_t(m->highest_valid_address());
}

}  // namespace

// The width is 8 unless a third parameter gives it. Here the number after the size is the width,
// unlike in the address space command, where a second number turns the first into a start address.
int cl_memory_create_chip_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  uint32_t width = 8;
  if (cmdline->syntax_match(uc, "snn"))
    width = num(cmdline, 2);
  else if (!cmdline->syntax_match(uc, "sn"))
    return refuse_form(this, con);
  const char *id = text(cmdline, 0);
  const uint32_t size = num(cmdline, 1);
  if (!shape_ok(con, id, size, width))
    return 0;
  cl_memory_chip *chip = nullptr;
  // An exception and a null result are brought together, so that both print the same message and
  // nothing is added to the list.
  try {
    chip = new_memory_chip(id, t_addr(size), int(width), -1);
  } catch (const std::bad_alloc &) {
    chip = nullptr;
  }
  if (!chip) {
    con->printf("Not enough memory for chip %s\n", id);
    return 0;
  }
  // From here on the chip is reached through the memchips list, where the cell command searches
  // for it; this function does not delete it.
  uc->memchips->add_memory(chip);
  chip->set_uc(uc);
  return 0;
}

// The number of values changes their meaning: one is the size, two are start and size, three are
// start, size and width. So "ext 0x200" starts at 0, while "ext 0x100 0x200" starts at 0x100 with
// a size of 0x200.
int cl_memory_create_addressspace_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline,
                                                  cl_console_base *con)
{
  uint32_t start = 0, size = 0, width = 8;
  if (cmdline->syntax_match(uc, "sn"))
    size = num(cmdline, 1);
  else if (cmdline->syntax_match(uc, "snn")) {
    start = num(cmdline, 1);
    size = num(cmdline, 2);
  } else if (cmdline->syntax_match(uc, "snnn")) {
    start = num(cmdline, 1);
    size = num(cmdline, 2);
    width = num(cmdline, 3);
  } else
    return refuse_form(this, con);
  const char *id = text(cmdline, 0);
  if (!shape_ok(con, id, size, width))
    return 0;
  cl_address_space *space = nullptr;
  // Both the constructor and init may run out of memory. If the allocation itself throws, space is
  // still null and the delete does nothing; if init throws, the half-built space is freed. Either
  // way it has not been listed yet.
  try {
    space = new cl_address_space(id, t_addr(start), t_addr(size), int(width));
    space->init();
  } catch (const std::bad_alloc &) {
    delete space;
    con->printf("Not enough memory for address space %s\n", id);
    return 0;
  }
  uc->address_spaces->add_memory(space);
  space->set_uc(uc);
  return 0;
}

// Maps the area begin to end of a space onto a chip from chip_begin onwards. The position of the
// chip among the parameters tells the forms apart: numbers before it describe the space, and a
// number after it is the place in the chip. Begin and chip_begin default to 0.
int cl_memory_create_addressdecoder_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline,
                                                    cl_console_base *con)
{
  cl_memory *space = nullptr, *chip = nullptr;
  uint32_t begin = 0, end = 0, chip_begin = 0;
  // A flag is needed because 0 is itself a legal end address and cannot stand for a missing one.
  bool end_given = false;
  if (cmdline->syntax_match(uc, "mm")) {
    chip = memory(cmdline, 1);
  } else if (cmdline->syntax_match(uc, "mmn")) {
    chip = memory(cmdline, 1);
    chip_begin = num(cmdline, 2);
  } else if (cmdline->syntax_match(uc, "mnm")) {
    begin = num(cmdline, 1);
    chip = memory(cmdline, 2);
  } else if (cmdline->syntax_match(uc, "mnmn")) {
    begin = num(cmdline, 1);
    chip = memory(cmdline, 2);
    chip_begin = num(cmdline, 3);
  } else if (cmdline->syntax_match(uc, "mnnm")) {
    begin = num(cmdline, 1);
    end = num(cmdline, 2);
    end_given = true;
    chip = memory(cmdline, 3);
  } else if (cmdline->syntax_match(uc, "mnnmn")) {
    begin = num(cmdline, 1);
    end = num(cmdline, 2);
    end_given = true;
    chip = memory(cmdline, 3);
    chip_begin = num(cmdline, 4);
  } else {
    syntax_error(con);
    return 0;
  }
  space = memory(cmdline, 0);
  if (!space_or_say(space, con))
    return 0;
  if (!chip_or_say(chip, con, "%s is not a memory chip\n"))
    return 0;
  // The default end can be taken only now, once the parameter is known to be an address space. It
  // covers the space to its top, so a 0x1000 cell chip on a 0x10000 cell space is refused below
  // unless an end is given.
  if (!end_given)
    end = uint32_t(space->highest_valid_address());
  if (end < begin) {
    con->printf("Wrong address area specification\n");
    return 0;
  }
  const uint32_t chip_size = uint32_t(chip->get_size());
  // Must come before the size comparison further down: with chip_begin below chip_size, the
  // subtraction there cannot wrap and leaves at least 1.
  if (chip_begin >= chip_size) {
    con->printf("Wrong chip area specification\n");
    return 0;
  }
  if (begin < uint32_t(space->lowest_valid_address()) ||
      end > uint32_t(space->highest_valid_address())) {
    con->printf("Specified area is out of address space\n");
    return 0;
  }
  // Counts cells with both ends included: 0x100 to 0x1ff is 256 cells, too many for a 0x1000 cell
  // chip used from 0xf80, where 128 remain. The sum is done in 64 bits because 0 to 0xffffffff is
  // 0x100000000 cells, which would become 0 in 32 bits.
  if (uint64_t(end) - begin + 1 > uint64_t(chip_size - chip_begin)) {
    con->printf("Specified area is out of chip size\n");
    return 0;
  }
  // The cast relies on space_or_say having confirmed the kind of memory. The same holds for the
  // casts in the banker, bank and bander commands.
  cl_address_space *as = static_cast<cl_address_space *>(space);
  cl_address_decoder *d = new cl_address_decoder(as, chip, t_addr(begin), t_addr(end),
                                                 t_addr(chip_begin));
  d->init();
  as->get_decoders()->add(d);
  d->activate(con);
  return 0;
}

// Two spaces take part: the first holds the switching cell, given by address and mask, and the
// second holds the banked area. They may be the same space, as nothing here compares them. The
// banker starts without banks, which are added by the bank command.
int cl_memory_create_banker_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline->syntax_match(uc, "mnnmnn")) {
    syntax_error(con);
    return 0;
  }
  cl_memory *sw = memory(cmdline, 0), *banked = memory(cmdline, 3);
  const uint32_t sw_addr = num(cmdline, 1), sw_mask = num(cmdline, 2);
  const uint32_t start = num(cmdline, 4), end = num(cmdline, 5);
  if (!space_or_say(sw, con))
    return 0;
  if (!space_or_say(banked, con))
    return 0;
  if (!sw->valid_address(t_addr(sw_addr))) {
    con->printf("Specified banker address is out of address space\n");
    return 0;
  }
  if (!banked->valid_address(t_addr(start))) {
    con->printf("Specified banked start address is out of address space\n");
    return 0;
  }
  if (!banked->valid_address(t_addr(end))) {
    con->printf("Specified banked end address is out of address space\n");
    return 0;
  }
  cl_address_space *bs = static_cast<cl_address_space *>(banked);
  cl_banker *b = new cl_banker(static_cast<cl_address_space *>(sw), t_addr(sw_addr), t_mem(sw_mask),
                               bs, t_addr(start), t_addr(end));
  b->init();
  // The banker joins the decoder list of the banked space, not of the switching one. The area is
  // then undecoded, with the banker itself passed along, before the banker is activated.
  bs->get_decoders()->add(b);
  bs->undecode_area(b, t_addr(start), t_addr(end), con);
  b->activate(con);
  return 0;
}

// Adds one bank to a banker that exists already. The begin address serves only to find that banker
// through the decoder list; add_bank receives the bank number, the chip and the place in the chip.
int cl_memory_create_bank_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  uint32_t chip_begin = 0;
  if (cmdline->syntax_match(uc, "mnnmn"))
    chip_begin = num(cmdline, 4);
  else if (!cmdline->syntax_match(uc, "mnnm")) {
    syntax_error(con);
    return 0;
  }
  cl_memory *space = memory(cmdline, 0), *chip = memory(cmdline, 3);
  const uint32_t begin = num(cmdline, 1), bank = num(cmdline, 2);
  if (!space_or_say(space, con))
    return 0;
  if (!chip_or_say(chip, con, "%s is not a memory chip\n"))
    return 0;
  if (chip_begin >= uint32_t(chip->get_size())) {
    con->printf("Wrong chip area specification\n");
    return 0;
  }
  if (!inside(space, begin)) {
    con->printf("Specified area is out of address space\n");
    return 0;
  }
  // The lookup gives whatever decoder covers the address, so two refusals are needed: one for no
  // decoder, one for a decoder of another kind. The cast to cl_banker below depends on the second.
  cl_address_decoder *d = static_cast<cl_address_space *>(space)->get_decoder_of(t_addr(begin));
  if (!d) {
    con->printf("Specified address is not decoded, create a banker first\n");
    return 0;
  }
  if (!d->is_banker()) {
    con->printf("Specified area is not decoded by banker\n");
    return 0;
  }
  static_cast<cl_banker *>(d)->add_bank(int(bank), chip, t_addr(chip_begin));
  return 0;
}

// Distance is the only optional value and defaults to 1; it comes last, so the other positions are
// the same in both forms.
int cl_memory_create_bander_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  uint32_t distance = 1;
  if (cmdline->syntax_match(uc, "mnnmnnn"))
    distance = num(cmdline, 6);
  else if (!cmdline->syntax_match(uc, "mnnmnn")) {
    syntax_error(con);
    return 0;
  }
  cl_memory *space = memory(cmdline, 0), *chip = memory(cmdline, 3);
  const uint32_t begin = num(cmdline, 1), end = num(cmdline, 2), chip_begin = num(cmdline, 4);
  const uint32_t bpc = num(cmdline, 5);
  if (!space_or_say(space, con))
    return 0;
  if (!chip_or_say(chip, con, "%s is not a chip\n"))
    return 0;
  // Begin and end are tested one by one so that the message can say which of them lies outside.
  if (!inside(space, begin)) {
    con->printf("Specified begin address is out of address space\n");
    return 0;
  }
  if (!inside(space, end)) {
    con->printf("Specified end address is out of address space\n");
    return 0;
  }
  if (!inside(chip, chip_begin)) {
    con->printf("Specified chip address is out of size\n");
    return 0;
  }
  cl_address_space *as = static_cast<cl_address_space *>(space);
  cl_bander *b = new cl_bander(as, chip, t_addr(begin), t_addr(end), t_addr(chip_begin), int(bpc),
                               int(distance));
  b->init();
  as->get_decoders()->add(b);
  b->activate(con);
  return 0;
}

// Accepts a cell or a memory with an address. Other forms, and a memory that is no address space,
// end without output.
int cl_memory_cell_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_address_space *space = nullptr;
  cl_memory_cell *cell = nullptr;
  t_addr addr = 0;
  if (cmdline->syntax_match(uc, "c")) {
    // The parameter gives only the cell, so its space and address are looked up from it. No space
    // may be found, in which case the heading shows "-[" in place of a name and address.
    cell = cmdline->param(0)->converted.cell;
    space = uc->locate_cell(cell, &addr);
  } else if (cmdline->syntax_match(uc, "ma")) {
    cl_memory *m = memory(cmdline, 0);
    if (!m || !m->is_address_space())
      return 0;
    space = static_cast<cl_address_space *>(m);
    addr = t_addr(num(cmdline, 1));
    cell = space->get_cell(addr);
  } else
    return 0;
  if (!cell)
    return 0;
  if (space) {
    con->printf("%s[", space->get_name_or(""));
    con->printf(space->get_addr_format(), unsigned(addr));
  } else
    con->printf("-[");
  con->printf("] %s\n", uc->cell_symbol(cell).c_str());
  con->printf("cell width=%d mask=%x flags=%x\n", cell->get_width(), unsigned(cell->get_mask()),
              unsigned(cell->get_flag_byte()));
  // Finds the chip behind the cell by asking each chip whether the cell's data pointer is one of
  // its slots. The first match fills in chip_addr and ends the search; when no chip matches, the
  // line is left out.
  for (int i = 0; uc->memchips && i < uc->memchips->count; i++) {
    cl_memory *m = static_cast<cl_memory *>(uc->memchips->at(i));
    t_addr chip_addr = 0;
    if (m && m->is_chip() &&
        static_cast<cl_memory_chip *>(m)->is_slot(cell->get_data(), &chip_addr)) {
      con->printf("  decoded to %s[0x%x]\n", m->get_name_or(""), unsigned(chip_addr));
      break;
    }
  }
  con->printf("Operators:\n");
  cell->print_operators(" ", con);
  return 0;
}

int cl_memory_remove_chip_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline->syntax_match(uc, "m")) {
    syntax_error(con);
    con->printf("Wrong id\n");
    return 0;
  }
  cl_memory *m = memory(cmdline, 0);
  // A memory that exists but is an address space is refused too, which keeps the cast below valid.
  // The removal is left to the uc, and the chip is not touched here afterwards.
  if (!m || !m->is_chip()) {
    con->printf("Not chip\n");
    return 0;
  }
  uc->remove_chip(static_cast<cl_memory_chip *>(m));
  return 0;
}
