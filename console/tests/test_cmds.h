// A small command set for the command-language tests:
//   step (s, step) and stop       level 3, print their display name
//   show                          super command without "_no_parameters_":
//                                 show warranty, show copying
//   conf                          super command with "_no_parameters_"
//   app / sim / uc / any          one command per level, each naming its level
//   lazy_app, lazy_sim, lazy_uc, lazy  the "does nothing" defaults
//   count (r, run)                repeatable counter
//   args                          prints each argument's class and value
#ifndef CONSOLE_TESTS_TEST_CMDS_H
#define CONSOLE_TESTS_TEST_CMDS_H

#include <string>

#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/console.h"

namespace test_cmds {

struct named_cmd : cl_cmd
{
  named_cmd(int level, const char *name, const char *asyntax = "", const char *ashort = "")
    : cl_cmd(level, name, false), s(asyntax), h(ashort) {}
  void init_texts() override { set_help(s, h, ""); }
  int say(cl_console_base *con, const char *what)
  {
    con->printf("%s:%s\n", display_name(), what);
    return 0;
  }
  int do_work(cl_cmdline *, cl_console_base *con) override { return say(con, "any"); }
  int do_work_app(cl_app *, cl_cmdline *, cl_console_base *con) override { return say(con, "app"); }
  int do_work_sim(cl_sim *, cl_cmdline *, cl_console_base *con) override { return say(con, "sim"); }
  int do_work_uc(cl_uc *, cl_cmdline *c, cl_console_base *con) override
  {
    std::string a;
    for (int i = 0; i < c->param_count(); i++)
      a += std::string(" ") + (c->param(i)->get_svalue() ? c->param(i)->get_svalue() : "#");
    return say(con, ("uc" + a).c_str());
  }
  const char *s, *h;
};

// A command whose class implements none of the do-work operations.
struct lazy_cmd : cl_cmd
{
  using cl_cmd::cl_cmd;
};

struct counter_cmd : cl_cmd
{
  counter_cmd() : cl_cmd(operate_on_app, "count", true) {}
  int do_work_app(cl_app *, cl_cmdline *, cl_console_base *con) override
  {
    con->printf("count %d\n", ++n);
    return 0;
  }
  int n = 0;
};

struct args_cmd : cl_cmd
{
  args_cmd() : cl_cmd(operate_on_app, "args", false) {}
  int do_work_app(cl_app *, cl_cmdline *c, cl_console_base *con) override
  {
    for (int i = 0; i < c->param_count(); i++) {
      cl_cmd_arg *a = c->param(i);
      int32_t v = 0;
      a->get_ivalue(&v);
      con->printf("%s%s=%d%s", i ? " " : "", a->is_string() ? "str" : "arg", v,
                  a->get_svalue() ? (std::string("/") + a->get_svalue()).c_str() : "");
    }
    con->printf("\n");
    return 0;
  }
};

// Appends, initialises, then adds the aliases.
inline cl_cmd *add(cl_cmdset *set, cl_cmd *c, std::initializer_list<const char *> aliases = {})
{
  set->add(c);
  c->init();
  for (const char *a : aliases)
    c->add_name(a);
  return c;
}

inline cl_cmdset *make_set()
{
  cl_cmdset *set = new cl_cmdset;
  add(set, new named_cmd(operate_on_uc, "step", "step [count]", "Step"), { "s" });
  add(set, new named_cmd(operate_on_uc, "stop", "stop", "Stop"));
  cl_cmdset *show_set = new cl_cmdset;
  add(show_set, new named_cmd(operate_on_app, "warranty", "show warranty", "Warranty"));
  add(show_set, new named_cmd(operate_on_app, "copying", "show copying", "Copying"));
  add(set, new cl_super_cmd(operate_on_app, "show", false, show_set));
  cl_cmdset *conf_set = new cl_cmdset;
  add(conf_set, new named_cmd(operate_on_app, "_no_parameters_", "conf", "Configuration"));
  add(conf_set, new named_cmd(operate_on_app, "objects", "conf objects", "Objects"));
  add(set, new cl_super_cmd(operate_on_app, "conf", false, conf_set));
  add(set, new named_cmd(operate_on_app, "app"));
  add(set, new named_cmd(operate_on_sim, "sim"));
  add(set, new named_cmd(operate_on_uc, "uc"));
  add(set, new named_cmd(operate_on_none, "any"));
  add(set, new lazy_cmd(operate_on_app, "lazy_app", false));
  add(set, new lazy_cmd(operate_on_sim, "lazy_sim", false));
  add(set, new lazy_cmd(operate_on_uc, "lazy_uc", false));
  add(set, new lazy_cmd(operate_on_none, "lazy", false));
  add(set, new counter_cmd, { "r", "run" });
  add(set, new args_cmd);
  return set;
}

}  // namespace test_cmds

#endif
