// The serial terminal display on a real terminal (tmux): the standard
// console converted into uart 0's display, typing to the program, the
// control menu and the way back to a command console.
#include <gtest/gtest.h>

#include "tools/cmdsession/tests/tmux.h"
#include "tools/m6800sim/tests/sim_peer.h"

namespace {

TEST(SerialTerminal, StandardConsoleBecomesTheDisplayAndComesBack)
{
  const std::string hex = hc12_test::assemble_m6800_ihex(echo_program("0x6f,0x6b,0x3a"));
  tmux_pane pane(m6800sim_path() + " -q -u uart -e reset -g " + hex);
  ASSERT_TRUE(pane.started) << "tmux";
  EXPECT_TRUE(pane.wait_for("uart[0] terminal display, press ^x to access control menu")) << pane.text();
  pane.type("a");
  EXPECT_TRUE(pane.wait_for("ok:a")) << pane.text();
  pane.keys({ "C-x" });
  EXPECT_TRUE(pane.wait_for(" x      Insert ^x")) << pane.text();
  pane.type("o");
  EXPECT_TRUE(pane.wait_for("Closing terminal.")) << pane.text();
  EXPECT_TRUE(pane.wait_for("type `show copying' for the conditions.\n0> ")) << pane.text();
  pane.type("info hardware uart[0]");
  pane.keys({ "Enter" });
  EXPECT_TRUE(pane.wait_for("Input: ")) << pane.text();
  EXPECT_TRUE(pane.wait_for("Receiving: no , en ")) << pane.text();
  pane.type("quit");
  pane.keys({ "Enter" });
}

// The port display on the two PIAs: key 1 toggles bit 7 of P0A's pins, on
// the screen and in the PIA; Ctrl-O gives the terminal back to a command
// console.
TEST(PortDisplay, KeyTogglesAnInputBitAndCtrlOGivesAConsole)
{
  tmux_pane pane(m6800sim_path() + " -q -u dport");
  ASSERT_TRUE(pane.started) << "tmux";
  EXPECT_TRUE(pane.wait_for("P0A")) << pane.text();
  EXPECT_TRUE(pane.wait_for("P1CB")) << pane.text();
  EXPECT_TRUE(pane.wait_for("In  -------- 00")) << pane.text();
  pane.type("1");
  EXPECT_TRUE(pane.wait_for("In  *------- 80")) << pane.text();
  pane.keys({ "C-o" });
  EXPECT_TRUE(pane.wait_for("0> ")) << pane.text();
  pane.type("info hardware pia[0]");
  pane.keys({ "Enter" });
  EXPECT_TRUE(pane.wait_for("IRA 0x80")) << pane.text();
  pane.type("quit");
  pane.keys({ "Enter" });
}

}  // namespace
