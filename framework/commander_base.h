// The commander base: the application's console list, and the router of
// the framework's general and debug output.
#ifndef FRAMEWORK_COMMANDER_BASE_H
#define FRAMEWORK_COMMANDER_BASE_H

#include <cstdarg>

#include "framework/base.h"
#include "framework/console_base.h"

class cl_app_base;
class cl_cmdset;

class cl_commander_base : public cl_base
{
public:
  cl_commander_base(cl_app_base *the_app, cl_cmdset *acmdset);
  virtual ~cl_commander_base();

  virtual void add_console(cl_console_base *console);
  virtual void delete_console(cl_console_base *console);
  // Wakes a console (its prompt shows) or puts it to sleep.
  virtual void activate_console(cl_console_base *console);
  virtual void deactivate_console(cl_console_base *console);
  virtual cl_console_base *output_console();
  virtual cl_console_base *get_frozen_console() { return frozen_console; }
  virtual void set_frozen_console(cl_console_base *console) { frozen_console = console; }
  // The number of consoles that keep the program alive.
  virtual int count_consoles();
  // Rebuilds the lists of input streams that the commander polls.
  virtual void update_active() {}
  // Lets one console with waiting input process it; true when no counted
  // console is left.
  virtual bool proc_input() { return false; }
  // Whether a console has input waiting.
  virtual bool input_avail() { return false; }
  // Keeps console input flowing on terminals that need event polling.
  virtual void poll_console_events() {}

  // The console printing goes to: the one executing a command, else the
  // one frozen by a running simulation; may be null.
  cl_console_base *printing_console()
  {
    return actual_console ? actual_console : frozen_console;
  }

  // Formatted text on the printing console, else nowhere.
  int printf(const char *format, ...) __attribute__((format(printf, 2, 3)))
  {
    va_list ap;
    va_start(ap, format);
    int n = vprintf(format, ap);
    va_end(ap);
    return n;
  }
  int vprintf(const char *format, va_list ap)
  {
    cl_console_base *con = printing_console();
    return con ? con->vprintf(format, ap) : 0;
  }

  // The message in colour "debug" on every console whose debug messages are
  // on and that is not suspended; the last console's result, else 0.
  int debug_vprintf(const char *format, va_list ap)
  {
    int n = 0;
    for (int i = 0; i < cons->count; i++) {
      cl_console_base *c = static_cast<cl_console_base *>(cons->at(i));
      if (c && c->get_flag(CONS_DEBUG) && !c->get_flag(CONS_INACTIVE)) {
        va_list copy;
        va_copy(copy, ap);
        n = c->color_vprintf("debug", format, copy);
        va_end(copy);
      }
    }
    return n;
  }

  // Deletes every console, the last first, each taken out of the list
  // before it goes.
  void delete_all_consoles();

  cl_app_base *app;
  cl_list *cons;
  cl_console_base *actual_console;
  cl_console_base *exclusive_console;
  cl_console_base *standard_console;
  cl_console_base *frozen_console;
  cl_cmdset *cmdset;
};

#endif
