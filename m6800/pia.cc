/*
 * Models the two-port parallel interface on four consecutive bus addresses. A bus access arrives
 * in read or write, where decode_register turns the address into a register: the control registers
 * live in the bus cells themselves, the data and direction registers in configuration cells.
 * Control register bits choose the register seen at the data address, the active edges, the strobe
 * mode and the interrupt enables, and bits 7 and 6 hold the flags that the four interrupt sources
 * watch. check_control_lines finds edges by comparing each line with its last seen level. init
 * must run first, since it binds the cells used by the other methods.
 */
#include "m6800/pia.h"

#include "console/cmdline.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

// One configuration cell: the suffix is appended to "pia0_" or the like to form the variable name,
// the help text serves both that variable and cfg_help.
struct cfg_entry
{
  const char *suffix;
  const char *help;
};

// The position in this table is the cell index used in cfg_write, in the refs list of init and in
// var_order, so an entry can't be moved on its own.
const cfg_entry cfg_table[21] = {
  { "on", "Turn/get on/off state (bool, RW)" },
  { "base", "Base address of the port (int, RW)" },
  { "reqs", "IRQS of CA2, CA1, CB2, CB1 (int, RW)" },
  { "ca1_req", "Req mode of CA1 'i'=IRQ 'f'=FIRQ 'n'=NMI (int, RW)" },
  { "ca2_req", "Req mode of CA2 'i'=IRQ 'f'=FIRQ 'n'=NMI (int, RW)" },
  { "cb1_req", "Req mode of CB1 'i'=IRQ 'f'=FIRQ 'n'=NMI (int, RW)" },
  { "cb2_req", "Req mode of CB2 'i'=IRQ 'f'=FIRQ 'n'=NMI (int, RW)" },
  { "ddra", "DDRA - Data Direction Register A (int, RW)" },
  { "ora", "ORA  - Peripheral Register A (int, RW)" },
  { "ina", "ina  - Outside value of port A pins (int, RW)" },
  { "ira", "ira  - Read value of port A (int RO)" },
  { "ddrb", "DDRB - Data Direction Register B (int, RW)" },
  { "orb", "ORB  - Peripheral Register B (int, RW)" },
  { "inb", "inb  - Outside value of port B pins (int, RW)" },
  { "irb", "irb  - Read value of port B (int RO)" },
  { "oca", "oca  - Output value of port CA (int, RW)" },
  { "ddca", "ddca - Direction of port CA (int, RW)" },
  { "inca", "inca - Outside value of port CA pins (int, RW)" },
  { "ocb", "ocb  - Output value of port CB (int, RW)" },
  { "ddcb", "ddcb - Direction of port CB (int, RW)" },
  { "incb", "incb - Outside value of port CB pins (int, RW)" },
};

// The variables' order: by suffix.
const int var_order[] = { 1, 0, -1, -2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 2, 3, 4, 5, 6 };

void set_bit(cl_memory_cell *c, t_mem bit, bool on)
{
  c->set(on ? (c->get() | bit) : (c->get() & ~bit));
}

}  // namespace

cl_pia::cl_pia(cl_uc *auc, int anumber, t_addr abase) : cl_hw(auc, 8, anumber, "pia"), pia_base(abase) {}

// Binds the four bus addresses from pia_base on: +0 is port A data or direction, +1 control A, +2
// port B data or direction, +3 control B. Both cra and crb are refreshed here because they point
// at cells that change with the base.
void cl_pia::register_bus_cells()
{
  cl_address_space *rom = uc ? uc->rom() : nullptr;
  for (int i = 0; i < 4; i++)
    reg_cells[i] = register_cell(rom, pia_base + t_addr(i));
  cra = reg_cells[1];
  crb = reg_cells[3];
}

// These two variables name bus addresses, not configuration cells, so they depend on pia_base and
// move_to has to call this again.
void cl_pia::add_register_vars()
{
  if (!uc || !uc->vars || !uc->rom())
    return;
  uc->vars->add_var(chars("", "pia%d_cra", number).c_str(), uc->rom(), pia_base + 1, "CRA Control Register port A");
  uc->vars->add_var(chars("", "pia%d_crb", number).c_str(), uc->rom(), pia_base + 3, "CRB Control Register port B");
}

int cl_pia::init()
{
  cl_hw::init();
  register_bus_cells();
  // Indexed by configuration cell. A null entry is a cell without a member pointer, because
  // cfg_write computes it or acts on it by index.
  cl_memory_cell **refs[21] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &ddra, &ora, &ina, nullptr, &ddrb, &orb, &inb, nullptr,
                                &oca, &ddca, &inca, &ocb, &ddcb, &incb };
  for (int i = 0; i < 21; i++)
    if (refs[i])
      *refs[i] = cfg_cell(t_addr(i));
  cfg_set(2, 0);
  for (int i = 3; i <= 6; i++)
    cfg_set(t_addr(i), 'i');
  if (uc && uc->vars)
    for (int index : var_order) {
      if (index == -1) {
        add_register_vars();
        continue;
      }
      if (index < 0)
        continue;
      chars name("", "pia%d_%s", number, cfg_table[index].suffix);
      // The element base names cell 0 already.
      if (!uc->vars->find(name.c_str()))
        uc->vars->add_bit_var(name.c_str(), cfg, t_addr(index), 7, 0, cfg_table[index].help);
    }
  // Describes one interrupt source. The same control register supplies both the enable bits and
  // the request flag, hence the single cell.
  struct source_def
  {
    cl_it_src **src;
    int nr;
    cl_memory_cell *cell;
    t_mem ie_mask, ie_value, src_mask;
    const char *name;
  };
  // A C1 source is enabled by bit 0 alone. A C2 source needs bit 3 set and bit 5 clear, because
  // bit 3 means interrupt enable only while the line is an input: 0x08 enables it, 0x28 does not.
  const source_def defs[4] = {
    { &ca1_source, 1, cra, 0x01, 0x01, 0x80, "CA1" },
    { &ca2_source, 2, cra, 0x28, 0x08, 0x40, "CA2" },
    { &cb1_source, 3, crb, 0x01, 0x01, 0x80, "CB1" },
    { &cb2_source, 4, crb, 0x28, 0x08, 0x40, "CB2" },
  };
  for (const source_def &d : defs) {
    cl_it_src *s = new cl_it_src(uc, d.nr, d.cell, d.ie_mask, d.cell, d.src_mask, 0, false, false,
                                 chars("", "pia%d_%s", number, d.name).c_str());
    s->init();
    s->set_ie_value(d.ie_value);
    s->set_chained(uc ? uc->find_it_src('i') : nullptr);
    if (uc)
      uc->it_sources->add(s);
    *d.src = s;
  }
  initialised = true;
  return 0;
}

// The old values are saved before the cells are detached, then put back in the cells of the new
// base. The sources must let go of their old cells before the pointers are replaced, since ie_cell
// and src_cell are the only record here of what to detach; init then runs on each source with the
// new cell.
void cl_pia::move_to(t_addr new_base)
{
  const t_mem a = cra ? cra->get() : 0, b = crb ? crb->get() : 0;
  for (cl_memory_cell *&c : reg_cells) {
    detach_cell(c);
    c = nullptr;
  }
  for (cl_it_src *s : { ca1_source, ca2_source, cb1_source, cb2_source })
    if (s) {
      s->detach_cell(s->ie_cell);
      s->detach_cell(s->src_cell);
    }
  pia_base = new_base;
  register_bus_cells();
  cra->set(a);
  crb->set(b);
  for (cl_it_src *s : { ca1_source, ca2_source })
    if (s) {
      s->ie_cell = s->src_cell = cra;
      s->init();
    }
  for (cl_it_src *s : { cb1_source, cb2_source })
    if (s) {
      s->ie_cell = s->src_cell = crb;
      s->init();
    }
  add_register_vars();
}

const char *cl_pia::cfg_help(t_addr index) { return index < 21 ? cfg_table[index].help : "Not used"; }

// Called with val for a write, which may be corrected in place, and with a null val for a refresh,
// which recomputes cells that mirror other state.
t_mem cl_pia::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  if (index == 0)
    return cl_hw::cfg_write(cell, index, val);
  // The cells from index 1 on depend on the control registers, so until these are bound the stored
  // value is returned unchanged.
  if (!cra || !crb)
    return cell->get();
  cl_it_src *const sources[4] = { ca1_source, ca2_source, cb1_source, cb2_source };
  switch (index) {
  case 1:
    if (val) {
      // An invalid address leaves the element where it is, and the cell then gets the current base
      // back instead of the rejected number.
      cl_address_space *rom = uc ? uc->rom() : nullptr;
      if (rom && rom->valid_address(*val))
        move_to(*val);
      *val = pia_base;
    } else
      cell->set(pia_base);
    break;
  case 2:
    // Bits 3 to 0 map to the flags of CA2, CA1, CB2 and CB1. With CRA at 0x80 and CRB at 0x40 the
    // cell reads 4 + 2 = 6.
    if (val) {
      set_bit(cra, 0x40, *val & 8);
      set_bit(cra, 0x80, *val & 4);
      set_bit(crb, 0x40, *val & 2);
      set_bit(crb, 0x80, *val & 1);
    } else
      cell->set((cra->get() & 0x40 ? 8 : 0) | (cra->get() & 0x80 ? 4 : 0) | (crb->get() & 0x40 ? 2 : 0) |
                (crb->get() & 0x80 ? 1 : 0));
    break;
  case 3: case 4: case 5: case 6:
    // The value is a source's letter, such as 'i'. If the controller has no source for it,
    // find_it_src decides what the chain becomes.
    if (val && sources[index - 3])
      sources[index - 3]->set_chained(uc ? uc->find_it_src(int(*val)) : nullptr);
    break;
  case 10:
    // The read value of a port is derived from its pins and registers, so a written number is
    // replaced by the computed one.
    if (val)
      *val = read_port_a();
    else
      cell->set(read_port_a());
    break;
  case 14:
    if (val)
      *val = read_port_b();
    else
      cell->set(read_port_b());
    break;
  case 15: case 18:
    // Only bit 1 counts, the position of the C2 line; bit 0 belongs to C1, which is input only.
    if (val)
      *val &= 2;
    break;
  case 16: case 19: {
    // The direction has no storage of its own: it is bit 5 of the control register, shown at the
    // C2 position as 2 for output and 0 for input.
    cl_memory_cell *cr = index == 16 ? cra : crb;
    if (val) {
      *val &= 2;
      set_bit(cr, 0x20, *val & 2);
    } else
      cell->set(cr->get() & 0x20 ? 2 : 0);
    break;
  }
  case 17: case 20:
    if (val)
      *val &= 3;
    break;
  default: break;
  }
  return cell->get();
}

// Bit 2 of the control register selects what the data address shows: the output register when set,
// the direction register when clear. Any cell other than the four bus cells gives null, which read
// and write use to tell them apart.
cl_memory_cell *cl_pia::decode_register(cl_memory_cell *cell)
{
  if (!cell || !cra)
    return nullptr;
  if (cell == reg_cells[0])
    return cra->get() & 4 ? ora : ddra;
  if (cell == reg_cells[1])
    return cra;
  if (cell == reg_cells[2])
    return crb->get() & 4 ? orb : ddrb;
  if (cell == reg_cells[3])
    return crb;
  return nullptr;
}

// An output bit at 0 pulls its pin low, while an output bit at 1 still shows the outside level.
// With DDRA 0x0F, ORA 0x05 and pins 0xF0, the bits pulled low are 0x0A and the result is 0xF0.
t_mem cl_pia::read_port_a() { return (ina->get() & ~(ddra->get() & ~ora->get())) & 0xFF; }

// Output bits come from ORB whatever the pins carry. The same numbers as for port A, 0x0F, 0x05
// and 0xF0, give 0xF5 here.
t_mem cl_pia::read_port_b() { return ((inb->get() & ~ddrb->get()) | (ddrb->get() & orb->get())) & 0xFF; }

int cl_pia::ca1_level() { return int(inca->get() & 1); }
// Bit 5 of the control register makes the line an output, and then its level is the driven one and
// not the outside one.
int cl_pia::ca2_level() { return int(cra->get() & 0x20 ? (oca->get() >> 1) & 1 : (inca->get() >> 1) & 1); }
int cl_pia::cb1_level() { return int(incb->get() & 1); }
int cl_pia::cb2_level() { return int(crb->get() & 0x20 ? (ocb->get() >> 1) & 1 : (incb->get() >> 1) & 1); }

t_mem cl_pia::read(cl_memory_cell *cell)
{
  cl_memory_cell *r = decode_register(cell);
  write_cfg_cell(cell, nullptr);
  // Reading port A data drops both flags of the side, and with bits 5 and 4 at 10 it also pulls
  // CA2 low as a read strobe. A read while the direction register is selected does neither.
  if (on && r && r == ora) {
    cra->set(cra->get() & 0x3F);
    if ((cra->get() & 0x30) == 0x20)
      oca->write(oca->get() & ~t_mem(2));
    return read_port_a();
  }
  // Port B clears its flags in the same way but has no read strobe; CB2 is strobed by a write to
  // ORB.
  if (on && r && r == orb) {
    crb->set(crb->get() & 0x3F);
    return read_port_b();
  }
  if (on && r)
    return r->get();
  return cell ? cell->get() : 0;
}

void cl_pia::write(cl_memory_cell *cell, t_mem *val)
{
  cl_memory_cell *r = decode_register(cell);
  // While off, no register decoding takes effect: no strobe, no protected flags and no edge check.
  if (!on) {
    write_cfg_cell(cell, val);
    return;
  }
  if (r && (r == cra || r == crb)) {
    *val = (r->get() & 0xC0) | (*val & 0x3F);
    // With bits 5 and 4 both set, C2 follows bit 3 directly: 0x38 drives it high and 0x30 low.
    if ((*val & 0x30) == 0x30) {
      cl_memory_cell *oc = r == cra ? oca : ocb;
      oc->write((oc->get() & ~t_mem(2)) | (*val & 8 ? 2 : 0));
    }
  }
  if (r && r == orb && (crb->get() & 0x30) == 0x20)
    ocb->write(ocb->get() & ~t_mem(2));
  write_cfg_cell(cell, val);
  if (r)
    r->set(*val);
  // Comes after the new value is stored, so that the edges are judged by the new control bits.
  check_control_lines();
}

int cl_pia::check_control_lines()
{
  if (!cra)
    return 0;
  // Collects what differs between the ports, so that one loop serves both; the level methods are
  // called through member pointers and remain overridable.
  struct side
  {
    cl_memory_cell *cr, *oc;
    int (cl_pia::*l1)();
    int (cl_pia::*l2)();
    int *last1, *last2;
  };
  const side sides[2] = { { cra, oca, &cl_pia::ca1_level, &cl_pia::ca2_level, &ca1_last, &ca2_last },
                          { crb, ocb, &cl_pia::cb1_level, &cl_pia::cb2_level, &cb1_last, &cb2_last } };
  for (const side &s : sides) {
    const int l1 = (this->*s.l1)();
    // The last level is stored for either edge, but only a change to the level in bit 1 sets the
    // flag. With CRA at 0x02, CA1 going from 0 to 1 makes it 0x82.
    if (l1 != *s.last1) {
      *s.last1 = l1;
      if (l1 == int((s.cr->get() >> 1) & 1)) {
        s.cr->set(s.cr->get() | 0x80);
        // Bits 5 to 3 at 100 select the handshake mode, in which the active C1 edge ends the
        // strobe by raising C2 again.
        if ((s.cr->get() & 0x38) == 0x20)
          s.oc->write(s.oc->get() | 2);
      }
    }
    // C2 can raise its flag only as an input. Its active level is bit 4, and its flag bit 6.
    if (!(s.cr->get() & 0x20)) {
      const int l2 = (this->*s.l2)();
      if (l2 != *s.last2) {
        *s.last2 = l2;
        if (l2 == int((s.cr->get() >> 4) & 1))
          s.cr->set(s.cr->get() | 0x40);
      }
    }
  }
  return 0;
}

// Bits 5 to 3 at 101 select the pulse mode: a strobe started by a data access is raised again at
// the next tick, whatever the cycle count.
int cl_pia::tick(int)
{
  if (cra && (cra->get() & 0x38) == 0x28)
    oca->write(oca->get() | 2);
  if (crb && (crb->get() & 0x38) == 0x28)
    ocb->write(ocb->get() | 2);
  return 0;
}

void cl_pia::reset()
{
  if (!cra)
    return;
  // The levels as they stand: the writes below raise no edge.
  ca1_last = ca1_level();
  ca2_last = ca2_level();
  cb1_last = cb1_level();
  cb2_last = cb2_level();
  for (cl_memory_cell *cr : { cra, crb }) {
    // A write keeps bits 7 and 6, so the flags have to be cleared with set before the write of 0.
    cr->set(0);
    cr->write(0);
  }
  for (cl_memory_cell *c : { ddra, ora, ddrb, orb })
    c->write(0);
  oca->write(2);
  ocb->write(2);
  // With the control registers at 0 both C2 lines are inputs, so the levels are taken again, now
  // from the outside cells.
  ca1_last = ca1_level();
  ca2_last = ca2_level();
  cb1_last = cb1_level();
  cb2_last = cb2_level();
}

// Returns false only when the parameters aren't a single number. A bad address is still a
// recognised command: it prints the valid range and returns true.
bool cl_pia::set_cmd(cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline || !cmdline->syntax_match(uc, "n"))
    return false;
  const t_addr a = t_addr(cmdline->param(0)->converted.number);
  cl_address_space *rom = uc ? uc->rom() : nullptr;
  if (rom && rom->valid_address(a))
    move_to(a);
  else if (con && rom)
    con->printf("Address must be between 0x%x and 0x%x\n", unsigned(rom->lowest_valid_address()),
                unsigned(rom->highest_valid_address()));
  return true;
}

void cl_pia::print_set_help(cl_console_base *con)
{
  if (con)
    con->printf("set hardware pia[%d] address\n", number);
}

void cl_pia::print_info(cl_console_base *con)
{
  if (!con || !cra)
    return;
  const t_mem a = cra->read(), b = crb->read();
  con->printf("%s[%d] at 0x%06x %s\n", get_hw_name(), number, unsigned(pia_base), on ? "on " : "off");
  // Indexed by control register bits 5 to 3: 0x28 gives entry 5. The texts of one table have equal
  // width to keep the columns aligned.
  static const char *const modes_a[8] = { "Input                  ", "Input                  ",
                                          "Input                  ", "Input                  ",
                                          "Read strobe, A1 restore", "Read strobe,  E restore",
                                          "Output 0               ", "Output 1               " };
  static const char *const modes_b[8] = { "Input                   ", "Input                   ",
                                          "Input                   ", "Input                   ",
                                          "Write strobe, A1 restore", "Write strobe,  E restore",
                                          "Output 0                ", "Output 1                " };
  struct port
  {
    char letter;
    t_mem cr;
    cl_memory_cell *or_cell, *ddr;
    t_mem in_value;
    int l1, l2;
    const char *const *modes;
  };
  // The port values come straight from read_port_a and read_port_b. Reading the data addresses
  // instead would clear the flags and could strobe CA2, so a mere display would disturb the
  // program.
  const port ports[2] = { { 'A', a, ora, ddra, read_port_a(), ca1_level(), ca2_level(), modes_a },
                          { 'B', b, orb, ddrb, read_port_b(), cb1_level(), cb2_level(), modes_b } };
  for (int p = 0; p < 2; p++) {
    const port &x = ports[p];
    const char l = x.letter;
    con->printf("0x%04x ", unsigned(pia_base + t_addr(2 * p)));
    if (x.cr & 4)
      con->printf(" OR%c 0x%02x", l, unsigned(x.or_cell->get()));
    else
      con->printf("DDR%c 0x%02x", l, unsigned(x.ddr->get()));
    con->printf("   IR%c 0x%02x\n", l, unsigned(x.in_value));
    con->printf("0x%04x ", unsigned(pia_base + t_addr(2 * p + 1)));
    con->printf(" CR%c 0x%02x", l, unsigned(x.cr));
    con->printf("   IRQ%c1 %d", l, int((x.cr >> 7) & 1));
    con->printf("   En%c1 %d", l, int(x.cr & 1));
    con->printf("   Edg%c1 %c", l, x.cr & 2 ? 'R' : 'F');
    con->printf("   C%c1 %d", l, x.l1);
    con->printf("\n                ");
    con->printf("   IRQ%c2 %d", l, int((x.cr >> 6) & 1));
    con->printf("   En%c2 %d", l, (x.cr & 0x28) == 0x08 ? 1 : 0);
    con->printf("   Edg%c2 %c", l, x.cr & 0x10 ? 'R' : 'F');
    con->printf("   C%c2 %d", l, x.l2);
    con->printf("\n                ");
    con->printf("   Dir%c2 %s", l, x.cr & 0x20 ? "Out" : "In ");
    con->printf(" Mod%c2 %s\n", l, x.modes[(x.cr >> 3) & 7]);
  }
}
