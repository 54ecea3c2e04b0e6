// The application's entries to the command language: texts run as command
// lines, texts evaluated as expressions.
#include "console/app.h"
#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/expression.h"
#include "framework/sim.h"

namespace {

struct console_messages : cl_expr_messages
{
  explicit console_messages(cl_app *a) : app(a) {}
  void parser_error(const char *text) override
  {
    app->console_cprintf("error", "Parser error: %s\n", text);
  }
  cl_app *app;
};

}  // namespace

t_mem cl_app::eval_expression(const chars &expr)
{
  const bool nested = eval_depth > 0;
  const uint32_t outer = expression_result;
  expression_result = 0;
  eval_depth++;
  console_messages messages(this);
  uint32_t v = 0;
  if (parse_expression(expr.c_str(), sim ? sim->uc() : nullptr, &messages, &v) == expr_accepted)
    expression_result = v;
  eval_depth--;
  const uint32_t result = expression_result;
  if (nested)
    expression_result = outer;
  return result;
}

int cl_app::exec_command(const chars &cmd)
{
  exec_command_on(cmd, commander ? commander->output_console() : nullptr);
  return 0;
}

// Each command of the text in turn; a word that names no command makes its
// command an expression, whose value is printed.
void cl_app::exec_command_on(const chars &cmd, cl_console_base *con)
{
  if (!con)
    return;
  // What the commands print through the application goes to the console
  // that runs them.
  cl_console_base *was_actual = commander ? commander->actual_console : nullptr;
  if (commander)
    commander->actual_console = con;
  chars text(cmd);
  while (!text.empty()) {
    con->end_redirection();
    cl_cmdline *line = new cl_cmdline(this, text.c_str(), con);
    line->clear_rest();
    line->split();
    cl_cmdset *set = commander ? commander->cmdset : nullptr;
    if (cl_cmd *c = set ? set->find_cmd(line) : nullptr)
      c->work(this, line, con);
    else if (line->has_name() && line->get_command_text() && *line->get_command_text()) {
      t_mem v = eval_expression(chars(line->get_command_text()));
      con->set_color("result");
      con->print_expression_result(int32_t(v), nullptr);
    }
    text = chars(line->get_rest() ? line->get_rest() : "");
    delete line;
  }
  if (commander && commander->actual_console == con)
    commander->actual_console = was_actual;
}
