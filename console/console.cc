/*
 * Implements the consoles that read commands and the ones that only collect or print output.
 * cl_console gathers characters into lbuf until a line is complete, then process_input runs each
 * command in it, or evaluates the text as an expression, and prints the next prompt. A sub-console
 * does the same for a command file while its parent is inactive, and a listening console turns
 * connections into new consoles. A cl_console owns its streams, and in and out may be one object,
 * so code that deletes them must check for that. The commander has to be updated when the input
 * stream changes.
 */
#include "console/console.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/app.h"
#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/commander.h"
#include "console/stream.h"
#include "framework/sim.h"
#include "framework/uc.h"

// ------------------------------------------------------ option references

int cl_prompt_option::init()
{
  chars help;
  help.format("Prompt string of console%d", con->get_id());
  create(con, opt_string, "prompt", help.c_str());
  use("prompt");
  return 0;
}

void cl_prompt_option::option_changed()
{
  // Copies the option's value into the console, so print_prompt does not have to look the option
  // up.
  con->set_prompt(get_string());
}

int cl_debug_option::init()
{
  chars help;
  help.format("Debug messages to console%d", con->get_id());
  create(con, opt_bool, "debug", help.c_str());
  use("debug");
  return 0;
}

void cl_debug_option::option_changed()
{
  con->set_flag(CONS_DEBUG, get_bool());
}

// ------------------------------------------------------------ cl_console

cl_console::cl_console(cl_f *ain, cl_f *aout, cl_app_base *the_app)
  : cl_console_base(the_app), in(ain), out(aout), redirect(nullptr)
{
  // Both ends must be terminals; input from a file or pipe does not make the console interactive
  // here.
  if (in && out && in->terminal && out->terminal) {
    set_flag(CONS_INTERACTIVE, true);
    in->set_echo(out);
    in->reset_line();
  }
}

int cl_console::init()
{
  // The option references must exist before print_prompt, which reads null_prompt_option.
  prompt_option = new cl_prompt_option(this);
  prompt_option->init();
  null_prompt_option = new cl_optref(this);
  null_prompt_option->rebind("null_prompt");
  debug_option = new cl_debug_option(this);
  debug_option->init();
  print_banner();
  print_prompt();
  set_color("command");
  last_command = nullptr;
  keeps_alive = -1;
  return 0;
}

cl_console::~cl_console()
{
  // An echoing console prints the prompt before each line, so this last one closes its transcript.
  // It must come before the streams are released.
  if (get_flag(CONS_ECHO) && !get_flag(CONS_FROZEN) && !get_flag(CONS_INACTIVE))
    print_prompt();
  end_redirection();
  if (out) {
    if (out->terminal && !no_colors()) {
      mouse_off();
      // The soft terminal reset sequence, undoing modes set while the console ran.
      printf("\033[!p");
    }
    // A stream shared by both directions is left for the delete of in below, so it is deleted
    // once.
    if (out != in)
      delete out;
    out = nullptr;
  }
  delete in;
  in = nullptr;
  delete prompt_option;
  delete null_prompt_option;
  delete debug_option;
}

cl_app *cl_console::application() { return dynamic_cast<cl_app *>(app); }

void cl_console::update_commander()
{
  // The commander's lists hold raw stream pointers, so they are rebuilt after the input has been
  // changed.
  if (cl_commander_base *c = app ? app->get_commander() : nullptr)
    c->update_active();
}

// Command files answer on a copy of the output stream.
static cl_console_base *command_file_console(cl_console_base *parent, cl_f *output,
                                             const char *name, cl_app_base *app)
{
  cl_f *fin = new_file_io(name ? name : "", "r");
  if (!fin->opened()) {
    // Saved at once, because the calls that follow may change errno.
    int e = errno;
    fprintf(stderr, "Can't open `%s': %s\n", name ? name : "", strerror(name && *name ? e : ENOENT));
    delete fin;
    return nullptr;
  }
  // The sub-console deletes its output when it ends, so it gets its own stream and the parent's
  // stays open. Append mode keeps what has already been written.
  cl_f *copy = output ? output->copy_of(chars("a")) : nullptr;
  if (!copy || !copy->opened()) {
    int e = output ? errno : EBADF;
    delete copy;
    delete fin;
    fprintf(stderr, "Can't re-open output file: %s\n", strerror(e));
    return nullptr;
  }
  return new cl_sub_console(parent, fin, copy, app);
}

cl_console_base *cl_console::exec_file(const char *name)
{
  return command_file_console(this, out, name, app);
}

// An output path that does not open leaves the output on the console.
void cl_console::redirect_output(const char *fname, const char *mode)
{
  // Only one redirection exists at a time; the old file is closed even if the new one then fails
  // to open.
  end_redirection();
  const char *name = fname ? fname : "";
  // Cleared so that an old error is not reported; if the open leaves it at 0, the message falls
  // back to ENOENT.
  errno = 0;
  cl_f *f = new_file_io(name, mode);
  if (!f->opened()) {
    int e = *name && errno ? errno : ENOENT;
    delete f;
    color_printf("error", "Can't open `%s': %s\n", name, strerror(e));
    return;
  }
  redirect = f;
  set_flag(CONS_REDIRECTED, true);
}

void cl_console::end_redirection()
{
  delete redirect;
  redirect = nullptr;
  set_flag(CONS_REDIRECTED, false);
}

bool cl_console::is_tty() { return in && in->terminal; }

bool cl_console::input_at_eof() { return !in || in->at_eof(); }

bool cl_console::has_input() { return accepts_input() && in && in->input_ready(); }

int cl_console::input_fd() { return in ? in->file_id : -1; }

bool cl_console::input_is_console() { return in && in->type == F_CONSOLE; }

// Returns 1 when lbuf holds a line, 0 when input has run out for now, and -1 when the console
// should close. A partial line stays in lbuf and the next call continues it.
int cl_console::read_line()
{
  if (!in)
    return -1;
  for (;;) {
    int c = 0;
    int r = in->read(&c, 1);
    if (r < 0)
      return 0;
    // End of file completes an unterminated last line: "run" without a newline is returned as a
    // line, and the next call, with lbuf cleared, returns -1.
    if (r == 0)
      return lbuf.empty() ? -1 : 1;
    // Code 3 is Ctrl-C.
    if (c == 3)
      return -1;
    if (c == '\r' || c == '\n') {
      // Makes a two-character line end count once: for "\r\n" the '\r' returns the line, and the
      // '\n', differing from last_ln, is skipped by the next call.
      if (last_ln && c != last_ln) {
        last_ln = 0;
        continue;
      }
      last_ln = char(c);
      return 1;
    }
    // Key codes of the escape decoder carry no text.
    if (c > 0 && c < 256)
      lbuf += char(c);
  }
}

// Lets go of the streams without deleting them; from here on the console no longer owns them.
void cl_console::detach_io()
{
  in = out = redirect = nullptr;
  update_commander();
}

void cl_console::close_io(bool close_in, bool close_out)
{
  delete redirect;
  redirect = nullptr;
  set_flag(CONS_REDIRECTED, false);
  if (close_out && out) {
    if (out->terminal)
      terminal_reset();
    // If the stream is shared, out is only forgotten here; the input part deletes it when close_in
    // is set.
    if (out != in)
      delete out;
    out = nullptr;
  }
  if (close_in && in) {
    // With only the input closed, a shared stream would leave out pointing at a deleted object.
    if (in == out)
      out = nullptr;
    delete in;
    in = nullptr;
    update_commander();
  }
}

void cl_console::replace_io(bool close_old, cl_f *new_in, cl_f *new_out)
{
  delete redirect;
  redirect = nullptr;
  set_flag(CONS_REDIRECTED, false);
  if (close_old) {
    // An old stream that is passed in again survives, in either role. The test against in leaves a
    // shared stream to the next delete.
    if (out && out != new_in && out != new_out && out != in)
      delete out;
    if (in && in != new_in && in != new_out)
      delete in;
  }
  in = new_in;
  out = new_out;
  update_commander();
}

void cl_console::print_banner()
{
  if (!no_colors())
    reset_colors();
  // application() is null when app is not a cl_app, so the no_welcome test needs the pointer
  // check.
  cl_app *a = application();
  if (get_flag(CONS_NOWELCOME) || (a && a->no_welcome))
    return;
  printf("Vimtel%s, Copyright (C) 2026 the DA660 emulator developers\n"
         "Vimtel comes with ABSOLUTELY NO WARRANTY; type `show warranty' for details.\n"
         "It is free software: you may redistribute it under certain conditions;\n"
         "type `show copying' for the conditions.\n",
         app && app->is_quiet() ? "" : " 0.9.12");
}

void cl_console::print_prompt()
{
  if (get_flag(CONS_FROZEN | CONS_INACTIVE))
    return;
  if (!get_flag(CONS_INTERACTIVE | CONS_ECHO))
    return;
  if (null_prompt_option && null_prompt_option->get_bool()) {
    // Sends a single zero byte, the terminator of the empty string, in place of visible text.
    write("", 1);
    return;
  }
  color_printf("prompt_console", "%d", get_id());
  // An unset prompt falls back to "> ", so console 2 shows "2> ".
  color_printf("prompt", "%s", prompt.empty() ? "> " : prompt.c_str());
}

void cl_console::set_prompt(const char *text)
{
  if (text && *text)
    prompt = text;
  else
    prompt = chars();
}

bool cl_console::set_line_editing(bool on)
{
  if (!in)
    return false;
  if (on) {
    if (!in->get_line_editing())
      in->interactive(out);
  } else
    in->flush_line();
  // Reports the state now in effect, which need not be the one requested.
  return in->get_line_editing();
}

// Returns nonzero when the console is to be deleted, which cl_commander::proc_input does.
int cl_console::process_input(cl_cmdset *cmdset)
{
  int r = read_line();
  if (r < 0)
    return 1;
  if (r == 0)
    return 0;
  std::string text = lbuf;
  int result = 0;
  bool run_it = true;
  // A line entered while the console is frozen stops the simulation. An empty line or Ctrl-D (code
  // 4) does only that; other text goes on to run as a command.
  if (get_flag(CONS_FROZEN)) {
    if (app && app->sim)
      app->sim->stop(resUSER);
    set_flag(CONS_FROZEN, false);
    if (text.empty() || text[0] == 4) {
      end_redirection();
      lbuf.clear();
      return 0;
    }
  } else if (!text.empty() && text[0] == 4) {
    result = 1;
    run_it = false;
  }
  if (run_it) {
    if (get_flag(CONS_ECHO)) {
      print_prompt();
      color_printf("command", "%s\n", text.c_str());
    }
    cl_app *a = application();
    do {
      // Redirection lasts for one command, so each further command on the line starts with normal
      // output.
      end_redirection();
      cl_cmdline *cmdline = new cl_cmdline(a, text.c_str(), this);
      cmdline->init();
      cl_cmd *cmd = nullptr;
      if (cmdline->is_empty_line()) {
        // An empty line repeats the last command, but only interactively, so blank lines in a
        // command file do nothing.
        if (is_interactive() && last_command)
          cmd = last_command;
      } else {
        cmd = cmdset ? cmdset->find_cmd(cmdline) : nullptr;
        // Forgotten on any nonempty line and set again only if the command can repeat, so Enter
        // never reaches back past a command that cannot.
        last_command = nullptr;
        if (!cmd && cmdline->has_name() && cmdline->get_command_text() &&
            *cmdline->get_command_text() && a) {
          // Text that names no command is evaluated, so "2+3" yields 5. The value is shown as
          // signed: 0xffffffff is passed on as -1.
          uint32_t v = a->eval_expression(chars(cmdline->get_command_text()));
          set_color("result");
          print_expression_result(int32_t(v), nullptr);
          result = 0;
        }
      }
      if (cmd) {
        set_color("answer");
        result = cmd->work(a, cmdline, this);
        if (cmd->can_repeat)
          last_command = cmd;
      }
      // The remainder is copied before cmdline is deleted, and the loop ends when nothing is left.
      text = cmdline->get_rest() ? cmdline->get_rest() : "";
      delete cmdline;
    } while (!text.empty());
    // A command that froze the console keeps its redirection and gets no prompt yet; the next line
    // entered ends the redirection.
    if (!get_flag(CONS_FROZEN)) {
      end_redirection();
      // Echoing consoles are left out because they print their prompt together with the next line.
      if (result == 0 && !get_flag(CONS_REDIRECTED | CONS_ECHO))
        print_prompt();
    }
  }
  set_color("command");
  lbuf.clear();
  return result;
}

// --------------------------------------------------------- cl_sub_console

cl_sub_console::cl_sub_console(cl_console_base *the_parent, cl_f *ain, cl_f *aout,
                               cl_app_base *the_app)
  : cl_console(ain, aout, the_app), parent(the_parent)
{
}

cl_sub_console::~cl_sub_console()
{
  cl_commander_base *c = app ? app->get_commander() : nullptr;
  // Undoes the deactivation made in init, so the parent reads commands again once the file is
  // done.
  if (parent && c)
    c->activate_console(parent);
}

int cl_sub_console::init()
{
  cl_commander_base *c = app ? app->get_commander() : nullptr;
  // The parent must stop taking input first, or its lines would mix with those of the command
  // file.
  if (parent && c)
    c->deactivate_console(parent);
  cl_console::init();
  // Set after the base init, so the print_prompt call there does not yet see the echo flag.
  set_flag(CONS_ECHO, true);
  return 0;
}

// ------------------------------------------------------ cl_listen_console

cl_listen_console::cl_listen_console(int port, cl_app_base *the_app)
  : cl_console(new_listener_io(port), nullptr, the_app)
{
}

// Takes over a listener the caller has already opened, which lets cl_commander::init check it
// first.
cl_listen_console::cl_listen_console(cl_f *listener, cl_app_base *the_app)
  : cl_console(listener, nullptr, the_app)
{
}

// A connection that cannot be accepted now makes no console: it is taken
// once it can be.
int cl_listen_console::process_input(cl_cmdset *)
{
  cl_io *listener = dynamic_cast<cl_io *>(in);
  if (!listener)
    return 0;
  cl_f *fin = nullptr, *fout = nullptr;
  listener->accept_connection(&fin, &fout);
  if (!fin || !fout || !fin->opened() || !fout->opened()) {
    // Either stream may be null or unopened, so both are dropped and the next attempt waits 0.1
    // seconds.
    delete fout;
    delete fin;
    retry_at = host_seconds() + 0.1;
    return 0;
  }
  cl_console_base *con = new_console(fin, fout);
  if (cl_commander_base *c = app ? app->get_commander() : nullptr)
    c->add_console(con);
  else
    delete con;
  return 0;
}

bool cl_listen_console::has_input()
{
  // Holds back readiness during the wait, so a pending connection does not cause constant failed
  // attempts.
  if (retry_at > 0 && host_seconds() < retry_at)
    return false;
  retry_at = 0;
  return cl_console::has_input();
}

cl_console_base *cl_listen_console::new_console(cl_f *new_in, cl_f *new_out)
{
  cl_console *con = new cl_console(new_in, new_out, app);
  // Set explicitly, as the constructor does so only when both streams are terminals.
  con->set_flag(CONS_INTERACTIVE, true);
  new_in->interactive(new_out);
  return con;
}

// ----------------------------------------------------- cl_console_stdout

cl_console_stdout::cl_console_stdout(cl_app_base *the_app)
  : cl_console_base(the_app), out(new_file_io("-", "w"))
{
}

cl_console_stdout::~cl_console_stdout() { delete out; }

int cl_console_stdout::init()
{
  set_flag(CONS_NOWELCOME, true);
  set_flag(CONS_INTERACTIVE, false);
  keeps_alive = -1;
  return 0;
}

cl_console_base *cl_console_stdout::exec_file(const char *name)
{
  return command_file_console(this, out, name, app);
}

// ------------------------------------------------------- cl_console_sout

cl_console_sout::cl_console_sout(cl_app_base *the_app) : cl_console_base(the_app) {}

int cl_console_sout::init()
{
  set_flag(CONS_NOWELCOME, true);
  set_flag(CONS_INTERACTIVE, false);
  keeps_alive = -1;
  return 0;
}

// Strips white space at both ends: "  ab \n" keeps offsets 2 to 4, "ab", and text of white space
// alone becomes empty. It runs after each append, so "a " followed by "b" is stored as "ab".
void cl_console_sout::trim()
{
  const char *t = text.c_str();
  if (!t)
    return;
  const char *b = t;
  while (*b && isspace((unsigned char)*b))
    b++;
  const char *e = t + strlen(t);
  while (e > b && isspace((unsigned char)e[-1]))
    e--;
  if (b == t && *e == 0)
    return;
  text = chars(text.substr(int(b - t), int(e - b)));
}

int cl_console_sout::write(const char *buf, int count)
{
  // Stops at count or at a zero byte, whichever comes first; append then needs a terminated copy.
  // The result counts characters taken, before trimming.
  int n = 0;
  while (n < count && buf[n])
    n++;
  char *part = static_cast<char *>(malloc(size_t(n) + 1));
  memcpy(part, buf, size_t(n));
  part[n] = 0;
  text.append(part);
  free(part);
  trim();
  return n;
}

int cl_console_sout::vprintf(const char *format, va_list ap)
{
  char *formatted = alloc_vprintf(format, ap);
  if (!formatted)
    return 0;
  int n = int(strlen(formatted));
  text.append(formatted);
  // The formatted text is a heap buffer that must be released here once it has been appended.
  free(formatted);
  trim();
  return n;
}

int cl_console_sout::color_vprintf(const char *, const char *format, va_list ap)
{
  // The colour name is ignored, so the collected text holds no colour codes.
  return vprintf(format, ap);
}
