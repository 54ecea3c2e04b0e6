// The driver's console program on a real terminal (tmux), both cores: an
// empty line repeats step and continues dc; a binary dump is refused on the
// terminal.
#include <gtest/gtest.h>

#include "console/tests/hc12_program.h"
#include "tools/cmdsession/tests/session.h"
#include "tools/cmdsession/tests/tmux.h"

namespace {

struct console_pane
{
  explicit console_pane(const char *core)
    : pane(cmdsession_path() + " --core " + core + " -q -D nowelcome -X 16M " +
           the_program().hex + " 2>/dev/null; echo EXIT=$?; sleep 60")
  {
  }
  // Types the line (empty: Enter alone) once the pane shows its prompt,
  // then waits for the next prompt.
  bool line(const std::string &text)
  {
    if (!pane.wait_for("0> ", prompts))
      return false;
    if (!text.empty())
      pane.type(text);
    pane.keys({ "Enter" });
    return pane.wait_for("0> ", ++prompts);
  }
  tmux_pane pane;
  int prompts = 1;
};

TEST(TerminalSessions, AnEmptyLineRepeatsStepAndContinuesDc)
{
  for (const char *core : { "da660", "hc12" }) {
    console_pane c(core);
    ASSERT_TRUE(c.pane.started);
    // The program's set-up: the stack on RAM, the PC at the NOP at 0xc018.
    ASSERT_TRUE(c.line("pc 0xc000")) << c.pane.text();
    ASSERT_TRUE(c.line("step 77")) << c.pane.text();
    ASSERT_TRUE(c.line("step")) << c.pane.text();
    ASSERT_TRUE(c.line("")) << c.pane.text();
    // A dc from 0xc000 to 0xc014, then the next 20 bytes' instructions.
    ASSERT_TRUE(c.line("dc 0xc000")) << c.pane.text();
    ASSERT_TRUE(c.line("")) << c.pane.text();
    ASSERT_TRUE(c.line("dump /b rom 0 15")) << c.pane.text();
    const std::string t = c.pane.text();
    // The NOP at 0xc018, then the call: the empty line stepped once more.
    EXPECT_NE(t.find("0> step\n\nStop at 0x00c019: (109) stepped 1 ticks\n"), std::string::npos)
      << core << "\n" << t;
    EXPECT_NE(t.find("0>\n\nStop at 0x00c025: (109) stepped 4 ticks\n"), std::string::npos)
      << core << "\n" << t;
    const size_t first = t.find("0> dc 0xc000\n"), again = t.find("0>\n", first);
    ASSERT_NE(again, std::string::npos) << t;
    const std::string one = t.substr(first, again - first), two = t.substr(again);
    for (const char *a : { "\n0xc000 ", "\n0xc008 ", "\n0xc012 " })
      EXPECT_NE(one.find(a), std::string::npos) << a << "\n" << one;
    EXPECT_EQ(one.find("\n0xc015 "), std::string::npos) << one;
    for (const char *a : { "\n0xc015 ", "\n0xc019 ", "\n0xc023 " })
      EXPECT_NE(two.find(a), std::string::npos) << a << "\n" << two;
    EXPECT_EQ(two.find("\n0xc012 "), std::string::npos) << two;
    EXPECT_NE(t.find("0> dump /b rom 0 15\nError: binary format not supported on tty\n0>"),
              std::string::npos)
      << t;
    c.pane.type("quit");
    c.pane.keys({ "Enter" });
    EXPECT_TRUE(c.pane.wait_for("EXIT=0")) << c.pane.text();
  }
}

}  // namespace
