/*
 * Ties the page registers to memory cells of the code space through one table of addresses and
 * member pointers, which init and reset both walk. make_cpu_hw creates the element and runs init,
 * which registers the cells and then adds a variable for each if the controller keeps variables.
 * Reset, printing and program-page access afterwards work on those same cells.
 */
#include "cpu/hc12_page_register.h"

#include "framework/console_base.h"
#include "cpu/hc12.h"
#include "framework/vars.h"

namespace {

struct page_register
{
  t_addr address;
  cl_memory_cell *cl_hc12_cpu::*cell;
  const char *name;
  const char *description;
};

// In the order the element registers its cells and variables.
constexpr page_register page_registers[4] = {
  { 0x35, &cl_hc12_cpu::ppage, "PPAGE", "Program page register" },
  { 0x34, &cl_hc12_cpu::dpage, "DPAGE", "Data page register" },
  { 0x36, &cl_hc12_cpu::epage, "EPAGE", "Extra page register" },
  { 0x37, &cl_hc12_cpu::windef, "WINDEF", "Window definition register" },
};

}  // namespace

cl_hc12_cpu::cl_hc12_cpu(cl_m68hc12 *auc) : cl_hw(auc, 4096, 0, "cpu"), controller(auc) {}

int cl_hc12_cpu::init()
{
  cl_hw::init();
  cl_address_space *rom = controller->rom();
  for (const page_register &r : page_registers)
    this->*r.cell = register_cell(rom, r.address);
  for (const page_register &r : page_registers) {
    if (!controller->vars)
      break;
    cl_var *v = new cl_var(r.name, rom, r.address, r.description);
    controller->vars->add(v);
    v->init();
  }
  return 0;
}

void cl_hc12_cpu::reset()
{
  // The cell pointers are null until init has registered the cells, so a reset before then writes
  // nothing.
  for (const page_register &r : page_registers)
    if (cl_memory_cell *c = this->*r.cell)
      c->write(0);
}

void cl_hc12_cpu::print_info(cl_console_base *con)
{
  if (!con)
    return;
  con->set_color("answer");
  con->printf("PPAGE= $%02x\n", unsigned(ppage->read()));
  con->printf("DPAGE= $%02x\n", unsigned(dpage->read()));
  con->printf("EPAGE= $%02x\n", unsigned(epage->read()));
  // One read serves the three enable bits, so they belong to the same moment: 0xC0 prints PWEN= 1,
  // DWEN= 1 and EWEN= 0.
  const t_mem w = windef->read();
  con->printf("PWEN= %d\n", int(w >> 6 & 1));
  con->printf("DWEN= %d\n", int(w >> 7 & 1));
  con->printf("EWEN= %d\n", int(w >> 5 & 1));
}

void cl_hc12_cpu::write_ppage(t_mem value) { ppage->write(value & 0xFF); }

t_mem cl_hc12_cpu::read_ppage() { return ppage->read(); }

// ------------------------------------------------------------ controller

void cl_m68hc12::make_cpu_hw()
{
  cl_hc12_cpu *element = new cl_hc12_cpu(this);
  page_registers = element;
  cpu = element;
  add_hw(element);
  element->init();
}
