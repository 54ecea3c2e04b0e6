// Stand-ins shared by the memory-model tests.
#ifndef FRAMEWORK_TESTS_TEST_SUPPORT_H
#define FRAMEWORK_TESTS_TEST_SUPPORT_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <string>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/loaders.h"
#include "framework/sim.h"
#include "framework/stream.h"
#include "framework/errors.h"
#include "framework/options.h"
#include "framework/brk.h"
#include "framework/hw.h"

// A controller-type table of one row, as the programs install.
inline const controller_type_entry test_controller_types[] = {
  { "HC12", 0x20, 1, "hc12", "cmos" },
  { nullptr, 0, 0, nullptr, nullptr },
};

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

// Everything written to a descriptor (1, 2, ...) from construction until
// text() or destruction.
struct captured_fd
{
  explicit captured_fd(int afd) : fd(afd), file(tmpfile()), saved(dup(afd))
  {
    fflush(nullptr);
    dup2(fileno(file), fd);
  }
  ~captured_fd()
  {
    if (saved >= 0)
      restore();
    fclose(file);
  }
  void restore()
  {
    fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    saved = -1;
  }
  std::string text()
  {
    if (saved >= 0)
      restore();
    std::string s;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;)
      s += char(c);
    return s;
  }
  int fd;
  FILE *file;
  int saved;
};

// A stream on a file or a descriptor, typed as a file: its input is read
// whenever it is asked for.
struct test_stream : cl_f
{
  using cl_f::cl_f;
  ~test_stream() override { close(); }
  int determine_type() override { return F_FILE; }
  void descriptor_changed() override { type = file_id >= 0 ? determine_type() : F_UNKNOWN; }
  bool writable() override { return true; }
  int check_input() override
  {
    if (file_id >= 0 && !at_end)
      fill_input();
    return input_count() > 0;
  }
};

inline cl_f *test_fd_stream(int fd, const char *mode)
{
  cl_f *f = new test_stream();
  f->use_fd(fd, mode);
  return f;
}

// The file opener the framework's loaders use in these tests.
inline cl_f *test_file_stream(const char *name, const char *mode)
{
  cl_f *f = new test_stream(name, mode);
  f->init();
  return f;
}

// A console on an input and an output stream, both owned (either may be
// null).
struct stream_console : cl_console_base
{
  stream_console(cl_f *ain, cl_f *aout, cl_app_base *the_app = nullptr)
    : cl_console_base(the_app), in(ain), out(aout)
  {
  }
  ~stream_console() override
  {
    if (out != in)
      delete out;
    delete in;
  }
  cl_f *output() override { return out; }
  cl_f *input() override { return in; }
  cl_f *in;
  cl_f *out;
};

// A console that collects what is printed on it, without colours; the text
// is read trimmed of leading and trailing white space.
struct text_console : cl_console_base
{
  explicit text_console(cl_app_base *the_app = nullptr) : cl_console_base(the_app) {}
  cl_f *output() override { return nullptr; }
  cl_f *input() override { return nullptr; }
  bool collects_output() override { return true; }
  int write(const char *buf, int count) override
  {
    int n = 0;
    while (n < count && buf[n])
      n++;
    text.append(buf, size_t(n));
    return n;
  }
  int vprintf(const char *format, va_list ap) override
  {
    char *formatted = alloc_vprintf(format, ap);
    if (!formatted)
      return 0;
    int n = int(strlen(formatted));
    text += formatted;
    free(formatted);
    return n;
  }
  int color_vprintf(const char *, const char *format, va_list ap) override
  {
    return vprintf(format, ap);
  }
  const char *get_text()
  {
    size_t b = text.find_first_not_of(" \t\n\r\v\f");
    size_t e = text.find_last_not_of(" \t\n\r\v\f");
    trimmed = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    return trimmed.c_str();
  }
  std::string text;
  std::string trimmed;
};

// A console writing to a temporary file, read back as text.
struct file_console
{
  file_console() : file(tmpfile()), console(nullptr, test_fd_stream(fileno(file), "w")) {}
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
  stream_console console;
};

// An application without a command language: expressions give 0, commands
// do nothing. Its files open through test streams.
struct plain_app : cl_app_base
{
  plain_app() { file_io_opener = test_file_stream; }
  uint32_t eval_expression(const chars &) override { return 0; }
  int exec_command(const chars &) override { return 0; }
  void exec_command_on(const chars &, cl_console_base *) override {}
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
  int read_line() override
  {
    text += "<read " + waiting.front() + ">";
    waiting.pop_front();
    return 1;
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
struct test_app : plain_app
{
  test_app()
  {
    current_application = this;
    commander = new cl_commander_base(this, nullptr);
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
    current_application = nullptr;
  }
  cl_option *add(cl_option *o)
  {
    options->add_option(o);
    return o;
  }
  cl_option *option(const char *n) { return options->get_option(n); }
  uint32_t eval_expression(const chars &) override { return value; }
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
