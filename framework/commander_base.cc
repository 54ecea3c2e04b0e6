#include "framework/commander_base.h"

#include "framework/app_base.h"

cl_commander_base::cl_commander_base(cl_app_base *the_app, cl_cmdset *acmdset)
  : app(the_app), cons(new cl_list(1, 1, "consoles")), actual_console(nullptr),
    exclusive_console(nullptr), standard_console(nullptr), frozen_console(nullptr),
    cmdset(acmdset)
{
}

cl_commander_base::~cl_commander_base()
{
  cons->free_all();
  delete cons;
}

void cl_commander_base::add_console(cl_console_base *console)
{
  if (!console)
    return;
  int index = cons->add(console);
  console->set_id(index);
  console->init();
}

void cl_commander_base::delete_console(cl_console_base *console)
{
  if (!console)
    return;
  cons->remove_item(console);
  if (actual_console == console)
    actual_console = nullptr;
  if (frozen_console == console)
    frozen_console = nullptr;
  delete console;
}

cl_console_base *cl_commander_base::output_console()
{
  if (frozen_console)
    return frozen_console;
  if (actual_console)
    return actual_console;
  return app ? app->stdout_console : nullptr;
}
