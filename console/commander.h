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
  int init() override;
  void update_active() override;

  cl_list *active_inputs;
  cl_list *check_list;
};

#endif
