// The commander: the application's console manager, and the router of the
// framework's general and debug output.
#ifndef CONSOLE_COMMANDER_H
#define CONSOLE_COMMANDER_H

#include "console/console.h"
#include "framework/commander_base.h"

class cl_commander : public cl_commander_base
{
public:
  cl_commander(cl_app_base *the_app, cl_cmdset *acmdset);
  virtual ~cl_commander();
  // Opens the consoles the options ask for.
  int init() override;
  void update_active() override;
  bool input_avail() override;
  bool proc_input() override;
  void poll_console_events() override;

  cl_list *active_inputs;
  cl_list *check_list;

protected:
  // The console on the file or device that "console_on" names, or null.
  cl_console *console_on(const char *name);
  // Forgets the exclusive console once it has left the list.
  void check_exclusive();

  cl_optref *console_on_option = nullptr;
  cl_optref *config_file_option = nullptr;
  cl_optref *default_port_option = nullptr;
  cl_optref *port_number_option = nullptr;
};

#endif
