/*
 * Emulates a serial element with a control/status register and a data register, keeping the
 * control and status values in two configuration cells. A byte written to the data register waits
 * in tdr, moves to tsr and goes to the host once tick() has counted a frame; an incoming byte is
 * timed the same way before it reaches rdr. Changes to the flags or the control value pass through
 * update_irq_flag(), which derives the interrupt bit. init() must run first, since it fetches the
 * cells that these steps share.
 */
#include "m6800/acia.h"

#include "console/cmdline.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/stream.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

const char *const own_helps[4] = {
  "Base address of ACIA registers (int, RW)",
  "Copy of written CR value",
  "Simulated SR value",
  "Req mode of ACIA 'i'=IRQ 'f'=FIRQ 'n'=NMI",
};
// Entry i here and in own_helps belongs to configuration cell 8 + i; init() and cfg_help() depend
// on the two tables staying parallel.
const char *const own_suffixes[4] = { "base", "cr", "sr", "req" };

// Bit times after the start bit by word select (CR bits 4..2).
const uint8_t frame_bits_of[8] = { 10, 10, 9, 9, 10, 9, 10, 10 };

}  // namespace

cl_cia::cl_cia(cl_uc *auc, int anumber, t_addr abase) : cl_serial_hw(auc, 4, anumber, "uart")
{
  register_base = abase;
}

int cl_cia::init()
{
  set_name("6850");
  cl_serial_hw::init();
  // These two cells must be known before the control register is written and the flags are set
  // below, as those helpers use them without a null test.
  cr_cell = cfg_cell(9);
  sr_cell = cfg_cell(10);
  map_registers(uc ? uc->rom() : nullptr, register_base);
  if (register_cells[0])
    register_cells[0]->write(0x15);
  receiver_enabled = transmitter_enabled = true;
  transmitting = receiving = false;
  sr_cell->set(0);
  set_rdrf(false);
  set_tdre(true);
  if (uc && uc->vars)
    for (int i = 0; i < 4; i++)
      uc->vars->add_var(chars("", "uart%d_%s", number, own_suffixes[i]).c_str(), cfg, t_addr(8 + i),
                        own_helps[i]);
  tx_source = new cl_it_src(uc, 1, cr_cell, 0x60, sr_cell, 0x02, 0, false, false,
                            chars("", "uart%d_tx", number).c_str());
  // The transmit enable is a two-bit field and counts only as 01, the same test as in
  // update_irq_flag(); 0x40 and 0x60 do not enable it.
  tx_source->set_ie_value(0x20);
  tx_source->init();
  // The source has vector 0 of its own and hangs on the 'i' source, which must already be
  // registered when init() runs.
  tx_source->set_chained(uc ? uc->find_it_src('i') : nullptr);
  if (uc)
    uc->it_sources->add(tx_source);
  rx_source = new cl_it_src(uc, 2, cr_cell, 0x80, sr_cell, 0x01, 0, false, false,
                            chars("", "uart%d_rx", number).c_str());
  rx_source->init();
  rx_source->set_ie_value(0x80);
  rx_source->set_chained(uc ? uc->find_it_src('i') : nullptr);
  if (uc)
    uc->it_sources->add(rx_source);
  return 0;
}

const char *cl_cia::cfg_help(t_addr index)
{
  if (index < 8)
    return cl_serial_hw::cfg_help(index);
  return index < 12 ? own_helps[index - 8] : "Not used";
}

t_mem cl_cia::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  // The lower eight cells belong to the base class. For the rest, a null val asks for the current
  // value, as read() does, and a non-null one is a write whose value may be replaced.
  if (index < 8)
    return cl_serial_hw::cfg_write(cell, index, val);
  switch (index) {
  case 8:
    if (val) {
      cl_address_space *rom = uc ? uc->rom() : nullptr;
      if (rom && rom->valid_address(*val))
        map_registers(rom, *val % 0x10000);
      *val = register_base;
    } else
      cell->set(register_base);
    break;
  case 10:
    if (val) {
      // Bit 7 is derived and can't be set from outside. Writing 0x81 stores 0x01, and
      // update_irq_flag() brings bit 7 back only if the control value enables the receive
      // interrupt.
      cell->set(*val & 0x7F);
      update_irq_flag();
      *val = cell->get();
    }
    break;
  case 11:
    if (val) {
      cl_it_src *to = uc ? uc->find_it_src(int(*val)) : nullptr;
      // Both sources move together, so transmit and receive requests stay chained to the same
      // interrupt.
      for (cl_it_src *s : { tx_source, rx_source })
        if (s)
          s->set_chained(to);
    }
    break;
  default: break;
  }
  return cell->get();
}

t_mem cl_cia::read(cl_memory_cell *cell)
{
  if (on && cell && cell == register_cells[1]) {
    cfg_set(6, 1);
    // Reading the data register consumes the byte: the receive flag drops, and the interrupt bit
    // with it unless the transmit side still asks for service.
    set_rdrf(false);
    return rdr;
  }
  if (on && cell && cell == register_cells[0])
    return sr_cell->read();
  write_cfg_cell(cell, nullptr);
  return cell ? cell->get() : 0;
}

void cl_cia::write(cl_memory_cell *cell, t_mem *val)
{
  if (write_cfg_cell(cell, val) || !on || !cell)
    return;
  if (cell == register_cells[0]) {
    // The control value has to be stored first, because the three updates below read it back from
    // cr_cell.
    cr_cell->set(*val);
    update_divisor();
    update_format();
    update_irq_flag();
  } else if (cell == register_cells[1]) {
    cell->set(*val);
    tdr_full = true;
    tdr = uint8_t(*val);
    // The flag goes down before start_transmit() may raise it again. With an idle transmitter the
    // byte moves on at once and the flag is back up; a second byte leaves it down until tick() has
    // sent the first.
    set_tdre(false);
    if (!transmitting)
      start_transmit();
  }
}

void cl_cia::reset()
{
  // set_tdre() and set_rdrf() need the status cell, which doesn't exist before init().
  if (!sr_cell)
    return;
  set_tdre(true);
  set_rdrf(false);
}

void cl_cia::move_registers(t_addr new_base)
{
  cl_address_space *rom = uc ? uc->rom() : nullptr;
  if (!rom || new_base == register_base)
    return;
  for (t_addr i = 0; i < 2; i++)
    rom->set(new_base + i, rom->get(register_base + i));
}

void cl_cia::start_transmit()
{
  if (!transmitter_enabled)
    return;
  // Once the byte is in tsr, tdr is free again, so the program may write the next one while this
  // one is being timed.
  tsr = tdr;
  tdr_full = false;
  transmitting = true;
  send_bits = 0;
  set_tdre(true);
}

void cl_cia::transmitter_empty()
{
  set_tdre(true);
  transmit_done(true);
}

void cl_cia::receive_complete()
{
  // The byte goes into the data cell before the flag is raised, so whoever sees the flag finds the
  // data in place. The caller must have set rdr.
  store_rdr(rdr);
  cfg_put(4, rdr);
  set_rdrf(true);
}

void cl_cia::update_divisor()
{
  const t_mem d = cr_cell->get() & 3;
  // Selector 1 gives 16, 2 gives 64, and both 0 and 3 give 1. A control value of 0x15 has selector
  // 1, hence 16 ticks per bit.
  ticks_per_bit = d == 1 ? 16 : (d == 2 ? 64 : 1);
  tick_count = 0;
}

void cl_cia::update_format()
{
  // For 0x15 the word select is (0x15 >> 2) & 7 = 5, which gives a frame of 9 bit times.
  frame_bits = frame_bits_of[(cr_cell->get() >> 2) & 7];
  // Counting restarts for the new format. A byte waiting in tdr and a frame being received are
  // dropped, while one already in tsr stays and is timed from the start.
  receive_bits = send_bits = 0;
  receiving = tdr_full = false;
}

void cl_cia::set_tdre(bool on_)
{
  sr_cell->set(on_ ? (sr_cell->get() | 2) : (sr_cell->get() & ~t_mem(2)));
  update_irq_flag();
}

void cl_cia::set_rdrf(bool on_)
{
  sr_cell->set(on_ ? (sr_cell->get() | 1) : (sr_cell->get() & ~t_mem(1)));
  update_irq_flag();
}

void cl_cia::store_rdr(t_mem value)
{
  if (register_cells[1])
    register_cells[1]->set(value);
}

void cl_cia::update_irq_flag()
{
  if (!sr_cell || !cr_cell)
    return;
  const t_mem cr = cr_cell->get(), sr = sr_cell->get();
  // With control 0x95 and status 0x03 the receive half holds and the status becomes 0x83. Once the
  // data is read, status 0x02 remains without bit 7, since 0x95 leaves the transmit interrupt off.
  const bool irq = ((cr & 0x60) == 0x20 && (sr & 2)) || ((cr & 0x80) && (sr & 1));
  sr_cell->set(irq ? (sr | 0x80) : (sr & 0x7F));
}

int cl_cia::tick(int cycles)
{
  if (!on || !count_bit_time(cycles))
    return 0;
  if (transmitting && send_bits >= frame_bits) {
    cl_f *o = io ? io->output() : nullptr;
    // An output that can't take the byte keeps transmitting set, so the same byte is tried again
    // on a later tick. Without an output the frame simply counts as sent.
    if (!o || o->writable()) {
      transmitting = false;
      const char c = char(tsr);
      if (io)
        io->write(&c, 1);
      send_bits -= frame_bits;
      if (tdr_full)
        start_transmit();
      else
        transmitter_empty();
    }
  }
  if (receiver_enabled || receiving) {
    if (!receiving) {
      // The host is asked for input only between frames, so a new byte can't disturb the one being
      // timed.
      if (cfg_get(1) && io && io->input() && io->has_input())
        io->process_input(nullptr);
      if (input_pending) {
        receiving = true;
        receive_bits = 0;
      } else {
        receive_idle(true);
        // receive_idle() does nothing here, but an override may start a reception, so the flag is
        // tested again.
        if (!receiving)
          return 0;
      }
    }
    uint8_t c = 0;
    // The order matters: the pending byte is fetched only after its full frame time has passed.
    if (receive_bits >= frame_bits && fetch_received(&c)) {
      rdr = c;
      receive_complete();
      receiving = false;
      receive_bits -= frame_bits;
    }
  }
  return 0;
}

bool cl_cia::set_cmd(cl_cmdline *cmdline, cl_console_base *con)
{
  if (cmdline && cmdline->syntax_match(uc, "n")) {
    const t_addr a = t_addr(cmdline->param(0)->converted.number);
    cl_address_space *rom = uc ? uc->rom() : nullptr;
    if (rom && rom->valid_address(a))
      map_registers(rom, a);
    else if (con && rom)
      con->printf("Address must be between 0x%x and 0x%x\n", unsigned(rom->lowest_valid_address()),
                  unsigned(rom->highest_valid_address()));
    // True means the command form was recognized, even if the address was refused; other forms go
    // to the base class.
    return true;
  }
  return cl_serial_hw::set_cmd(cmdline, con);
}

void cl_cia::print_set_help(cl_console_base *con)
{
  if (!con)
    return;
  con->printf("set hardware uart[%d] address\n", number);
  cl_serial_hw::print_set_help(con);
}

void cl_cia::print_info(cl_console_base *con)
{
  if (!con)
    return;
  // Both cells are null until init() has run, and are then shown as 0.
  const t_mem sr = sr_cell ? sr_cell->read() : 0, cr = cr_cell ? cr_cell->get() : 0;
  con->printf("%s[%d] at 0x%06x %s\n", get_hw_name(), number, unsigned(register_base), on ? "on " : "off");
  con->printf("Input: ");
  if (cl_f *i = io ? io->input() : nullptr)
    con->printf("%30s/%3d ", i->get_file_name(), i->file_id);
  con->printf("Output: ");
  if (cl_f *o = io ? io->output() : nullptr)
    con->printf("%30s/%3d", o->get_file_name(), o->file_id);
  con->printf("\n");
  con->printf("mcnt=%d\n", tick_count);
  con->printf("Sending: %s, %s, %2d/%2d bits\n", transmitting ? "yes" : "no ", transmitter_enabled ? "en " : "dis",
              send_bits, int(frame_bits));
  con->printf("Receiving: %s, %s, %2d/%2d bits\n", receiving ? "yes" : "no ", receiver_enabled ? "en " : "dis",
              receive_bits, int(frame_bits));
  con->printf("CR: ");
  con->print_bits(uint32_t(cr), 8);
  con->printf(" 0x%02x", unsigned(cr));
  con->printf(" cpb=%8d bits=%2d\n", ticks_per_bit, int(frame_bits));
  con->printf("SR: ");
  con->print_bits(uint32_t(sr), 8);
  con->printf(" 0x%02x", unsigned(sr));
  con->printf(" RDRF=%d TDRE=%d\n", int(sr & 1), int((sr >> 1) & 1));
}
