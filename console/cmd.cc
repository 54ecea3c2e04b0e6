/*
 * Matches a typed command line to a command and runs it at the level the command works on.
 * cl_cmdset::find_cmd picks a command by exact name or by unambiguous beginning, and the command's
 * work() hands over to one do_work variant. A super command overrides work(): it moves the line on
 * by one word, looks that word up in its own set and calls work() on the result, so super commands
 * can nest. The console may be null, in which case messages are dropped.
 */
#include "console/cmd.h"

#include <cstdlib>
#include <cstring>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "framework/sim.h"

// ------------------------------------------------------------------ cl_cmd

cl_cmd::cl_cmd(int level, const char *first_name, bool arepeat)
  : operate_on(level), names(new cl_strings(1, 1, "names of a command")), can_repeat(arepeat)
{
  add_name(first_name);
}

cl_cmd::~cl_cmd()
{
  // The names are strdup copies made by add_name, so they are released before the list that holds
  // them.
  names->free_all();
  delete names;
}

int cl_cmd::init()
{
  init_texts();
  return 0;
}

void cl_cmd::set_help(const char *asyntax, const char *ashort, const char *along)
{
  syntax = asyntax;
  short_help = ashort;
  long_help = along;
}

void cl_cmd::add_name(const char *name)
{
  if (name)
    names->add(strdup(name));
}

const char *cl_cmd::display_name()
{
  return names->count ? static_cast<const char *>(names->at(0)) : "";
}

// A command without names matches only a null word. Otherwise strict asks for the whole name and
// non-strict for a beginning: "st" matches both "step" and "stop", and an empty word matches any
// name.
bool cl_cmd::name_match(const char *word, bool strict)
{
  if (names->count == 0)
    return word == nullptr;
  if (!word)
    return false;
  const size_t n = strlen(word);
  for (int i = 0; i < names->count; i++) {
    const char *name = static_cast<const char *>(names->at(i));
    if (strict ? strcmp(name, word) == 0 : strncmp(name, word, n) == 0)
      return true;
  }
  return false;
}

bool cl_cmd::cmdline_match(cl_cmdline *cmdline, bool strict)
{
  return name_match(cmdline ? cmdline->get_name() : nullptr, strict);
}

int cl_cmd::work(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!can_work(cmdline))
    return 0;
  // A null app leaves sim null, so the simulator and microcontroller levels report the missing
  // target and return 0; the application level gets the null app passed on.
  cl_sim *sim = app ? app->sim : nullptr;
  switch (operate_on) {
  case operate_on_app:
    return do_work_app(app, cmdline, con);
  case operate_on_sim:
    if (sim)
      return do_work_sim(sim, cmdline, con);
    if (con)
      con->color_printf("error", "There is no simulator to work on!\n");
    return 0;
  case operate_on_uc:
    if (sim && sim->uc())
      return do_work_uc(sim->uc(), cmdline, con);
    if (con)
      con->color_printf("error", "There is no microcontroller to work on!\n");
    return 0;
  default:
    return do_work(cmdline, con);
  }
}

int cl_cmd::do_work(cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->color_printf("answer", "Command \"%s\" does nothing.\n", display_name());
  return 0;
}

int cl_cmd::do_work_app(cl_app *, cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->color_printf("answer", "Command \"%s\" does nothing on application.\n", display_name());
  return 0;
}

int cl_cmd::do_work_sim(cl_sim *, cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->color_printf("answer", "Command \"%s\" does nothing on simulator.\n", display_name());
  return 0;
}

int cl_cmd::do_work_uc(cl_uc *, cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->color_printf("answer", "Command \"%s\" does nothing on microcontroller.\n",
                      display_name());
  return 0;
}

// The syntax text, padded to column 20 (a new line first when it reaches
// it), then the short help or the display name.
void cl_cmd::print_short_help(cl_console_base *con)
{
  if (!con)
    return;
  int column = 0;
  if (!syntax.empty()) {
    con->printf("%s", syntax.c_str());
    column = syntax.len();
    // A syntax of 19 characters leaves one space before the help; one of 20 gets a line of its own
    // and the help follows after 20 spaces.
    if (column >= 20) {
      con->printf("\n");
      column = 0;
    }
  }
  con->printf("%*s", 20 - column, "");
  con->printf("%s\n", short_help.empty() ? display_name() : short_help.c_str());
}

void cl_cmd::syntax_error(cl_console_base *con)
{
  if (!con)
    return;
  if (!short_help.empty())
    print_short_help(con);
  else
    con->color_printf("error", "Error: wrong syntax\n");
}

// --------------------------------------------------------------- cl_cmdset

cl_cmdset::cl_cmdset() : cl_list(5, 5, "cmdset") {}

cl_cmdset::~cl_cmdset() { free_all(); }

// An exact name wins over beginnings, so with "s" and "step" in the set, "s" still finds the
// first. In the second pass a command counts once however many of its names fit, and two fitting
// commands give null, the same as none.
cl_cmd *cl_cmdset::find_cmd(cl_cmdline *cmdline, bool)
{
  for (int i = 0; i < count; i++)
    if (cmd_at(i)->cmdline_match(cmdline, true))
      return cmd_at(i);
  cl_cmd *found = nullptr;
  int matches = 0;
  for (int i = 0; i < count; i++)
    if (cmd_at(i)->cmdline_match(cmdline, false)) {
      found = cmd_at(i);
      matches++;
    }
  return matches == 1 ? found : nullptr;
}

cl_cmd *cl_cmdset::find_by_name(const char *name)
{
  for (int i = 0; i < count; i++)
    if (cmd_at(i)->name_match(name, true))
      return cmd_at(i);
  return nullptr;
}

// One pass from the front: the command that moves into a removed one's
// place is not examined.
void cl_cmdset::remove_by_name(const char *name)
{
  if (!name)
    return;
  for (int i = 0; i < count; i++)
    if (cmd_at(i)->name_match(name, true))
      free_at(i);
}

void cl_cmdset::replace_by_name(const char *name, cl_cmd *cmd)
{
  if (!name)
    return;
  for (int i = 0; i < count; i++)
    if (cmd_at(i)->name_match(name, true)) {
      free_at(i);
      // The new command takes the freed index, which keeps the order of the set, and only the
      // first match is replaced. When no name matches, cmd is not stored and stays with the
      // caller.
      add_at(i, cmd);
      return;
    }
}

// ------------------------------------------------------------ cl_super_cmd

cl_super_cmd::cl_super_cmd(int level, const char *first_name, bool arepeat, cl_cmdset *set)
  : cl_cmd(level, first_name, arepeat), commands(set)
{
}

// The super command owns its set, so one set must not be given to two of them.
cl_super_cmd::~cl_super_cmd() { delete commands; }

int cl_super_cmd::work(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!commands)
    return 0;
  cl_cmd *sub = nullptr;
  // restart() drops the word just matched and makes the next one the name. It returns false when
  // no word is left, and then "_no_parameters_" is looked up instead.
  if (cmdline->restart()) {
    sub = commands->find_cmd(cmdline);
    if (!sub) {
      if (con)
        con->printf("Undefined subcommand: \"%s\". Try \"help %s\".\n", cmdline->get_name(),
                    display_name());
      return 0;
    }
  } else {
    sub = commands->find_by_name("_no_parameters_");
    if (!sub) {
      if (con) {
        con->printf("\"%s\" must be followed by the name of a subcommand\nList of subcommands:\n",
                    display_name());
        for (int i = 0; i < commands->count; i++)
          commands->cmd_at(i)->print_short_help(con);
      }
      return 0;
    }
  }
  return sub->work(app, cmdline, con);
}
