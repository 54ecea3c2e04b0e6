// The simulator: makes the controller, starts, steps and stops runs within
// their limits and prints the report of every stop.
#ifndef FRAMEWORK_SIM_H
#define FRAMEWORK_SIM_H

#include <cstdint>

#include "framework/base.h"
#include "framework/hw.h"

class cl_app_base;
class cl_uc;
class cl_cmdset;
class cl_console_base;

// Bits of the simulator's state word.
enum sim_state_bit
{
  SIM_GO = 1,          // running
  SIM_QUIT = 2,        // quit requested
  SIM_START_EMU = 4,   // emulation requested
  SIM_EMU = 8,         // emulating
};

// One controller type a program can build; a table ends with a null name.
struct controller_type_entry
{
  const char *type_name;
  int type;
  int subtype;
  const char *family;
  const char *subtype_text;
};

// The table the program installed before building its simulator, or null.
extern const controller_type_entry *controller_type_table;

// Wall-clock seconds with microseconds.
double host_seconds();

class cl_sim : public cl_base
{
public:
  explicit cl_sim(cl_app_base *the_app);
  virtual ~cl_sim();

  int init() override;
  virtual const controller_type_entry *controller_type(chars &type_name);
  virtual cl_uc *create_controller();
  // Adds the simulator's console commands to the set through the
  // application; nothing without a set or an application.
  virtual void make_command_set(cl_cmdset *set);
  virtual cl_uc *uc() { return controller; }
  virtual void start(cl_console_base *con, uint32_t steps_to_do);
  virtual uint32_t start_emulation(cl_console_base *con);
  virtual void stop(int reason);
  virtual void start_or_stop(int reason);
  virtual int step();
  virtual void set_exec_limit(uint32_t limit);

  bool running() const { return (state & SIM_GO) != 0; }

  cl_app_base *app;
  unsigned int state;
  cl_uc *controller;
  // The graphical-interface holder the program entry hands over; owned.
  cl_base *gui;
  cl_hw *simif;
  double start_at;
  double stop_at;
  uint32_t start_tick;
  uint32_t steps_done;
  uint32_t steps_todo;
  uint32_t exec_limit;

private:
  void freeze(cl_console_base *con);
  void print_report(cl_console_base *con, int reason, int32_t run_ticks);
};

// The simulator interface's configuration cell that holds the last stop
// code.
enum { SIMIF_CFG_REASON = 5 };

// Stand-ins for the simulator interface and the value-change tracer, made
// by the controller's factory when the application makes none of its own
// (a program without the console): the kinds, names and configuration
// cells that the simulator relies on.
class cl_simif_standin : public cl_hw
{
public:
  cl_simif_standin(cl_uc *auc);
  virtual ~cl_simif_standin();

  int cfg_size() override { return 15; }
  const char *cfg_help(t_addr index) override;
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  bool tick_is_empty() const override { return true; }   // the base's tick

  cl_list *commands;   // "sif_commands"
};

class cl_vcd_standin : public cl_hw
{
public:
  cl_vcd_standin(cl_uc *auc, int aid, int anumber, const char *aname) : cl_hw(auc, aid, anumber, aname) {}
  // The tracer starts switched off.
  int init() override;
  bool tick_is_empty() const override { return true; }   // the base's tick
};

#endif
