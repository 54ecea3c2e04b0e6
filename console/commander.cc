#include "console/commander.h"

cl_commander::cl_commander(cl_app_base *the_app, cl_cmdset *acmdset)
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
