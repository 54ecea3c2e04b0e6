/*
 * Lists the interrupt state and builds the peripherals of the processor. make_m6800_hardware()
 * works in order of dependence: the interrupt element supplies cells for the three processor
 * sources, the serial elements chain themselves to the 'i' source, and the port display takes its
 * cells from the parallel elements. The sources registered there are the ones print_info() later
 * walks, next to the stack of active service levels.
 */
#include "m6800/irq.h"

#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/port_display.h"
#include "framework/uc.h"
#include "m6800/acia.h"
#include "m6800/pia.h"

namespace {

// The index is that of the configuration cell. make_m6800_hardware() uses cells 1, 3 and 5 as
// request cells and 0 and 4 as enables, so the order here must match.
const char *const irq_helps[6] = {
  "NMI enable (RO)", "NMI request/clear (RW)", "IRQ enable (RO)",
  "IRQ request/clear (RW)", "SWI enable (RW)", "SWI request/clear (RW)",
};

const char *name_or_unknown(cl_base *b)
{
  // A null object, a null name and an empty name all give the same text, so the result can go
  // straight to %s.
  const char *n = b ? b->get_name() : nullptr;
  return n && *n ? n : "(unknown)";
}

}  // namespace

const char *cl_irq_hw::cfg_help(t_addr index) { return index < 6 ? irq_helps[index] : "N/A"; }

void cl_irq_hw::print_info(cl_console_base *con)
{
  if (!con || !uc)
    return;
  con->printf("  Handler  ISR    En  Pr Req Act Name\n");
  for (int i = 0; i < uc->it_sources->count; i++) {
    cl_it_src *s = uc->it_sources->src_at(i);
    // A chained source is served through the vector of the source it hangs on, so that one is
    // shown; the serial sources, for instance, have 0 as their own.
    const t_addr v = s->get_chained() ? s->get_chained()->addr : s->addr;
    con->printf("  [0x%04x] 0x%04x", unsigned(v), unsigned(uc->read_word(uc->rom(), v)));
    // A source without an enable cell is listed as disabled, and enabled() is not called for it.
    con->printf(" %-3s", s->ie_cell && s->enabled() ? "en" : "dis");
    con->printf(" %2d", uc->irq_priority(s->nuof));
    con->printf(" %-3s", s->requested() ? "YES" : "no");
    con->printf(" %-3s", s->active ? "act" : "no");
    con->printf(" %s\n", name_or_unknown(s));
  }
  con->printf("Active interrupt service(s):\n");
  con->printf("  Pr Handler  PC       Source\n");
  for (int i = 0; i < uc->it_levels->count; i++) {
    it_level *l = static_cast<it_level *>(uc->it_levels->at(i));
    // Entries with a negative level are not listed as active services.
    if (!l || l->level < 0)
      continue;
    con->printf("  %2d", l->level);
    con->printf(" 0x%06x", unsigned(l->addr));
    con->printf(" 0x%06x", unsigned(l->PC));
    con->printf(" %s\n", l->source ? name_or_unknown(l->source) : "nothing");
  }
}

void make_m6800_hardware(cl_m6800 *uc)
{
  // The qualified name calls the base version directly and bypasses virtual dispatch, so an
  // override in cl_m6800 is not entered from here.
  uc->cl_uc::create_hw_elements();
  cl_dreg *dreg = new cl_dreg(uc, 0, 0, "dreg");
  uc->add_hw(dreg);
  dreg->init();
  cl_irq_hw *irq = new cl_irq_hw(uc);
  uc->add_hw(irq);
  irq->init();
  struct source_def
  {
    int nr;
    cl_memory_cell *ie_cell;
    t_mem ie_mask;
    t_addr req_index;
    t_addr vector;
    const char *name;
    int letter;
    cl_it_src **keep;
  };
  // Each row ties an enable bit to a request cell and a vector; keep is where the processor stores
  // its own pointer to the source.
  const source_def defs[3] = {
    { 3, &uc->cell_CC, 0x10, 3, uc->vector_irq, "Interrupt request", 'i', &uc->irq_source },
    { 1, irq->cfg_cell(0), 1, 1, uc->vector_nmi, "Non-maskable interrupt request", 'n', &uc->nmi_source },
    { 5, irq->cfg_cell(4), 1, 5, uc->vector_swi, "SWI", 's', &uc->swi_source },
  };
  for (const source_def &d : defs) {
    cl_it_src *s = new cl_it_src(uc, d.nr, d.ie_cell, d.ie_mask, irq->cfg_cell(d.req_index), 1, d.vector,
                                 true, true, d.name);
    s->set_letter(d.letter);
    s->init();
    // The IRQ enable is the interrupt mask in the condition codes, which works in reverse: a clear
    // bit permits the interrupt. A CC of 0xC0 lets it through and 0xD0 holds it back.
    if (d.letter == 'i')
      s->set_ie_value(0);
    // Registration must come before the serial elements are created, as their init() looks up the
    // 'i' source in order to chain to it.
    uc->it_sources->add(s);
    *d.keep = s;
  }
  for (int i = 0; i < 2; i++) {
    // The bases are 0x8000 and 0x8008.
    cl_cia *u = new cl_cia(uc, i, 0x8000 + 8 * t_addr(i));
    uc->add_hw(u);
    u->init();
  }
  cl_pia *pias[2];
  for (int i = 0; i < 2; i++) {
    // The bases are 0x8010 and 0x8020, clear of the two serial elements.
    pias[i] = new cl_pia(uc, i, 0x8010 + 0x10 * t_addr(i));
    uc->add_hw(pias[i]);
    pias[i]->init();
  }
  cl_port_ui *dport = new cl_port_ui(uc, 0, 0, "dport");
  uc->add_hw(dport);
  dport->init();
  struct port_def
  {
    const char *name;
    int pia;
    // Pointers to members let a row name a cell without an object; the loop below applies them to
    // the element chosen by pia.
    cl_memory_cell *cl_pia::*out, *cl_pia::*pins, *cl_pia::*dir;
    const char *keys;
    int column, row, width;
  };
  const port_def ports[8] = {
    { "P0A", 0, &cl_pia::ora, &cl_pia::ina, &cl_pia::ddra, "12345678", 1, 5, 8 },
    { "P0B", 0, &cl_pia::orb, &cl_pia::inb, &cl_pia::ddrb, "qwertyui", 20, 5, 8 },
    { "P0CA", 0, &cl_pia::oca, &cl_pia::inca, &cl_pia::ddca, "asdfghjk", 40, 5, 2 },
    { "P0CB", 0, &cl_pia::ocb, &cl_pia::incb, &cl_pia::ddcb, "zxcvbnm,", 54, 5, 2 },
    { "P1A", 1, &cl_pia::ora, &cl_pia::ina, &cl_pia::ddra, "QWERTYUI", 1, 11, 8 },
    { "P1B", 1, &cl_pia::orb, &cl_pia::inb, &cl_pia::ddrb, "ASDFGHJK", 20, 11, 8 },
    { "P1CA", 1, &cl_pia::oca, &cl_pia::inca, &cl_pia::ddca, "ZXCVBNM,", 40, 11, 2 },
    { "P1CB", 1, &cl_pia::ocb, &cl_pia::incb, &cl_pia::ddcb, "9opl.OPL", 54, 11, 2 },
  };
  for (int i = 0; i < 8; i++) {
    const port_def &d = ports[i];
    cl_port_data pd;
    pd.init();
    pd.set_name(d.name);
    // Row 4, "P1A", takes ora, ina and ddra of pias[1]. The cells are read at this point, so the
    // parallel elements have to be created and initialized first.
    pd.cell_out = pias[d.pia]->*d.out;
    pd.cell_in = pias[d.pia]->*d.pins;
    pd.cell_dir = pias[d.pia]->*d.dir;
    pd.keyset = d.keys;
    pd.basx = d.column;
    pd.basy = d.row;
    pd.width = d.width;
    dport->add_port(&pd, i);
  }
}
