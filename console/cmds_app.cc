/*
 * Builds the general part of the console's command tree and holds the bodies of its commands:
 * help, quitting, running command files, evaluating expressions, and showing or changing options,
 * error classes, consoles and configuration. make_command_set() hooks the command objects into a
 * set, nesting the second words under "conf", "show", "get" and "set". When a line is run, the
 * chosen command's do_work variant gets the parsed line and the console to answer on. Bodies check
 * the parameters with syntax_match() before they read converted values. They return 0 after
 * ordinary work, bad input included, and 1 where the console is to end.
 */
#include "console/cmds_app.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/licence_texts.h"
#include "framework/errors.h"
#include "framework/options.h"
#include "framework/hw.h"
#include "framework/sim.h"
#include "framework/stream.h"
#include "framework/uc.h"

// ------------------------------------------------------------------ texts

CMD_TEXTS(cl_conf_cmd, "conf", "Show simulator configuration", "")
CMD_TEXTS(cl_conf_objects_cmd, "conf objects", "Show object tree",
          "Internal command for developers only!")
CMD_TEXTS(cl_conf_types_cmd, "conf types", "Show available CPU types",
          "This command lists all available CPU types, like the -H\noption of the simulator "
          "executable.")
CMD_TEXTS(cl_ver_cmd, "version", "Version of the program", "")
CMD_TEXTS(cl_help_cmd, "help [command [subcommand]]",
          "List of known commands, or description of specified command", "")
CMD_TEXTS(cl_quit_cmd, "quit", "Close actual console",
          "Quit command closes the actual console. If -Z option was used\nto start the simulator, "
          "it will continue running.\nOtherwise it exists when last console closes.\n")
CMD_TEXTS(cl_kill_cmd, "kill", "Shutdown simulator.", "")
CMD_TEXTS(cl_exec_cmd, "exec \"file\"", "Execute commands from file",
          "Reads commands from \"file\" and executes them. This command\nopens a new console "
          "(which will use same in/out file as the\nactual one) to execute the file. This means "
          "the \"quit\" command\nin the file will not exit the simulator.")
CMD_TEXTS(cl_echo_cmd, "echo params...", "Print parameters",
          "Print all parameters \"as is\", separated by one space character.\nQuoted strings are "
          "printed as one parameter, without the quotes.")
CMD_TEXTS(cl_expression_cmd, "expression [/format] expr", "Evaluate the expression and print result",
          "Parameter of the command is interpreted as an expression,\nthe value evaluated and the "
          "result is printed.\nOptional format specifier can be used to specify output format,\n"
          "for example printing 0xa5f can be formatted as:\n /x hexadecimal, without prefix: 5fa\n"
          " /X hexadecimal with 0x prefix: 0x5fa\n /$ hexadecimal with $ prefix: $5fa\n /0 "
          "hexadecimal with 0x prefix, leading zeros to length 8: 0x00000a5f\n /d signed 32 bit "
          "decimal (default): 2655\n /o octal: 5137\n /u unsigned 32 bit decimal: 2655\n /b 32 bit "
          "binary without prefix: 00000000000000000000101001011111\n /B C style boolean value with "
          "1|0: 1\n /L logical boolean value with T|F: T\n /c ascii character in C style escape: "
          "'\\5137'\n /n print nothing\nIf more format characters are specified then result is "
          "printed in all\nrequested formats.\n")
CMD_TEXTS(cl_jaj_cmd, "jaj [val]", "Internal command for developers", "")
CMD_TEXTS(cl_show_copying_cmd, "show copying", "Conditions for redistributing copies of Vimtel", "")
CMD_TEXTS(cl_show_warranty_cmd, "show warranty", "Various kinds of warranty you do not have", "")
CMD_TEXTS(cl_show_option_cmd, "show option [name]", "Show internal data of options", "")
CMD_TEXTS(cl_show_error_cmd, "show error", "Show class of errors", "")
CMD_TEXTS(cl_show_console, "", "", "")
CMD_TEXTS(cl_get_option_cmd, "get option name", "Get value of an option", "")
CMD_TEXTS(cl_set_option_cmd, "set option name|nr value", "Set value of an option", "")
CMD_TEXTS(cl_set_error_cmd, "set error error_name on|off|unset", "Set value of an error", "")
CMD_TEXTS(cl_set_console_cmd, "set console interactive [on|off]|noninteractive|raw|edited",
          "Set console parameters", "")

// --------------------------------------------------------------- builder

void cl_app::make_command_set(cl_cmdset *set)
{
  // A null set is accepted and leaves everything untouched, so nothing is allocated for it.
  if (!set)
    return;
  // The "conf" subcommands are gathered in a set of their own first, then hung under the word
  // "conf" in one step. Unlike "show", "get" and "set" below, no earlier "conf" entry is looked
  // for.
  cl_cmdset *conf = new cl_cmdset();
  append_cmd<cl_conf_cmd>(conf, operate_on_uc, "_no_parameters_", false);
  append_cmd<cl_conf_objects_cmd>(conf, operate_on_app, "objects", false);
  append_cmd<cl_conf_types_cmd>(conf, operate_on_app, "types", false);
  append_super(set, "conf", conf)
    ->set_help("conf [subcommand]", "Information about simulator",
               "Show information about the simulator's version, type of the\nsimulated "
               "microcontroller/cpu, and list simulated hardware\nelements, peripherals");

  append_cmd<cl_ver_cmd>(set, operate_on_app, "version", false);
  append_cmd<cl_help_cmd>(set, operate_on_app, "help", false, {"?"});
  append_cmd<cl_quit_cmd>(set, operate_on_none, "quit", false, {"exit"});
  append_cmd<cl_kill_cmd>(set, operate_on_app, "kill", false);
  append_cmd<cl_exec_cmd>(set, operate_on_app, "exec", false);
  append_cmd<cl_echo_cmd>(set, operate_on_app, "echo", false, {"print"});
  append_cmd<cl_dev_cmd>(set, operate_on_app, "dev", false);
  append_cmd<cl_expression_cmd>(set, operate_on_app, "expression", false, {"let"});
  append_cmd<cl_jaj_cmd>(set, operate_on_app, "jaj", false);

  // These words may already have an entry in the set, so the subcommands are added to whatever
  // super_subset() hands back. A null found means the word has no entry yet, and only then is the
  // sub set wrapped in a new one; doing it unconditionally would enter the word twice.
  cl_cmd *found;
  cl_cmdset *sub = super_subset(set, "show", &found);
  append_cmd<cl_show_copying_cmd>(sub, operate_on_none, "copying", false);
  append_cmd<cl_show_warranty_cmd>(sub, operate_on_none, "warranty", false);
  append_cmd<cl_show_option_cmd>(sub, operate_on_app, "option", false);
  append_cmd<cl_show_error_cmd>(sub, operate_on_app, "error", false);
  append_cmd<cl_show_console>(sub, operate_on_app, "console", false);
  if (!found)
    append_super(set, "show", sub)
      ->set_help("show subcommand", "Generic command for showing things about", "Long of show");

  sub = super_subset(set, "get", &found);
  append_cmd<cl_get_option_cmd>(sub, operate_on_app, "option", false);
  if (!found)
    append_super(set, "get", sub)->set_help("get subcommand", "Get value of different objects", "");

  sub = super_subset(set, "set", &found);
  append_cmd<cl_set_option_cmd>(sub, operate_on_app, "option", false);
  append_cmd<cl_set_error_cmd>(sub, operate_on_app, "error", false);
  append_cmd<cl_set_console_cmd>(sub, operate_on_app, "console", false);
  if (!found)
    append_super(set, "set", sub)
      ->set_help("set subcommand", "Set value of different objects", "Long of set");
}

// ----------------------------------------------------------------- bodies

int cl_ver_cmd::do_work_app(cl_app *, cl_cmdline *, cl_console_base *con)
{
  if (con)
    con->printf("%s\n", framework_version);
  return 0;
}

// The return value is the whole effect: 1 ends this console, while the simulator's state is left
// alone, in contrast to "kill".
int cl_quit_cmd::do_work(cl_cmdline *, cl_console_base *) { return 1; }

int cl_kill_cmd::do_work_app(cl_app *app, cl_cmdline *, cl_console_base *)
{
  // The quit bit is or-ed in so that the other state bits survive. Without a simulator the command
  // still returns 1, just as "quit" does.
  if (app && app->sim)
    app->sim->state |= SIM_QUIT;
  return 1;
}

int cl_exec_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  // The match has to succeed before param(0) is used: it guarantees one string parameter and
  // leaves its text in converted.string.
  if (!cmdline->syntax_match(nullptr, "s")) {
    syntax_error(con);
    return 0;
  }
  cl_cmd_arg *a = cmdline->param(0);
  const char *name = a->converted.string.text;
  if (!name || !*name) {
    syntax_error(con);
    return 0;
  }
  // This open is only a probe. It lets an unreadable file be reported on stderr before a console
  // is made for it; the handle is closed at once and exec_file() gets the name, not the handle.
  FILE *f = fopen(name, "r");
  if (!f) {
    fprintf(stderr, "Error opening file: %s\n", name);
    return 0;
  }
  fclose(f);
  if (!con)
    return 0;
  cl_console_base *file_con = con->exec_file(name);
  if (!file_con)
    return 0;
  // Both settings are made before the console is handed to the commander, so it is already
  // non-interactive and without a welcome when it joins the others.
  file_con->set_flag(CONS_NOWELCOME, true);
  file_con->set_interactive(false);
  // Ownership ends here one way or the other: the commander takes the new console, or it is
  // deleted because there is no commander to run it.
  if (cl_commander_base *c = app ? app->get_commander() : nullptr)
    c->add_console(file_con);
  else
    delete file_con;
  return 0;
}

int cl_echo_cmd::do_work_app(cl_app *, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!con)
    return 0;
  con->set_color("answer");
  bool printed = false;
  for (int i = 0; i < cmdline->param_count(); i++) {
    cl_cmd_arg *a = cmdline->param(i);
    // as_string() is what prepares converted.string, so it must come before the text is read. A
    // parameter that cannot be taken as a string is skipped.
    if (!a || !a->as_string())
      continue;
    if (i > 0)
      con->printf(" ");
    con->printf("%s", a->converted.string.text ? a->converted.string.text : "");
    printed = true;
  }
  // The line end depends on something having been printed, so a bare "echo" gives no output at
  // all, not an empty line.
  if (printed)
    con->printf("\n");
  return 0;
}

int cl_dev_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  if (con)
    con->set_color("answer");
  for (int i = 0; i < cmdline->param_count(); i++) {
    cl_cmd_arg *a = cmdline->param(i);
    if (!a || !a->as_string())
      continue;
    // Each parameter is run as a command line of its own on a fresh console that collects its
    // output as text. The collected text belongs to that console, so it is printed before the
    // delete. It goes to the process's stdout, not to con; con only has its colour set.
    cl_console_sout *s = new cl_console_sout(app);
    s->init();
    app->exec_command_on(chars(a->converted.string.text ? a->converted.string.text : ""), s);
    printf("got: \"%s\"\n", s->get_text());
    fflush(stdout);
    delete s;
  }
  return 0;
}

int cl_expression_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  // Splitting a line writes terminators into its command text, so the line is restarted before
  // that text is read. The words are then cut from a copy here, and the parsed parameters are not
  // used.
  cmdline->restart();
  const char *text = cmdline->get_command_text();
  if (!text || !*text || !con)
    return 0;
  chars words(text);
  con->set_color("result");
  chars format;
  chars w = words.token(" \r\n\v\r");
  while (!w.empty()) {
    // A word starting with "/" is kept as the format for the next expression only. With "/x 10
    // 20", 10 is printed using "/x" and 20 in the default format, because format is cleared after
    // each result. Of two formats in a row, the later one replaces the earlier.
    if (w.c_str()[0] == '/')
      format = w;
    else {
      t_mem v = app->eval_expression(w);
      // The value is narrowed to 32 signed bits before printing, so a result of 0xffffffff is
      // passed on as -1. A null format asks for the default output.
      con->print_expression_result(int32_t(v), format.empty() ? nullptr : format.c_str());
      format = chars();
    }
    w = words.token(" \n\r\v\t");
  }
  con->set_color("answer");
  return 0;
}

int cl_jaj_cmd::do_work_app(cl_app *, cl_cmdline *cmdline, cl_console_base *con)
{
  // Either setting changes only if its parameter is present, so "jaj" alone just reports the
  // current values. "jaj 1 16" turns tracing on, stores 16 and answers "1 16".
  if (cl_cmd_arg *a = cmdline->param(0))
    debug_trace = number_of(a) != 0;
  if (cl_cmd_arg *a = cmdline->param(1))
    trace_word = uint32_t(number_of(a));
  if (con)
    con->printf("%d %d\n", debug_trace ? 1 : 0, int(trace_word));
  return 0;
}

// ------------------------------------------------------------------- help

void cl_help_cmd::matched(cl_cmd *c, cl_console_base *con)
{
  // The count and the last match are kept in the command object because matches are found at
  // different depths of the recursion. do_work_app() reads them afterwards to choose between
  // details, a plain list and "No such command."
  match_count++;
  last_match = c;
  c->print_short_help(con);
}

void cl_help_cmd::list_matching(cl_cmdline *cmdline, int depth, cl_cmdset *set,
                                cl_console_base *con)
{
  // Here depth is the index of the parameter that names a command on this level of the tree. For
  // "help show option" the caller matches "show" with parameter 0 and comes here with depth 1; as
  // 1 + 1 reaches the count of 2, a matching "option" is reported. With words left over, the
  // search goes down only through commands that have subcommands, so extra words after a plain
  // command match nothing.
  for (int i = 0; set && i < set->count; i++) {
    cl_cmd *c = set->cmd_at(i);
    if (!c)
      continue;
    if (depth >= cmdline->param_count())
      return;
    if (!c->name_match(cmdline->param(depth)->get_svalue(), false))
      continue;
    if (depth + 1 >= cmdline->param_count())
      matched(c, con);
    else if (c->subcommands())
      list_matching(cmdline, depth + 1, c->subcommands(), con);
  }
}

int cl_help_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_cmdset *set = app && app->commander ? app->commander->cmdset : nullptr;
  if (!set)
    return 0;
  // Without parameters only the top level is listed, one short line for each command, and
  // subcommands are not entered.
  if (cmdline->param_count() == 0) {
    for (int i = 0; i < set->count; i++)
      if (set->cmd_at(i))
        set->cmd_at(i)->print_short_help(con);
    return 0;
  }
  // The command object outlives one run, so both members are reset here; otherwise matches of an
  // earlier "help" would be added to this one.
  match_count = 0;
  last_match = nullptr;
  const char *word = cmdline->param(0)->get_svalue();
  for (int i = 0; i < set->count; i++) {
    cl_cmd *c = set->cmd_at(i);
    if (!c || !word || !c->name_match(word, false))
      continue;
    if (cmdline->param_count() == 1)
      matched(c, con);
    else if (c->subcommands())
      list_matching(cmdline, 1, c->subcommands(), con);
  }
  if (!con)
    return 0;
  // Names, subcommands and the long text are shown only for a single match. With two or more, the
  // short lines already printed by matched() are the whole answer.
  if (match_count == 1 && last_match) {
    con->printf("Alternate name(s) of command:");
    for (int i = 0; i < last_match->names->count; i++)
      con->printf(" %s", static_cast<const char *>(last_match->names->at(i)));
    con->printf("\n");
    if (cl_cmdset *sub = last_match->subcommands()) {
      con->printf("\"%s\" must be followed by the name of a subcommand\nList of subcommands:\n",
                  last_match->display_name());
      for (int i = 0; i < sub->count; i++)
        if (sub->cmd_at(i))
          sub->cmd_at(i)->print_short_help(con);
    }
    if (!last_match->long_help.empty())
      con->printf("%s\n", last_match->long_help.c_str());
  } else if (match_count == 0)
    con->printf("No such command.\n");
  return 0;
}

// Options and error classes.

namespace {

// Null and empty names are treated alike, so the result can go straight to "%s" or be compared as
// a string.
const char *name_or_unknown(const char *n) { return n && *n ? n : "(unknown)"; }

void print_option_line(cl_console_base *con, int i, cl_option *o)
{
  // An option may have no creator; it then prints as "(unknown)". The index i is passed in by the
  // caller because it is the number a user can give to "set option".
  cl_base *creator = o->get_creator();
  con->printf("%2d. %s(by %s): ", i, name_or_unknown(o->get_name()),
              name_or_unknown(creator ? creator->get_name() : nullptr));
  o->print(con);
  con->printf(" - %s\n", o->get_help() ? o->get_help() : "");
}

const char *text_at(cl_cmdline *cmdline, int i)
{
  // A missing parameter or null text becomes "", so callers can use strcmp() and strlen() without
  // a check. It reads the converted value, so it is called only after a successful syntax_match().
  cl_cmd_arg *a = cmdline->param(i);
  return a && a->converted.string.text ? a->converted.string.text : "";
}

}  // namespace

int cl_get_option_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_options *options = app->get_options();
  // The name must match exactly, including case. If the parameter does not fit, the error is
  // reported, named stays false and the loop below lists every option that is not hidden.
  const bool named = cmdline->param(0) && cmdline->syntax_match(nullptr, "s");
  if (cmdline->param(0) && !named)
    syntax_error(con);
  const char *name = named ? text_at(cmdline, 0) : nullptr;
  for (int i = 0; i < options->count; i++) {
    cl_option *o = options->get_option_at(i);
    // Hidden options are passed over but still use up their index, so the printed numbers can have
    // gaps. That keeps them equal to the indexes "set option" accepts.
    if (!o || o->is_hidden())
      continue;
    if (name && (!o->get_name() || strcmp(o->get_name(), name) != 0))
      continue;
    print_option_line(con, i, o);
  }
  return 0;
}

int cl_set_option_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_options *options = app->get_options();
  // The lookup result is dereferenced only when the count is exactly 1. With none or several
  // matches a message is printed and no option is changed.
  auto set_by_creator = [&](const char *name, const char *creator, const char *value) {
    const int n = options->count_named_by_creator(name, creator);
    if (n >= 2)
      con->printf("Ambiguous option name, use number instead\n");
    else if (n == 0)
      con->printf("Option does not exist\n");
    else
      options->get_option_by_creator_name(name, creator)->set_value_text(value);
  };
  // The form with a number is tried first and takes the parameter as an index into the option
  // list. The conversion to a signed value turns 0xffffffff into -1, which the test below refuses
  // before the list is asked.
  if (cmdline->syntax_match(nullptr, "ns")) {
    const int index = int(int32_t(cmdline->param(0)->converted.number));
    cl_option *o = index >= 0 ? options->get_option_at(index) : nullptr;
    if (!o)
      con->printf("Option does not exist\n");
    else
      o->set_value_text(text_at(cmdline, 1));
  } else if (cmdline->syntax_match(nullptr, "sss"))
    set_by_creator(text_at(cmdline, 0), text_at(cmdline, 1), text_at(cmdline, 2));
  else if (cmdline->syntax_match(nullptr, "ss")) {
    // A name that occurs once is enough. If several options share it, this console's own name is
    // taken as the creator, so the option made under that name is the one set. If that does not
    // single one out either, set_by_creator() reports it.
    const char *name = text_at(cmdline, 0);
    const int n = options->count_named(name);
    if (n == 0)
      con->printf("Option does not exist\n");
    else if (n == 1)
      options->get_option(name)->set_value_text(text_at(cmdline, 1));
    else
      set_by_creator(name, name_or_unknown(con->get_name()), text_at(cmdline, 1));
  } else {
    syntax_error(con);
    con->printf("Option does not exist\n");
  }
  return 0;
}

int cl_set_error_cmd::do_work_app(cl_app *, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline->syntax_match(nullptr, "ss")) {
    syntax_error(con);
    return 0;
  }
  const char *name = text_at(cmdline, 0);
  const char *value = text_at(cmdline, 1);
  cl_error_class *found = nullptr;
  cl_list *classes = registered_error_classes();
  // Names are compared without regard to case, and the first match ends the loop through the test
  // on found.
  for (int i = 0; classes && i < classes->count && !found; i++) {
    cl_error_class *c = static_cast<cl_error_class *>(classes->at(i));
    if (c && c->get_name() && strcasecmp(c->get_name(), name) == 0)
      found = c;
  }
  if (!found) {
    con->printf("Error %s not found\n", name);
    return 0;
  }
  // A value of one letter, or none, gives second as 0. The tests on first and second below are
  // needed because strchr() finds the terminator when asked for 0, which would make an empty value
  // match the first branch; as it is, an empty value ends as a bad one.
  const size_t len = strlen(value);
  const char first = value[0], second = len >= 2 ? value[1] : 0;
  // The order of the tests decides. "unset" is caught by its "u" before its "n" could mean on;
  // "on" is found by its second letter; "no" fails that test and is off by its first letter; "off"
  // gets through to the last test. The states stored are 0 unset, 1 on and 2 off. A class without
  // a parent has nothing to inherit from, so unsetting it leaves its state as it was.
  if (first && strchr("uU-?", first)) {
    if (found->parent_class())
      found->on = 0;
  } else if (first && strchr("1tTyY", first))
    found->on = 1;
  else if (second && strchr("nN", second))
    found->on = 1;
  else if (first && strchr("0fFnN", first))
    found->on = 2;
  else if (second && strchr("fF", second))
    found->on = 2;
  else
    con->printf("Bad value (%s)\n", value);
  return 0;
}

// The licence.

namespace {

void print_lines(const char *text, cl_console_base *con)
{
  // Text is cut at each newline and every piece is printed with "%s\n", so a percent sign in it is
  // not taken as a format. Blank lines are kept, a last line without a newline gets one, and a
  // final newline does not add an empty line.
  for (const char *p = text; *p;) {
    const char *end = strchr(p, '\n');
    const std::string line = end ? std::string(p, end) : std::string(p);
    con->printf("%s\n", line.c_str());
    if (!end)
      break;
    p = end + 1;
  }
}

}  // namespace

int cl_show_copying_cmd::do_work(cl_cmdline *, cl_console_base *con)
{
  print_lines(licence_copying_text, con);
  return 0;
}

int cl_show_warranty_cmd::do_work(cl_cmdline *, cl_console_base *con)
{
  print_lines(licence_warranty_text, con);
  return 0;
}

// Configuration.

namespace {

// The table entry the controller was made from: the one it keeps, else the
// one the simulator chooses for the program's controller (the "cpu_type"
// option or the table's first entry).
const controller_type_entry *type_entry_of(cl_uc *uc)
{
  // A null result has to be expected by the caller: it comes back when there is no type table, or
  // when the controller has neither a type of its own nor a simulator.
  if (!controller_type_table)
    return nullptr;
  if (uc->type)
    return static_cast<const controller_type_entry *>(uc->type);
  // The call needs somewhere to put a name, but only the entry it returns is of use here.
  chars type_name;
  return uc->get_sim() ? uc->get_sim()->controller_type(type_name) : nullptr;
}

const char *name_or(cl_base *object, const char *def)
{
  // A null object gives the default just as a null or empty name does, so callers can pass the
  // result of a lookup directly.
  const char *n = object ? object->get_name() : nullptr;
  return n && *n ? n : def;
}

}  // namespace

int cl_conf_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  if (!con)
    return 0;
  // Only the version line depends on quiet mode; the controller and its hardware are listed
  // regardless. Without a current application the version is printed.
  if (!(current_application && current_application->is_quiet()))
    con->printf("Vimtel version %s\n", framework_version);
  // The line is left open so that the subtype can follow on it when the type entry has one; the
  // newline comes after that.
  con->printf("Type of microcontroller: %s", uc->id_string());
  const controller_type_entry *e = type_entry_of(uc);
  if (e && e->subtype_text && *e->subtype_text)
    con->printf(" %s", e->subtype_text);
  con->printf("\n");
  con->printf("Controller has %d hardware element(s).\n", uc->hw_count());
  // Empty slots are skipped in the list though hw_count() includes them, so the number announced
  // above can be larger than the number of lines.
  for (int i = 0; i < uc->hw_count(); i++)
    if (cl_hw *h = uc->hw_at(i))
      con->printf("  %3s %s[%d]\n", h->on ? "on" : "off", h->get_hw_name(), h->number);
  return 0;
}

void print_object_tree(cl_console_base *con, int indent, cl_base *object)
{
  if (!object)
    return;
  // "%*s" with an empty string prints indent spaces. Each level adds two, and the recursion ends
  // only at objects without children, so the child lists must not form a cycle.
  con->printf("%*s%s\n", indent, "", name_or(object, "unknown"));
  cl_list *children = object->get_children();
  for (int i = 0; children && i < children->count; i++)
    print_object_tree(con, indent + 2, static_cast<cl_base *>(children->at(i)));
}

int cl_conf_objects_cmd::do_work_app(cl_app *, cl_cmdline *, cl_console_base *con)
{
  // The walk starts at the root error class. Its name is printed here at the margin and its
  // children start at indent 2, which continues the layout of print_object_tree().
  cl_error_class *root = find_root_error_class();
  if (!root || !con)
    return 0;
  con->printf("%s\n", name_or(root, "unknown"));
  cl_list *children = root->get_children();
  for (int i = 0; children && i < children->count; i++)
    print_object_tree(con, 2, static_cast<cl_base *>(children->at(i)));
  return 0;
}

int cl_conf_types_cmd::do_work_app(cl_app *, cl_cmdline *, cl_console_base *con)
{
  if (!con)
    return 0;
  // A missing table is a valid setup and means there is no choice of CPU type, so it gets a
  // message of its own instead of an empty table.
  if (!controller_type_table) {
    con->printf("CPU type is not selectable\n");
    return 0;
  }
  con->printf("%-20s%-30s%-30s\n", "Parameter", "Family", "Subtype");
  // An entry with a null type_name ends the table, so each new type must go before it. The widths
  // 20, 30 and 30 are minimums: longer text is not cut, it pushes the next column to the right.
  for (const controller_type_entry *e = controller_type_table; e->type_name; e++)
    con->printf("%-20s%-30s%-30s\n", e->type_name, e->family ? e->family : "",
                e->subtype_text ? e->subtype_text : "");
  return 0;
}

// Show.

int cl_show_option_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  const char *name = nullptr;
  // No parameter and a parameter that does not fit both leave name null, which selects all
  // options; only the second also reports a syntax error.
  if (cmdline->param(0)) {
    if (cmdline->syntax_match(nullptr, "s"))
      name = text_at(cmdline, 0);
    else
      syntax_error(con);
  }
  cl_options *options = app->get_options();
  for (int i = 0; i < options->count; i++) {
    cl_option *o = options->get_option_at(i);
    // Hidden options are included here, unlike in "get option", and are marked as such in the
    // output.
    if (!o || (name && (!o->get_name() || strcmp(o->get_name(), name) != 0)))
      continue;
    con->printf("%d. %s (%p): ", i, name_or_unknown(o->get_name()), static_cast<void *>(o));
    o->print(con);
    con->printf(" - %s\n", o->get_help() ? o->get_help() : "");
    con->printf("  Type: %s\n", o->get_type_name());
    con->printf("  Hidden: %s\n", o->is_hidden() ? "True" : "False");
    cl_list *users = o->get_users();
    const int user_count = users ? users->count : 0;
    con->printf("  Creator: \"%s\"\n  %d Users:\n", name_or(o->get_creator(), "(unknown)"),
                user_count);
    for (int j = 0; j < user_count; j++) {
      cl_optref *r = static_cast<cl_optref *>(users->at(j));
      con->printf("    %2d. owner(s)=\"%s\"\n", j, name_or(r ? r->get_owner() : nullptr, "(unknown)"));
    }
    if (i < options->count - 1)
      con->printf("\n");
  }
  return 0;
}

void print_error_class_tree(cl_console_base *con, int indent, cl_error_class *error_class)
{
  if (!error_class)
    return;
  static const char *const own_states[] = { "unset", "on", "off" };
  // The first word of the line comes from the class's type value; values other than the three
  // named ones show as "untyped".
  const char *type = error_class->type == err_unclassified ? "unclassified"
                     : error_class->type == err_error      ? "error"
                     : error_class->type == err_warning    ? "warning"
                                                           : "untyped";
  // The first state set on the way up decides; none set means on.
  int effective = 0;
  // Both the class's own state and the one in force are printed. An unset class under a parent
  // that is off reads "[unset/OFF]": its own 0 sends the loop on to the parent, whose 2 stops it.
  // If the loop runs past the top with 0, the result is "[unset/ON]".
  for (cl_error_class *c = error_class; c && !effective; c = c->parent_class())
    effective = c->on;
  // The range test keeps an unexpected value from indexing outside own_states; such a state prints
  // as nothing.
  const char *own = error_class->on >= 0 && error_class->on <= 2 ? own_states[error_class->on] : "";
  con->printf("%*s%s: %s [%s/%s]\n", indent, "", type, name_or(error_class, "unknown"), own,
              effective == 0 || effective == err_on ? "ON" : "OFF");
  cl_list *children = error_class->get_children();
  for (int i = 0; children && i < children->count; i++)
    print_error_class_tree(con, indent + 2, static_cast<cl_error_class *>(children->at(i)));
}

int cl_show_error_cmd::do_work_app(cl_app *, cl_cmdline *, cl_console_base *con)
{
  cl_list *classes = registered_error_classes();
  for (int i = 0; con && classes && i < classes->count; i++) {
    cl_error_class *c = static_cast<cl_error_class *>(classes->at(i));
    // Only classes without a parent start a tree. The others are reached through their parents'
    // child lists and would appear a second time if they were started here too.
    if (c && !c->parent_class())
      print_error_class_tree(con, 0, c);
  }
  return 0;
}

void print_stream_info(cl_console_base *con, cl_f *stream)
{
  // The caller has already printed " <" or " >", so a missing stream still has to end that line.
  if (!stream) {
    con->printf("\n");
    return;
  }
  // This table is indexed by the stream's type value, so its order must follow that numbering. A
  // new type needs an entry here and a higher limit in the test below, or it prints as "undef".
  static const char *const types[] = { "unknown", "file",   "char",    "socket",
                                       "listener", "pipe", "console", "serial" };
  const char *type = stream->type >= 0 && stream->type <= 7 ? types[stream->type] : "undef";
  const char *file_name = stream->get_file_name();
  // The fields are joined by commas on one line: an open file with id 5 and server port 0 could
  // read "a.txt",file,5,0,non-tty,raw. The echo target, telnet and escape marks are added only
  // when present.
  con->printf("\"%s\",%s,", file_name ? file_name : "", type);
  con->printf("%d,%d,", stream->file_id, stream->server_port);
  con->printf("%s,%s", stream->terminal ? "tty" : "non-tty",
              stream->get_line_editing() ? "cooked" : "raw");
  if (cl_f *echo = stream->get_echo())
    con->printf("(echo>%d)", echo->file_id);
  if (stream->get_telnet())
    con->printf(",telnet");
  if (stream->get_escape())
    con->printf(",esc");
  con->printf("\n");
}

int cl_show_console::do_work_app(cl_app *app, cl_cmdline *, cl_console_base *con)
{
  cl_commander_base *commander = app->get_commander();
  if (!commander || !con)
    return 0;
  // Each flag is shown by one letter, upper case when set and lower case when clear, in the order
  // of this table. With only the interactive and echo flags set, a console shows "dfawIE". The "A"
  // belongs to CONS_INACTIVE, so a capital A marks an inactive console.
  static const struct
  {
    int flag;
    char letter;
  } letters[] = { { CONS_DEBUG, 'D' },     { CONS_FROZEN, 'F' },      { CONS_INACTIVE, 'A' },
                  { CONS_NOWELCOME, 'W' }, { CONS_INTERACTIVE, 'I' }, { CONS_ECHO, 'E' } };
  // The consoles described are the commander's, while the output goes to con, the one that asked;
  // it may itself be among them.
  for (int i = 0; i < commander->cons->count; i++) {
    cl_console_base *c = static_cast<cl_console_base *>(commander->cons->at(i));
    if (!c)
      continue;
    con->printf("%d %s %s(%d) ", c->get_id(), c->get_name() ? c->get_name() : "",
                c->keeps_alive ? "PrevQuit" : "", c->keeps_alive);
    for (const auto &l : letters)
      con->printf("%c", c->get_flag(l.flag) ? l.letter : char(tolower(l.letter)));
    con->printf("\n");
    con->printf(" <");
    print_stream_info(con, c->input());
    con->printf(" >");
    print_stream_info(con, c->output());
  }
  return 0;
}

// Console settings.

int cl_set_console_cmd::do_work_app(cl_app *app, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_uc *uc = app && app->sim ? app->sim->uc() : nullptr;
  cl_cmd_arg *first = cmdline->param(0);
  // A hardware element is tried before the mode words, so a parameter that names one is never read
  // as a mode. Without a controller this step is skipped.
  if (uc && first && first->as_hw(uc)) {
    cl_hw *h = first->converted.hw;
    con->printf("Converting console to display of %s[%d]...\n", h->get_hw_name(), h->number);
    // The hardware is offered this console's streams first, and get_io() then tells whether it
    // made a display of them. Only in that case does the console let go of its streams and end
    // with 1; otherwise it keeps them and goes on.
    h->new_io(con->input(), con->output());
    if (h->get_io()) {
      con->detach_io();
      return 1;
    }
    con->printf("%s[%d]: no display\n", h->get_hw_name(), h->number);
    return 0;
  }
  const char *mode = nullptr, *value = nullptr;
  // The match picks the form: one word is a mode, two are a mode and its value. Other shapes,
  // including no parameter, end the command without a message.
  if (cmdline->syntax_match(nullptr, "s"))
    mode = text_at(cmdline, 0);
  else if (cmdline->syntax_match(nullptr, "ss")) {
    mode = text_at(cmdline, 0);
    value = text_at(cmdline, 1);
  } else
    return 0;
  // On is the default, so "interactive" without a value, or with an unknown one, turns it on. A
  // value starting with 0, n or f means off. One starting with "o" is settled by its second
  // letter: "off" has an "f" there and gives off, "on" does not and stays on.
  if (strcmp(mode, "interactive") == 0) {
    bool on = true;
    if (value && *value) {
      if (strchr("0nNfF", value[0]))
        on = false;
      else if ((value[0] == 'o' || value[0] == 'O') && value[1] != 'o' && value[1] != 'O')
        on = value[1] != 'f' && value[1] != 'F';
    }
    con->set_interactive(on);
  } else if (strcmp(mode, "non-interactive") == 0)
    con->set_interactive(false);
  else if (strcmp(mode, "raw") == 0)
    con->set_line_editing(false);
  else if (strcmp(mode, "non-raw") == 0 || strcmp(mode, "coocked") == 0 ||
           strcmp(mode, "edited") == 0)
    con->set_line_editing(true);
  else if (strcmp(mode, "echo_on") == 0)
    con->set_flag(CONS_ECHO, true);
  else if (strcmp(mode, "echo_off") == 0)
    con->set_flag(CONS_ECHO, false);
  else
    syntax_error(con);
  return 0;
}
