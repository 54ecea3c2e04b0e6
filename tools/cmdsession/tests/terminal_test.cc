// The session driver on a real terminal (tmux): banner, prompt, line
// editing, history, repetition, the end, the terminal's modes afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "platform/tests/peers.h"
#include "tools/cmdsession/tests/session.h"
#include "tools/cmdsession/tests/tmux.h"

namespace {

// The driver in the pane, then its exit status and the terminal's modes.
std::string pane_command(const std::string &pid_file)
{
  return "sh -c 'echo $$ > " + pid_file + "; exec " + cmdsession_path() +
         " -q'; echo EXIT=$?; stty -a; sleep 60";
}

TEST(Terminal, EditsRecallsRepeatsAndRestoresTheModes)
{
  temp_dir d;
  tmux_pane pane(pane_command(d.at("pid")));
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("type `show copying' for the conditions.\n0> ")) << pane.text();
  EXPECT_EQ(pane.text().rfind("Vimtel, Copyright", 0), 0u) << pane.text();

  pane.type("app");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("0> app\napp:app\n0> ")) << pane.text();

  // "am", Left, Backspace, "i", Home, "s": the line runs as "sim"; Up
  // brings it back.
  pane.type("am");
  pane.keys({ "Left", "BSpace" });
  pane.type("i");
  pane.keys({ "Home" });
  pane.type("s");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("0> sim\nsim:sim\n0> ")) << pane.text();
  pane.keys({ "Up", "Enter" });
  ASSERT_TRUE(pane.wait_for("sim:sim", 2)) << pane.text();

  // An empty line repeats a repeatable command only.
  pane.type("count");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("count 1\n0> ")) << pane.text();
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("count 2\n0> ")) << pane.text();
  pane.type("app");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("app:app\n0> ", 2)) << pane.text();
  // Each line waits for its prompt: keys typed earlier are echoed before it.
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("app:app\n0>\n0> ")) << pane.text();
  pane.type("1+2");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("0> 1+2\n3\n0> ")) << pane.text();
  EXPECT_EQ(tmux_pane::occurrences(pane.text(), "app:app"), 2) << pane.text();
  EXPECT_NE(pane.text().find("app:app\n0>\n0> 1+2\n3"), std::string::npos) << pane.text();

  pane.type("quit");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
  ASSERT_TRUE(pane.wait_for("min = ")) << pane.text();
  std::string modes = pane.text().substr(pane.text().find("EXIT=0"));
  EXPECT_TRUE(stty_has(modes, "icanon")) << modes;
  EXPECT_TRUE(stty_has(modes, "echo")) << modes;
}

TEST(Terminal, ModesComeBackAfterATerminationSignal)
{
  temp_dir d;
  tmux_pane pane(pane_command(d.at("pid")));
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("0> ")) << pane.text();
  pid_t pid = 0;
  std::ifstream(d.at("pid")) >> pid;
  ASSERT_GT(pid, 0);
  // Key by key while it runs.
  std::string during = stty_of(pane.tty());
  EXPECT_TRUE(stty_has(during, "-icanon")) << during;
  EXPECT_TRUE(stty_has(during, "-echo")) << during;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.wait_for("EXIT=")) << pane.text();
  ASSERT_TRUE(pane.wait_for("min = ")) << pane.text();
  std::string modes = pane.text().substr(pane.text().find("EXIT="));
  EXPECT_TRUE(stty_has(modes, "icanon")) << modes;
  EXPECT_TRUE(stty_has(modes, "echo")) << modes;
}

TEST(Terminal, AConsoleOnTheNullDeviceLeavesTheTerminalAlone)
{
  tmux_pane pane("stty -a > /dev/null; " + cmdsession_path() +
                 " -q -R 0 -c /dev/null | wc -c; echo EXIT=$?; stty -a; sleep 60");
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
  ASSERT_TRUE(pane.wait_for("min = ")) << pane.text();
  std::string t = pane.text();
  EXPECT_EQ(t.rfind("0\nEXIT=0", 0), 0u) << t;   // nothing on the pipe
  EXPECT_TRUE(stty_has(t, "icanon")) << t;
  EXPECT_TRUE(stty_has(t, "echo")) << t;
}

}  // namespace
