// The application's commands: configuration, version, help, leaving a
// console or the program, command files, echo, expressions, developer
// switches, and the show, get and set families.
#ifndef CONSOLE_CMDS_APP_H
#define CONSOLE_CMDS_APP_H

#include "console/cmd_build.h"

CMD_TEXTS_CLASS(cl_conf_cmd, cl_cmd);
CMD_TEXTS_CLASS(cl_conf_objects_cmd, cl_cmd);
CMD_TEXTS_CLASS(cl_conf_types_cmd, cl_cmd);
class cl_show_copying_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK;
};
class cl_show_warranty_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK;
};
CMD_TEXTS_CLASS(cl_show_option_cmd, cl_cmd);
CMD_TEXTS_CLASS(cl_show_error_cmd, cl_cmd);
CMD_TEXTS_CLASS(cl_show_console, cl_cmd);
class cl_get_option_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
class cl_set_option_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
class cl_set_error_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
CMD_TEXTS_CLASS(cl_set_console_cmd, cl_cmd);

class cl_ver_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

class cl_help_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
  // Lists the commands of the set that match the word at that depth,
  // descending into subcommands for further words.
  virtual void list_matching(cl_cmdline *cmdline, int depth, cl_cmdset *set, cl_console_base *con);

  int match_count = 0;
  cl_cmd *last_match = nullptr;

private:
  void matched(cl_cmd *c, cl_console_base *con);
};

class cl_quit_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK;
};

class cl_kill_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

class cl_exec_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

class cl_echo_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

class cl_dev_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  CMD_WORK_APP;
};

class cl_expression_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

class cl_jaj_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

#endif
