// Console commands and command sets. A command carries its names (sorted;
// the first is its display name), the level it works on, whether an empty
// line repeats it, and its help texts; its work dispatches to the do-work
// operation of its level. A super command forwards to one of its
// subcommands.
#ifndef CONSOLE_CMD_H
#define CONSOLE_CMD_H

#include "framework/base.h"

class cl_app;
class cl_sim;
class cl_uc;
class cl_cmdline;
class cl_console_base;
class cl_cmdset;

// Operate-on levels.
enum cmd_level
{
  operate_on_none = 0,
  operate_on_app = 1,
  operate_on_sim = 2,
  operate_on_uc = 3,
};

class cl_cmd : public cl_base
{
public:
  cl_cmd(int level, const char *first_name, bool can_repeat);
  virtual ~cl_cmd();

  int init() override;
  virtual void init_texts() {}
  virtual void set_help(const char *syntax, const char *short_help, const char *long_help);
  virtual cl_cmdset *subcommands() { return nullptr; }
  virtual void add_name(const char *name);
  virtual bool name_match(const char *word, bool strict);
  virtual bool cmdline_match(cl_cmdline *cmdline, bool strict);
  virtual bool can_work(cl_cmdline *) { return true; }
  virtual int work(cl_app *app, cl_cmdline *cmdline, cl_console_base *con);
  virtual int do_work(cl_cmdline *cmdline, cl_console_base *con);
  virtual int do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con);
  virtual int do_work_sim(cl_sim *sim, cl_cmdline *cmdline, cl_console_base *con);
  virtual int do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con);
  virtual void print_short_help(cl_console_base *con);
  virtual void syntax_error(cl_console_base *con);

  // The alphabetically first name.
  const char *display_name();

  int operate_on;
  cl_strings *names;   // "names of a command"
  bool can_repeat;
  chars syntax;
  chars short_help;
  chars long_help;
};

class cl_cmdset : public cl_list
{
public:
  cl_cmdset();
  virtual ~cl_cmdset();

  virtual cl_cmd *find_cmd(cl_cmdline *cmdline, bool accept_last = false);
  virtual cl_cmd *find_by_name(const char *name);
  virtual void remove_by_name(const char *name);
  virtual void replace_by_name(const char *name, cl_cmd *cmd);

  cl_cmd *cmd_at(int i) { return static_cast<cl_cmd *>(at(i)); }
};

class cl_super_cmd : public cl_cmd
{
public:
  cl_super_cmd(int level, const char *first_name, bool can_repeat, cl_cmdset *subcommand_set);
  virtual ~cl_super_cmd();

  cl_cmdset *subcommands() override { return commands; }
  int work(cl_app *app, cl_cmdline *cmdline, cl_console_base *con) override;

  cl_cmdset *commands;
};

#endif
