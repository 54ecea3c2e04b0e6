#include "console/commander.h"

#include "console/app.h"

cl_commander_base::cl_commander_base(cl_app *the_app, cl_cmdset *acmdset)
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

cl_commander::cl_commander(cl_app *the_app, cl_cmdset *acmdset)
  : cl_commander_base(the_app, acmdset), active_inputs(nullptr), check_list(nullptr)
{
}

cl_commander::~cl_commander()
{
  delete active_inputs;
  delete check_list;
}

int cl_commander::init()
{
  set_name("Commander");
  if (!active_inputs)
    active_inputs = new cl_list(10, 5, "active_inputs");
  if (!check_list)
    check_list = new cl_list(10, 5, "check_list");
  return 0;
}

void cl_commander::update_active()
{
  if (!active_inputs)
    return;
  active_inputs->count = 0;
  for (int i = 0; i < cons->count; i++) {
    cl_console_base *c = static_cast<cl_console_base *>(cons->at(i));
    if (c && c->input() && !c->get_flag(CONS_FROZEN))
      active_inputs->add(c->input());
  }
}
