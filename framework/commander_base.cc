/*
 * Owns the consoles in its list and keeps the pointers to the executing and the frozen console
 * from outliving them. Adding, deleting, waking and putting to sleep each end in or pass through
 * update_active, a hook that is empty in this class and lets a derived one rebuild its polling
 * lists.
 */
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
  // The consoles are reached through the list, so they must go before it does.
  delete_all_consoles();
  delete cons;
}

void cl_commander_base::delete_all_consoles()
{
  // The last console first, each out of the list before it goes: a command
  // file's console wakes its parent as it ends.
  while (cons->count > 0) {
    cl_console_base *c = static_cast<cl_console_base *>(cons->at(cons->count - 1));
    cons->remove_item(c);
    if (actual_console == c)
      actual_console = nullptr;
    if (frozen_console == c)
      frozen_console = nullptr;
    delete c;
  }
}

void cl_commander_base::activate_console(cl_console_base *console)
{
  if (!console)
    return;
  console->set_flag(CONS_INACTIVE, false);
  // The inactive flag is cleared first, so the prompt is printed by a console already awake.
  console->print_prompt();
  update_active();
}

void cl_commander_base::deactivate_console(cl_console_base *console)
{
  if (!console)
    return;
  console->set_flag(CONS_INACTIVE, true);
  update_active();
}

int cl_commander_base::count_consoles()
{
  int n = 0;
  for (int i = 0; i < cons->count; i++) {
    cl_console_base *c = static_cast<cl_console_base *>(cons->at(i));
    if (c && c->counted())
      n++;
  }
  return n;
}

void cl_commander_base::add_console(cl_console_base *console)
{
  if (!console)
    return;
  int index = cons->add(console);
  // The list index becomes the id before init runs, so init can already use it.
  console->set_id(index);
  console->init();
  update_active();
}

void cl_commander_base::delete_console(cl_console_base *console)
{
  if (!console)
    return;
  cons->remove_item(console);
  // Called after the removal and before the delete, so a rebuilt polling list does not pick up the
  // dying console.
  update_active();
  if (actual_console == console)
    actual_console = nullptr;
  if (frozen_console == console)
    frozen_console = nullptr;
  delete console;
}

cl_console_base *cl_commander_base::output_console()
{
  // The frozen console takes precedence here, the reverse of printing_console.
  if (frozen_console)
    return frozen_console;
  if (actual_console)
    return actual_console;
  return app ? app->stdout_console : nullptr;
}
