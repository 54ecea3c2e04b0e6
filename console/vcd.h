// The value-change-dump tracer: traced cells, or bit ranges of them, become
// a VCD file stamped with the simulated time.
#ifndef CONSOLE_VCD_H
#define CONSOLE_VCD_H

#include <cstdio>

#include "framework/cells.h"
#include "framework/hw.h"

class cl_vcd;
class cl_memory;

// One traced item: a write operator on its cell.
class cl_vcd_var : public cl_memory_operator
{
public:
  cl_vcd_var(cl_vcd *avcd, cl_memory_cell *acell, char aid, int ahigh, int alow);
  t_mem write(t_mem v) override;

  cl_memory_cell *var_cell() const { return cell; }

  cl_vcd *vcd;
  int bitnr_high;
  int bitnr_low;
  t_mem bit_mask;
  char id;
  bool attached;
  cl_vcd_var *next;
};

class cl_vcd : public cl_hw
{
public:
  cl_vcd(cl_uc *auc, int anumber, const char *aname);
  virtual ~cl_vcd();

  int init() override;
  bool set_cmd(cl_cmdline *cmdline, cl_console_base *con) override;
  void print_set_help(cl_console_base *con) override;
  int tick(int cycles) override;
  void print_info(cl_console_base *con) override;
  virtual void write_change(cl_vcd_var *var, t_mem value);

  // Items by cell, and by memory and address; -1 bit numbers take the
  // whole cell.
  void add_var(cl_console_base *con, char aid, cl_memory_cell *c, int high, int low);
  void del_var(cl_console_base *con, cl_memory_cell *c, int low, int high);
  void add_var(cl_console_base *con, cl_memory *m, t_addr a, int high, int low);
  void del_var(cl_console_base *con, cl_memory *m, t_addr a, int high, int low);

  void start(cl_console_base *con);
  void start_input(cl_console_base *con);
  void pause(cl_console_base *con);
  void unpause(cl_console_base *con);
  void stop();

  double sim_time();
  double stamp(double t) { return (t - time_origin) * timescale; }
  // The item's name in the header and in info.
  chars var_name(cl_vcd_var *v);

  chars modul;
  chars filename;
  FILE *fd;
  int mode;            // -1 output
  double time_origin;
  double timescale;    // units per second; 0 chosen at start
  bool timescale_set;  // set by "timescale n unit": the length of one unit
  double unit_seconds;
  long unit_count;
  chars unit_name;
  double event_time;
  double pause_limit;
  double pause_start;
  bool started;
  bool paused;
  bool break_on_events;
  cl_vcd_var *vars;
  char next_id;
  char word[64];

private:
  bool open_file(cl_console_base *con, const char *fmode);
  void delete_vars();
  // The next word of the input file, cut after max characters; false at
  // its end.
  bool read_word(int max);
  void read_header(cl_console_base *con);
  void add_input_var(cl_console_base *con, char aid, int width, const char *ref);
  void apply(char aid, t_mem value);
  void write_values();
  void write_value(cl_vcd_var *v, t_mem value);
};

#endif
