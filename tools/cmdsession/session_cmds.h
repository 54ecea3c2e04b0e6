// The command set of the session driver: the command-language test set and
// three commands that end a console, run a command file and start a run.
#ifndef TOOLS_CMDSESSION_SESSION_CMDS_H
#define TOOLS_CMDSESSION_SESSION_CMDS_H

#include "console/app.h"
#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/tests/test_cmds.h"
#include "framework/commander_base.h"
#include "framework/sim.h"

namespace session_cmds {

// Ends the console that runs it.
struct quit_cmd : cl_cmd
{
  quit_cmd() : cl_cmd(operate_on_app, "quit", false) {}
  int do_work_app(cl_app *, cl_cmdline *, cl_console_base *) override { return 1; }
};

// Runs a command file on a console of its own.
struct exec_cmd : cl_cmd
{
  exec_cmd() : cl_cmd(operate_on_app, "exec", false) {}
  int do_work_app(cl_app *app, cl_cmdline *c, cl_console_base *con) override
  {
    // The word as typed: a name with a dot reads as a bit address.
    const char *name = c->tokens->count > 0 ? static_cast<const char *>(c->tokens->at(0)) : nullptr;
    if (!name) {
      con->printf("File name is missing\n");
      return 0;
    }
    cl_console_base *file = con->exec_file(name);
    if (!file)
      return 0;
    file->set_flag(CONS_NOWELCOME, true);
    file->set_interactive(false);
    if (cl_commander_base *cm = app ? app->get_commander() : nullptr)
      cm->add_console(file);
    else
      delete file;
    return 0;
  }
};

// Starts the simulation on the console, which it freezes.
struct go_cmd : cl_cmd
{
  go_cmd() : cl_cmd(operate_on_sim, "go", false) {}
  int do_work_sim(cl_sim *sim, cl_cmdline *, cl_console_base *con) override
  {
    sim->start(con, 0);
    return 0;
  }
};

// Fills the set with the test commands.
inline void fill(cl_cmdset *set)
{
  cl_cmdset *base = test_cmds::make_set();
  for (int i = 0; i < base->count; i++)
    set->add(base->at(i));
  base->count = 0;
  delete base;
  test_cmds::add(set, new quit_cmd);
  test_cmds::add(set, new exec_cmd);
  test_cmds::add(set, new go_cmd);
}

}  // namespace session_cmds

#endif
