// The application: root of one framework instance.
#ifndef CONSOLE_APP_H
#define CONSOLE_APP_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_commander;
class cl_sim;
class cl_console_stdout;
class cl_options;

class cl_app : public cl_base
{
public:
  cl_app();
  virtual ~cl_app();

  // Text on the console executing a command, else on the console frozen by
  // a running simulation, else nowhere.
  virtual int console_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // The value of an expression text (0 when it gives none). The command
  // language comes with the console; until then nothing is evaluated.
  virtual t_mem eval_expression(const chars &expr);
  // Runs the text as command-line input on the commander's output console.
  virtual int exec_command(const chars &cmd);

  cl_commander *get_commander() { return commander; }
  cl_options *get_options() { return options; }
  // The value of the application's boolean option of that name; false when
  // there is none.
  bool bool_option(const char *option_name);
  bool is_quiet() const { return quiet != 0; }

  cl_commander *commander;
  cl_console_stdout *stdout_console;
  cl_options *options;   // "options": limit 2, delta 2, duplicates allowed
  uint8_t quiet;
  // -D debug output through the console: the Intel HEX loader's count line
  // goes to the console instead of standard output.
  uint8_t console_print;
  cl_sim *sim;
  // Cycles between input checks of the run loop and cycles executed, with
  // the cells that the controller publishes as "cperiod" and "ccyc".
  uint32_t period;
  uint32_t cyc;
  cl_mc32 period_cell;
  cl_mc32 cyc_cell;
  // Program-wide trace switches; bit 0 writes each executed PC to "addr.txt".
  uint32_t trace;
};

#endif
