/*
 * Checks where console output ends up: in a stream, in a string console's text, or in whichever
 * console the commander picks. The tests read it back through a temporary file or get_text(), both
 * of which return everything collected so far, so the expected texts grow from step to step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/app.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/stream.h"

namespace {

// A console whose output stream is a temporary file, read back as text.
struct file_console
{
  explicit file_console(cl_app *app)
    : file(tmpfile()), console(nullptr, new_fd_io(fileno(file), "w"), app) {}
  ~file_console() { fclose(file); }
  std::string text()
  {
    std::string s;
    rewind(file);
    // An int, so that EOF stays distinct from byte 255.
    int c;
    while ((c = fgetc(file)) != EOF)
      s += char(c);
    return s;
  }
  // Declared before console, whose initialiser calls fileno(file).
  FILE *file;
  cl_console console;
};

void debug_print(cl_commander_base &c, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  c.debug_vprintf(format, ap);
  va_end(ap);
}

TEST(ConsoleOutput, StreamConsolePrintsExactBytesWithoutColoursOffTerminal)
{
  cl_app app;
  file_console fc(&app);
  EXPECT_TRUE(fc.console.no_colors());
  fc.console.printf("a=%d\n", 5);
  fc.console.color_printf("error", "%s\n", "bad");
  fc.console.set_color("answer");
  EXPECT_EQ(fc.text(), "a=5\nbad\n");
}

TEST(ConsoleOutput, StringConsoleCollectsTrimmedText)
{
  cl_app app;
  cl_console_sout s(&app);
  EXPECT_TRUE(s.no_colors());
  s.printf("  abc  ");
  EXPECT_STREQ(s.get_text(), "abc");
  // The count takes in the NUL and the f after it, but the compared text stops at the NUL. The
  // spaces trimmed after abc do not come back.
  s.write("\n de\0f", 6);
  EXPECT_STREQ(s.get_text(), "abc\n de");
}

TEST(ConsoleOutput, CommanderRoutesGeneralAndDebugOutput)
{
  cl_app app;
  cl_commander *commander = new cl_commander(&app, nullptr);
  app.commander = commander;
  cl_commander &c = *commander;
  cl_console_sout *plain = new cl_console_sout(&app);
  cl_console_sout *debug = new cl_console_sout(&app);
  cl_console_sout *sleeping = new cl_console_sout(&app);
  c.add_console(plain);
  c.add_console(debug);
  c.add_console(sleeping);
  EXPECT_STREQ(debug->get_name(), "console1");
  debug->set_flag(CONS_DEBUG, true);
  sleeping->set_flag(CONS_DEBUG | CONS_INACTIVE, true);

  // Debug text goes to consoles that have CONS_DEBUG and lack CONS_INACTIVE.
  debug_print(c, "dbg %d", 1);
  EXPECT_STREQ(plain->get_text(), "");
  EXPECT_STREQ(debug->get_text(), "dbg 1");
  EXPECT_STREQ(sleeping->get_text(), "");

  EXPECT_EQ(c.printf("nowhere"), 0);
  EXPECT_EQ(c.output_console(), nullptr);
  c.set_frozen_console(plain);
  c.printf("to frozen");
  EXPECT_STREQ(plain->get_text(), "to frozen");
  // actual_console comes before the frozen one for printf(), while output_console() still returns
  // the frozen one.
  c.actual_console = debug;
  c.printf(" and on");
  EXPECT_STREQ(debug->get_text(), "dbg 1 and on");
  EXPECT_EQ(c.output_console(), plain);
  app.console_printf("x");
  EXPECT_STREQ(debug->get_text(), "dbg 1 and onx");
}

}  // namespace
