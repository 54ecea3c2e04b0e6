// The parallel interface element of the M6800 family: two 8-bit ports with
// data direction, output and control registers, and two control lines per
// port with edge detection, strobes and interrupt flags. The outside world
// (pin levels, control lines) lives in configuration cells.
#ifndef M6800_PIA_H
#define M6800_PIA_H

#include "framework/hw.h"

class cl_pia : public cl_hw
{
public:
  cl_pia(cl_uc *auc, int anumber, t_addr abase);

  int init() override;
  int cfg_size() override { return 21; }
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  const char *cfg_help(t_addr index) override;
  t_mem read(cl_memory_cell *cell) override;
  void write(cl_memory_cell *cell, t_mem *val) override;
  int tick(int cycles) override;
  void reset() override;
  bool set_cmd(cl_cmdline *cmdline, cl_console_base *con) override;
  void print_set_help(cl_console_base *con) override;
  void print_info(cl_console_base *con) override;

  virtual cl_memory_cell *decode_register(cl_memory_cell *cell);
  virtual t_mem read_port_a();
  virtual t_mem read_port_b();
  virtual int ca1_level();
  virtual int ca2_level();
  virtual int cb1_level();
  virtual int cb2_level();
  virtual int check_control_lines();
  // Registers the bus registers at a new base: only the register cells,
  // the control-register references, the sources' cells and the "cra" and
  // "crb" variables move; the control registers keep their values.
  virtual void move_to(t_addr new_base);

  t_addr pia_base;
  cl_memory_cell *reg_cells[4] = {};
  cl_memory_cell *cra = nullptr, *crb = nullptr;
  cl_memory_cell *ddra = nullptr, *ora = nullptr, *ina = nullptr;
  cl_memory_cell *ddrb = nullptr, *orb = nullptr, *inb = nullptr;
  cl_memory_cell *oca = nullptr, *ddca = nullptr, *inca = nullptr;
  cl_memory_cell *ocb = nullptr, *ddcb = nullptr, *incb = nullptr;
  cl_it_src *ca1_source = nullptr, *ca2_source = nullptr, *cb1_source = nullptr, *cb2_source = nullptr;
  int ca1_last = 0, ca2_last = 0, cb1_last = 0, cb2_last = 0;

protected:
  void register_bus_cells();
  void add_register_vars();
  bool initialised = false;
};

#endif
