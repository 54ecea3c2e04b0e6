// Stand-ins shared by the memory-model tests.
#ifndef FRAMEWORK_TESTS_TEST_SUPPORT_H
#define FRAMEWORK_TESTS_TEST_SUPPORT_H

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/app.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/stream.h"
#include "framework/errors.h"
#include "framework/options.h"
#include "framework/brk.h"
#include "framework/hw.h"

// A hardware element that records its hooks and may answer or replace.
struct test_hw : cl_hw
{
  test_hw(const char *n, int kind = 0) : cl_hw(nullptr, kind, 0, n) {}
  uint32_t read(cl_memory_cell *) override
  {
    log.push_back(std::string(get_name()) + ".read");
    busy_seen = busy;
    return answer;
  }
  void write(cl_memory_cell *, uint32_t *val) override
  {
    log_write(*val);
    busy_seen = busy;
    if (replace_with >= 0)
      *val = uint32_t(replace_with);
  }
  void log_write(uint32_t v)
  {
    char b[64];
    snprintf(b, sizeof b, "%s.write(%x)", get_name(), v);
    log.push_back(b);
  }
  std::vector<std::string> log;
  uint32_t answer = 0;
  long replace_with = -1;
  bool busy_seen = false;
};

// A breakpoint of a given event that fires on every hit.
struct test_brk : cl_brk
{
  explicit test_brk(int ev) : cl_brk(nullptr, 0, 0, brk_permanent, 1), event(ev) {}
  bool is_event() override { return event != brk_fetch; }
  int get_event() override { return event; }
  bool do_hit() override { hits++; return true; }
  int event;
  int hits = 0;
};

// A console writing to a temporary file, read back as text.
struct file_console
{
  file_console() : file(tmpfile()), console(nullptr, new_fd_io(fileno(file), "w"), nullptr) {}
  ~file_console() { fclose(file); }
  std::string text()
  {
    std::string s;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;)
      s += char(c);
    return s;
  }
  FILE *file;
  cl_console console;
};

// A console that keeps what is printed: a coloured piece as {colour:text},
// a colour switch as {=colour}, a display value as [value|format], a line
// taken from its waiting input as <read line>.
struct tagged_console : cl_console_base
{
  tagged_console() : cl_console_base(nullptr) {}
  cl_f *output() override { return nullptr; }
  cl_f *input() override { return nullptr; }
  int vprintf(const char *format, va_list ap) override
  {
    char b[512];
    int n = vsnprintf(b, sizeof b, format, ap);
    text += b;
    return n;
  }
  int color_vprintf(const char *color, const char *format, va_list ap) override
  {
    text += std::string("{") + color + ":";
    int n = vprintf(format, ap);
    text += "}";
    return n;
  }
  int color_printf(const char *color, const char *format, ...) override
  {
    va_list ap;
    va_start(ap, format);
    int n = color_vprintf(color, format, ap);
    va_end(ap);
    return n;
  }
  void set_color(const char *color) override { text += std::string("{=") + color + "}"; }
  bool has_input() override { return !waiting.empty(); }
  chars read_line() override
  {
    chars l(waiting.front().c_str());
    text += "<read " + waiting.front() + ">";
    waiting.pop_front();
    return l;
  }
  void print_expression_result_fmt(uint32_t value, const chars &fmt) override
  {
    char b[64];
    snprintf(b, sizeof b, "[%u|%s]", value, fmt.c_str() ? fmt.c_str() : "");
    text += b;
  }
  std::string text;
  std::deque<std::string> waiting;
};

// The application as the controller sees it: a commander whose executing
// console is a file console, and the start-up options the controller and
// the simulator read. Expressions evaluate to a settable value; commands
// are recorded and may run an action.
struct test_app : cl_app
{
  test_app()
  {
    application = this;
    commander = new cl_commander(this, nullptr);
    commander->init();
    commander->actual_console = &out.console;
    add(new cl_float_option(this, "xtal", "Frequency of XTAL in Hz"));
    add(new cl_number_option(this, "var_size", "Size of variable space (-a)"))->set_int(256);
    add(new cl_string_option(this, "cpu_type", "Type of controller (-t)"));
    add(new cl_bool_option(this, "quit", "Quit"));
    add(new cl_bool_option(this, "beep_break", "Beep"));
    add(new cl_bool_option(this, "echo_script", "Echo"));
    add(new cl_bool_option(this, "black_and_white", "No colours"))->set_bool(true);
  }
  ~test_app() override
  {
    commander->actual_console = nullptr;
    commander->set_frozen_console(nullptr);
    application = nullptr;
  }
  cl_option *add(cl_option *o)
  {
    options->add_option(o);
    return o;
  }
  cl_option *option(const char *n) { return options->get_option(n); }
  t_mem eval_expression(const chars &) override { return value; }
  int exec_command(const chars &cmd) override
  {
    commands.push_back(cmd.c_str() ? cmd.c_str() : "");
    if (on_command)
      on_command();
    return 0;
  }
  std::string text() { return out.text(); }
  file_console out;
  t_mem value = 0;
  std::vector<std::string> commands;
  std::function<void()> on_command;
};

#endif
