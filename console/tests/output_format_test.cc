/*
 * Pins down the bytes a console prints for values, bits, characters, terminal control and colours,
 * and the cases where it prints none. A test builds a cl_app, adds options to it and opens a
 * console over a temporary file, pipe, terminal or socket. text() yields just what was printed
 * since its previous call, so each check depends on the one before having consumed its output.
 * Options are looked up at the time of printing, so one added after the console was opened still
 * counts.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include "console/app.h"
#include "console/console.h"
#include "console/stream.h"
#include "console/tests/test_console.h"
#include "framework/options.h"

namespace {

void add_bool(cl_app &app, const char *name, bool v)
{
  cl_option *o = new cl_bool_option(&app, name, "");
  o->set_bool(v);
  app.options->add_option(o);
}

TEST(OutputFormats, EachLetterPrintsOneLine)
{
  cl_app app;
  file_console out(&app);
  cl_console_base &c = *out.console;
  // Letters are handled in order, one line each; an unknown letter prints nothing, and an empty or
  // null format means decimal. "c" falls back to octal for values it has no character for: 300 is
  // 4*64 + 5*8 + 4, hence '\454', and -1 shows all 32 bits.
  const struct { int32_t value; const char *fmt; const char *text; } cases[] = {
    { 5, "dxb", "5\n5\n00000000000000000000000000000101\n" },
    { -1, "duoxX$0", "-1\n4294967295\n37777777777\nffffffff\n0xffffffff\n$ffffffff\n0xffffffff\n" },
    { 26, "X$0", "0x1a\n$1a\n0x0000001a\n" },
    { 7, "BL", "1\nT\n" },
    { 0, "BL", "0\nF\n" },
    { 65, "c", "'A'\n" },
    { 10, "c", "'\\n'\n" },
    { 27, "c", "'\\e'\n" },
    { 7, "c", "'\\a'\n" },
    { 1, "c", "'\\001'\n" },
    { 300, "c", "'\\454'\n" },
    { 200, "c", "'\\310'\n" },
    { -1, "c", "'\\37777777777'\n" },
    { 5, "q", "" },
    { 5, "", "5\n" },
    { -5, nullptr, "-5\n" },
  };
  for (auto &k : cases) {
    c.print_expression_result(k.value, k.fmt);
    EXPECT_EQ(out.text(), k.text) << k.value << " " << (k.fmt ? k.fmt : "(none)");
  }
  // expression_format replaces decimal as the choice for a null format, "xd" giving two lines for
  // 255; a format passed in still wins.
  cl_option *f = new cl_string_option(&app, "expression_format", "");
  f->set_value_text("xd");
  app.options->add_option(f);
  c.print_expression_result(255, nullptr);
  EXPECT_EQ(out.text(), "ff\n255\n");
  c.print_expression_result_fmt(255, chars("u"));
  EXPECT_EQ(out.text(), "255\n");
}

TEST(OutputFormats, BitsEscapedCharactersAndControlSequences)
{
  cl_app app;
  file_console out(&app);
  cl_console_base &c = *out.console;
  // Prints the low bits, highest first and without a line end: 5 in four bits is 0101, and a width
  // of 0 prints nothing.
  c.print_bits(5, 4);
  EXPECT_EQ(out.text(), "0101");
  c.print_bits(5, 32);
  EXPECT_EQ(out.text(), std::string(29, '0') + "101");
  c.print_bits(5, 0);
  EXPECT_EQ(out.text(), "");
  // Unlike format "c", this lets line feed and bell through raw; 1, 0x7f and 0xff become
  // three-digit octal.
  for (int ch : { 1, int('a'), int('"'), int('\n'), int('\a'), 0x7f, 0xff })
    c.print_char_escaped((unsigned char)ch);
  EXPECT_EQ(out.text(), "\\001a\"\n\a\\177\\377");

  // goto_xy(3, 7) sends its second argument first, so it reads 7;3. Colour numbers here are added
  // to 40 for the background and 30 for the foreground, and -1 sends nothing for its half.
  const struct { void (*op)(cl_console_base &); const char *text; } seq[] = {
    { [](cl_console_base &k) { k.clear_screen(); }, "\033[2J" },
    { [](cl_console_base &k) { k.erase_char(); }, "\033[s \033[u" },
    { [](cl_console_base &k) { k.clear_to_eol(); }, "\033[K" },
    { [](cl_console_base &k) { k.goto_xy(3, 7); }, "\033[7;3H" },
    { [](cl_console_base &k) { k.hide_cursor(); }, "\033[?25l" },
    { [](cl_console_base &k) { k.show_cursor(); }, "\033[?25h" },
    { [](cl_console_base &k) { k.set_bg_fg(1, 2); }, "\033[41m\033[32m" },
    { [](cl_console_base &k) { k.set_bg_fg(-1, 7); }, "\033[37m" },
    { [](cl_console_base &k) { k.set_bg(-1); }, "" },
    { [](cl_console_base &k) { k.set_fg(0); }, "\033[30m" },
    { [](cl_console_base &k) { k.mouse_on(); }, "\033[1;2'z\033[?9h" },
    { [](cl_console_base &k) { k.mouse_off(); }, "\033[?9l\033[0;0'z" },
    { [](cl_console_base &k) { k.terminal_reset(); }, "" },   // no colours on a file
    { [](cl_console_base &k) { k.unknown_command(); }, "Unknown command\n" },
  };
  for (auto &s : seq) {
    s.op(c);
    EXPECT_EQ(out.text(), s.text);
  }
  add_bool(app, "force_colors", true);
  c.terminal_reset();
  EXPECT_EQ(out.text(), "\033[?9l\033[0;0'z\033[!p");
}

// Whether coloured output on a console over this output stream carries
// escape sequences.
bool colours_on(cl_app &app, int fd)
{
  cl_console con(nullptr, new_fd_io(fd, "w"), &app);
  return !con.no_colors();
}

TEST(OutputFormats, ColourDecisionOverFilePipeAndTerminal)
{
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  FILE *file = tmpfile();
  struct { bool force, bw; bool file, pipe, pty; } cases[] = {
    { false, false, false, false, true },
    { false, true, false, false, false },
    { true, false, true, true, true },
    { true, true, true, true, true },   // force_colors beats black_and_white
  };
  for (auto &k : cases) {
    cl_app app;
    add_bool(app, "force_colors", k.force);
    add_bool(app, "black_and_white", k.bw);
    EXPECT_EQ(colours_on(app, fileno(file)), k.file) << k.force << k.bw;
    EXPECT_EQ(colours_on(app, p[1]), k.pipe) << k.force << k.bw;
    EXPECT_EQ(colours_on(app, slave), k.pty) << k.force << k.bw;
    cl_console_sout s(&app);
    EXPECT_TRUE(s.no_colors());
  }
  {
    cl_app app;
    cl_console con(nullptr, new_fd_io(slave, "w"), &app);
    con.color_printf("error", "x");
    con.set_color("result");
    // The text and its reset may arrive in separate reads: read until both
    // are there or nothing more comes.
    std::string got;
    char buf[64];
    while (got.find('x') == std::string::npos || got.find("\033[0m") == std::string::npos) {
      // Waits at most two seconds, so output that never comes fails the checks below instead of
      // hanging in read().
      struct pollfd pf = { master, POLLIN, 0 };
      if (poll(&pf, 1, 2000) <= 0)
        break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0)
        break;
      got.append(buf, size_t(n));
    }
    EXPECT_NE(got.find("\033[0m"), std::string::npos) << got;
    EXPECT_NE(got.find('x'), std::string::npos) << got;
  }
  fclose(file);
  close(p[0]);
  close(p[1]);
  close(master);
  close(slave);
}

void add_text(cl_app &app, const char *name, const char *v)
{
  cl_option *o = new cl_string_option(&app, name, "");
  o->set_value_text(v);
  app.options->add_option(o);
}

TEST(OutputFormats, ColourEscapesComeFromTheColourOptions)
{
  cl_app app;
  // A global pointer to a local object: it is cleared at the end so that no later test finds a
  // dead application.
  current_application = &app;
  add_bool(app, "force_colors", true);
  add_text(app, "color_bg", "black");
  add_text(app, "color_fg", "white");
  // "b:red" gives bold and red text (1, 31) and names no background, so 40 comes from color_bg.
  // "bwhite:blue" gives bright white text on blue (97, 44).
  add_text(app, "color_error", "b:red");
  add_text(app, "color_result", "bwhite:blue");
  file_console out(&app);
  cl_console_base &c = *out.console;
  c.color_printf("error", "x%d", 1);
  EXPECT_EQ(out.text(), "\033[0m\033[1m\033[40m\033[31mx1\033[0m");
  c.set_color("result");
  EXPECT_EQ(out.text(), "\033[0m\033[44m\033[97m");
  // color_escape() returns the bare codes, while set_color() prints a reset ahead of them. With
  // true, a name that has no option still yields the reset.
  EXPECT_STREQ(c.color_escape("result").c_str(), "\033[44m\033[97m");
  EXPECT_STREQ(c.color_escape("nothing", true).c_str(), "\033[0m");
  c.reset_colors();
  EXPECT_EQ(out.text(), "\033[40m\033[37m");
  cl_console_sout s(&app);
  s.color_printf("error", "plain");
  s.reset_colors();
  EXPECT_STREQ(s.get_text(), "plain");
  current_application = nullptr;
}

TEST(OutputFormats, ConsoleOnAClosedConnectionStaysSilent)
{
  signal(SIGPIPE, SIG_DFL);   // a write to the closed peer would end the test
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  cl_app app;
  cl_f *io = new_fd_io(sv[0], "r+");
  cl_console con(io, io, &app);
  EXPECT_EQ(con.printf("hello"), 5);
  char buf[8] = {};
  EXPECT_EQ(read(sv[1], buf, sizeof buf), 5);
  close(sv[1]);
  // The stream learns that the peer is gone by reading, so this comes before the next prints. At
  // end of file they return 0 without writing, and no SIGPIPE is raised.
  io->fill_input();
  ASSERT_TRUE(io->at_eof());
  EXPECT_EQ(con.printf("lost"), 0);
  EXPECT_EQ(con.color_printf("error", "lost"), 0);
  EXPECT_EQ(con.write("lost", 4), 0);
  close(sv[0]);
}

}  // namespace
