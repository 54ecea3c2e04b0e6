// Helpers of the command-set builders: a command appended, initialised and
// given its aliases; a super command's subcommand set found or made.
#ifndef CONSOLE_CMD_BUILD_H
#define CONSOLE_CMD_BUILD_H

#include <initializer_list>

#include "console/cmd.h"
#include "console/cmd_args.h"

// Declares the body of a level in a command class.
#define CMD_WORK_APP int do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con) override
#define CMD_WORK_SIM int do_work_sim(cl_sim *sim, cl_cmdline *cmdline, cl_console_base *con) override
#define CMD_WORK_UC int do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con) override
#define CMD_WORK int do_work(cl_cmdline *cmdline, cl_console_base *con) override

// A command class that only sets its texts.
#define CMD_TEXTS_CLASS(name, base)                                                                \
  class name : public base                                                                         \
  {                                                                                                \
  public:                                                                                          \
    using base::base;                                                                              \
    void init_texts() override;                                                                    \
  }

// The texts of a class.
#define CMD_TEXTS(name, syntax, short_help, long_help)                                             \
  void name::init_texts() { set_help(syntax, short_help, long_help); }

template <class C>
C *append_cmd(cl_cmdset *set, C *cmd, std::initializer_list<const char *> aliases = {})
{
  set->add(cmd);
  cmd->init();
  for (const char *a : aliases)
    cmd->add_name(a);
  return cmd;
}

template <class C>
C *append_cmd(cl_cmdset *set, int level, const char *name, bool repeat,
              std::initializer_list<const char *> aliases = {})
{
  return append_cmd(set, new C(level, name, repeat), aliases);
}

// The subcommand set of the super command of that name in the set, or a new
// empty set (found tells which).
inline cl_cmdset *super_subset(cl_cmdset *set, const char *name, cl_cmd **found)
{
  *found = set->find_by_name(name);
  cl_cmdset *sub = *found ? (*found)->subcommands() : nullptr;
  if (!sub) {
    *found = nullptr;
    sub = new cl_cmdset();
  }
  return sub;
}

// A new super command of level 0 owning the subcommand set, appended.
inline cl_super_cmd *append_super(cl_cmdset *set, const char *name, cl_cmdset *sub)
{
  return append_cmd(set, new cl_super_cmd(operate_on_none, name, false, sub));
}

// The integer of a number argument; a word that is not a number gives 0.
inline int32_t number_of(cl_cmd_arg *a)
{
  return dynamic_cast<cl_cmd_int_arg *>(a) ? a->int_value : 0;
}

#endif
