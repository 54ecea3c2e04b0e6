// One command of a console line while it runs: its command word (the
// object's name), its typed arguments, its raw tokens, and the text after
// the ";" that ended it.
#ifndef CONSOLE_CMDLINE_H
#define CONSOLE_CMDLINE_H

#include "console/cmd_args.h"
#include "framework/base.h"

class cl_app;
class cl_uc;
class cl_console_base;

class cl_cmdline : public cl_base
{
public:
  cl_cmdline(cl_app *the_app, const char *acmd, cl_console_base *acon);
  virtual ~cl_cmdline();

  int init() override;
  virtual void read_string_token(char **start, char **end);
  virtual void parse_redirection(char **start, char **end);
  virtual void parse_bit_arg(char *bit_text, char *colon, cl_cmd_arg *address);
  virtual void parse_bit_address(char *separator, char *token);
  virtual void parse_array_arg(char *bracket, char *token);
  virtual int token_length(const char *text);
  virtual chars copy_token(const char *text);
  virtual bool expand_commands(const char *token);
  virtual int split();
  virtual bool restart();
  virtual bool is_empty_line();
  virtual cl_cmd_arg *param(int index);
  virtual void insert_param(int index, cl_cmd_arg *arg);
  virtual bool syntax_match(cl_uc *uc, const char *syntax);
  virtual bool collect_data_list(cl_cmd_arg *first, int *index);
  virtual int param_count();
  virtual bool shift_rest();

  // The text after the ";" that ended the command, or null.
  const char *get_rest() const { return rest.c_str(); }
  const char *get_command_text() const { return cmd; }
  void clear_rest() { rest = chars(); }

  cl_app *app;
  cl_list *params;      // "command line params", owned arguments
  cl_ustrings *tokens;  // "command line tokens"
  const char *matched_syntax;
  cl_console_base *con;

private:
  void error(const char *text);
  void add_param(cl_cmd_arg *arg, bool init_it);
  void delete_params();
  void plain_token(char *token);

  char *cmd;   // owned; splitting writes terminators into it
  chars rest;
};

#endif
