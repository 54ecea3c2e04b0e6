// The asynchronous serial element of the M6800 family: status/control and
// data registers, character timing by the control register's divider and
// word format, transmit and receive interrupts; the host side is the
// serial-port element's.
#ifndef M6800_ACIA_H
#define M6800_ACIA_H

#include "console/serial.h"

class cl_cia : public cl_serial_hw
{
public:
  cl_cia(cl_uc *auc, int anumber, t_addr abase);

  int init() override;
  int cfg_size() override { return 12; }
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  const char *cfg_help(t_addr index) override;
  t_mem read(cl_memory_cell *cell) override;
  void write(cl_memory_cell *cell, t_mem *val) override;
  int tick(int cycles) override;
  void reset() override;
  bool set_cmd(cl_cmdline *cmdline, cl_console_base *con) override;
  void print_set_help(cl_console_base *con) override;
  void print_info(cl_console_base *con) override;
  void partner_event(cl_hw *, unsigned int, uintptr_t) override {}
  int register_count() override { return 2; }

  virtual void move_registers(t_addr new_base);
  virtual void start_transmit();
  virtual void transmitter_empty();
  virtual void receive_complete();
  virtual void update_divisor();
  virtual void update_format();
  virtual void set_tdre(bool on);
  virtual void set_rdrf(bool on);
  virtual void transmit_done(bool on) { set_tdre(on); }
  virtual void receive_idle(bool) {}
  virtual void store_rdr(t_mem value);
  virtual void update_irq_flag();

  cl_it_src *tx_source = nullptr;
  cl_it_src *rx_source = nullptr;
  cl_memory_cell *cr_cell = nullptr;
  cl_memory_cell *sr_cell = nullptr;

protected:
  const char *set_help_name() override { return get_hw_name(); }
};

#endif
