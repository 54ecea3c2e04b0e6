// The application's commands: configuration, version, help, leaving a
// console or the program, command files, echo, expressions, developer
// switches, and the show, get and set families.
#ifndef CONSOLE_CMDS_APP_H
#define CONSOLE_CMDS_APP_H

#include "console/cmd_build.h"

class cl_conf_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_UC;
};
class cl_conf_objects_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
class cl_conf_types_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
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
class cl_show_option_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
class cl_show_error_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
class cl_show_console : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};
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
class cl_set_console_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_APP;
};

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

// Printers of the configuration and show commands.
class cl_f;
class cl_error_class;
// The object and its children, each level indented two more.
void print_object_tree(cl_console_base *con, int indent, cl_base *object);
// The error class with its type, own and effective state, then its
// children.
void print_error_class_tree(cl_console_base *con, int indent, cl_error_class *error_class);
// One line on the stream: name, type, descriptor, port and modes.
void print_stream_info(cl_console_base *con, cl_f *stream);

#endif
