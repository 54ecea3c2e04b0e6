// What the framework reads of the application, and the services through
// which it reaches the command language, the consoles and the options.
#ifndef FRAMEWORK_APP_BASE_H
#define FRAMEWORK_APP_BASE_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_commander_base;
class cl_console_base;
class cl_options;
class cl_sim;
class cl_cmdset;
class cl_hw;
class cl_uc;

class cl_app_base : public cl_base
{
public:
  cl_app_base();
  virtual ~cl_app_base();

  // The value of an expression text.
  virtual uint32_t eval_expression(const chars &expr) = 0;
  // Runs the text as command lines on the commander's output console.
  virtual int exec_command(const chars &cmd) = 0;
  // The same on the given console; a null console does nothing.
  virtual void exec_command_on(const chars &cmd, cl_console_base *con) = 0;

  // The simulator's and the controller's console commands, appended to the
  // set; they come with the console, so the framework adds none.
  virtual void make_sim_command_set(cl_sim *, cl_cmdset *) {}
  virtual void make_uc_command_set(cl_uc *, cl_cmdset *) {}

  // Keeps the simulator, deleting the one it replaces.
  virtual void set_simulator(cl_sim *simulator);
  virtual void remove_simulator();

  // Text on the console executing a command, else on the frozen console,
  // else nowhere (0).
  virtual int console_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual int console_cprintf(const char *color, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
  // The text on every console whose debug messages are on; 0 without a
  // commander.
  virtual int debug_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // A copy of the option's text; empty when there is none.
  virtual chars option_text(const char *option_name);
  // Sets the option of that name from the text; nothing when it is missing.
  virtual void set_option_text(const char *option_name, const char *text);
  virtual bool force_colors();
  virtual bool black_and_white();

  cl_commander_base *get_commander() { return commander; }

  // Makes the elements of the console level by kind ("simif", "vcd") for
  // the controller's factory; null (or a null answer) leaves the
  // framework's own.
  cl_hw *(*hw_maker)(cl_uc *uc, const char *kind);

  // Makes an element's display console by kind ("plain", "port", and any
  // kind the console level adds), named and flagged by the caller; null
  // when the kind is unknown.
  cl_console_base *(*hw_io_maker)(cl_app_base *app, cl_hw *element, const char *kind);

  cl_options *get_options() { return options; }
  // The value of the boolean option of that name; false when there is none.
  bool bool_option(const char *option_name);
  bool is_quiet() const { return quiet != 0; }

  cl_commander_base *commander;
  // The console on standard output, used when no other console is current.
  cl_console_base *stdout_console;
  cl_options *options;   // "options": limit 2, delta 2, duplicates allowed
  uint8_t quiet;
  // Loader count lines through the console instead of standard output.
  uint8_t console_print;
  cl_sim *sim;
  // Cycles between input checks of the run loop and cycles executed, with
  // the cells that the controller publishes as "cperiod" and "ccyc".
  uint32_t period;
  uint32_t cyc;
  cl_mc32 period_cell;
  cl_mc32 cyc_cell;
  // Written by the expression parser.
  uint32_t expression_result;
};

// The one application of the process; set by the program entry.
extern cl_app_base *current_application;
// Host seconds (with microseconds) at which the program, or the engine,
// started; 0 before.
extern double framework_start_time;
// The step trace of the running loop (-J).
extern bool debug_trace;
// Program-wide trace bits; bit 0 writes each executed PC to "addr.txt".
extern uint32_t trace_word;

#endif
