// Quillon on a real terminal (tmux): a program assembled by the GNU
// assembler that talks through the simulator interface, the project's
// firmware run and stopped from the console with tracing and the event
// lines, and the remote debugger beside the console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "cpu/tests/asm_run.h"
#include "platform/tests/peers.h"
#include "quillon/tests/quillon.h"
#include "tools/cmdsession/tests/tcp_peer.h"
#include "tools/cmdsession/tests/tmux.h"

namespace {

const char banner_end[] = "type `show copying' for the conditions.\n";

// Quillon in the pane with the arguments (a shell's words); the terminal's
// settings are saved before and after it, then its exit status is shown.
std::string pane_command(const temp_dir &d, const std::string &args)
{
  return "sh -c 'stty -g > " + d.at("before") + "; exec " + quillon_path() + " " + args +
         "'; s=$?; stty -g > " + d.at("after") + "; echo EXIT=$s; sleep 60";
}

// Types the line and waits for the prompt that follows its output: the
// prompt's count on the pane grows by one.
bool command(const tmux_pane &pane, const std::string &line, const std::string &prompt = "0> ")
{
  const int prompts = tmux_pane::occurrences(pane.text(), prompt);
  pane.type(line);
  pane.keys({ "Enter" });
  return pane.wait_for(prompt, prompts + 1, 20);
}

long file_size(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Waits until the pane's last line is the bare prompt.
bool ends_with_prompt(const tmux_pane &pane, const std::string &prompt = "0>")
{
  for (int i = 0; i < 1000; i++) {
    const std::string t = pane.text();
    if (t.size() > prompt.size() && t.compare(t.size() - prompt.size() - 1, std::string::npos, "\n" + prompt) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Prints "OK" through the interface cell at 0x0FFF, then stops itself.
const char interface_program[] = R"(
        .equ  SIF, 0x0FFF
start:  movb  #0x70, SIF        ; print
        movb  #0x4F, SIF        ; 'O'
        movb  #0x70, SIF
        movb  #0x4B, SIF        ; 'K'
        movb  #0x70, SIF
        movb  #0x0A, SIF
        movb  #0x73, SIF        ; stop
        bra   .
        .org  0xFFFE-ORIGIN
        .word start
)";

TEST(QuillonTerminal, AnAssembledProgramPrintsAndStopsItselfThenQuitRestoresTheTerminal)
{
  const std::string hex = hc12_test::assemble_ihex(interface_program, 0xF000);
  ASSERT_FALSE(hex.empty());
  temp_dir d;
  tmux_pane pane(pane_command(d, "-I \"if=rom[0x0FFF]\" " + hex));
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for(std::string(banner_end) + "0> ")) << pane.text();
  EXPECT_EQ(pane.text().rfind("Vimtel 0.9.12, Copyright (C) 2026 the DA660 emulator developers\n", 0), 0u)
    << pane.text();
  ASSERT_TRUE(pane.wait_for(" words read from ")) << pane.text();

  // The hardware list in the controller's order.
  ASSERT_TRUE(command(pane, "conf")) << pane.text();
  EXPECT_NE(pane.text().find("Controller has 3 hardware element(s).\n"
                             "   on simif[0]\n"
                             "  off vcd[0]\n"
                             "   on xtboot[0]\n0>"),
            std::string::npos)
    << pane.text();

  ASSERT_TRUE(command(pane, "run")) << pane.text();
  const std::string t = pane.text();
  const size_t started = t.find("Simulation started, PC=0x00f000\n");
  ASSERT_NE(started, std::string::npos) << t;
  const size_t ok = t.find("\nOK\n", started);
  // Seven five-byte MOVB: the stop comes after the seventh, at the branch.
  const size_t stop = t.find("\nStop at 0x00f023: (110) Program stopped itself\n", started);
  ASSERT_NE(ok, std::string::npos) << t;
  ASSERT_NE(stop, std::string::npos) << t;
  EXPECT_LT(ok, stop) << t;

  pane.type("quit");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
  EXPECT_NE(contents(d.at("before")), "<none>");
  EXPECT_EQ(contents(d.at("after")), contents(d.at("before")));
}

TEST(QuillonTerminal, TheFirmwareRunsUntilEnterWithItsTraceAndItsEventLines)
{
  temp_dir d;
  const std::string vcd = d.at("trace.vcd");
  tmux_pane pane(pane_command(d, firmware_file("da660-2c1-10", ".hex")), 120, 40);
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("65024 words read from ")) << pane.text();
  // The storage answers on the SPI, as at a key-on: the firmware reads it
  // before its loop starts serving the watchdog.
  ASSERT_TRUE(command(pane, "set memory xtboot_0_cfg 18 2")) << pane.text();
  // The 1 ms tick's flag, which the background loop clears.
  ASSERT_TRUE(command(pane, "set hardware vcd add rom 0x0800")) << pane.text();
  ASSERT_TRUE(command(pane, "set hardware vcd output \"" + vcd + "\"")) << pane.text();
  ASSERT_TRUE(command(pane, "set hardware vcd start")) << pane.text();

  pane.type("run");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("Simulation started, PC=0x00f800\n")) << pane.text();
  // Running: the trace grows past a buffer's worth of changes.
  for (int i = 0; i < 3000 && file_size(vcd) < 4096; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(file_size(vcd), 4096) << pane.text();
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("User stopped\n")) << pane.text();
  std::string t = pane.text();
  const size_t stop = t.find("\nStop at 0x");
  ASSERT_NE(stop, std::string::npos) << t;
  EXPECT_NE(t.find(": (105) User stopped\nF 0x", stop), std::string::npos) << t;
  EXPECT_NE(t.find("\nSimulated ", stop), std::string::npos) << t;
  EXPECT_EQ(t.find("XT_EVENT"), std::string::npos) << t;

  ASSERT_TRUE(command(pane, "set hardware vcd stop")) << pane.text();
  const std::string fst = d.at("trace.fst");
  const std::string convert = "vcd2fst '" + vcd + "' '" + fst + "' >/dev/null 2>&1";
  EXPECT_EQ(system(convert.c_str()), 0) << contents(vcd).substr(0, 400);
  EXPECT_GT(file_size(fst), 0);
  EXPECT_NE(contents(vcd).find("$var wire 8 ! rom_0x0800 $end"), std::string::npos);

  // The event trace from the console: its lines on standard output.
  ASSERT_TRUE(command(pane, "set memory xtboot_0_cfg 25 1")) << pane.text();
  pane.type("run");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("XT_EVENT cycle=")) << pane.text();
  EXPECT_NE(pane.text().find(" kind="), std::string::npos);
  // The lines may outrun the pane's history, and the block halts the run
  // once it has printed the most it prints: whatever ended the run, the
  // prompt comes back last.
  pane.keys({ "Enter" });
  ASSERT_TRUE(ends_with_prompt(pane)) << pane.text();

  pane.type("quit");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

TEST(QuillonTerminal, GdbTalksToTheDebuggerPortWhileTheConsoleServes)
{
  temp_dir d;
  const int port = free_port();
  tmux_pane pane(pane_command(d, "-d " + std::to_string(port) + " -c -"));
  ASSERT_TRUE(pane.started);
  // The debugger's listener is the first console: the one of -c is number 1.
  ASSERT_TRUE(pane.wait_for(std::string(banner_end) + "1> ")) << pane.text();

  const std::string log = run_gdb(port, true);
  EXPECT_NE(log.find("PacketSize=7fff;QStartNoAckMode+;qXfer:features:read+"), std::string::npos) << log;
  EXPECT_NE(log.find("<architecture>Vimtel</architecture>\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("architecture \"Vimtel\""), std::string::npos) << log;

  ASSERT_TRUE(command(pane, "info hardware vcd", "1> ")) << pane.text();
  EXPECT_NE(pane.text().find("vcd[0] value change dump\n"), std::string::npos) << pane.text();
  // quit would close this console only: the listener stays.
  pane.type("kill");
  pane.keys({ "Enter" });
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

// -u xtboot gives the terminal to the peripheral block's display: the frame
// with the run state and the element's name; Ctrl-S runs the firmware with
// the time counting, Ctrl-O gives the terminal back to a command console.
TEST(QuillonTerminal, ThePeripheralBlocksDisplayRunsTheFirmwareAndGivesBackAConsole)
{
  temp_dir d;
  tmux_pane pane(pane_command(d, "-e \"set memory xtboot_0_cfg 18 2\" -u xtboot " +
                                   firmware_file("da660-2c1-10", ".hex")),
                 100, 40);
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("Converting console to display of xtboot[0]...")) << pane.text();
  // Row 1 the menu and the run state at column 66; row 2 the name at
  // column 66.
  const std::string frame = "[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw  Stop\n"
                            "[^n] chaNge display  Time:" + std::string(39, ' ') + "xtboot[0]\n";
  ASSERT_TRUE(pane.wait_for(frame)) << pane.text();
  pane.keys({ "C-s" });
  EXPECT_TRUE(pane.wait_for("redraw  Run ")) << pane.text();
  // The time runs: some milliseconds right after "Time: ".
  bool timed = false;
  for (int i = 0; i < 500 && !timed; i++) {
    const std::string t = pane.text();
    const size_t at = t.find("Time: ");
    timed = at != std::string::npos && t[at + 6] >= '1' && t[at + 6] <= '9';
    if (!timed)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(timed) << pane.text();
  pane.keys({ "C-s" });
  EXPECT_TRUE(pane.wait_for("redraw  Stop")) << pane.text();
  pane.keys({ "C-o" });
  ASSERT_TRUE(pane.wait_for("Closing display.")) << pane.text();
  ASSERT_TRUE(pane.wait_for(banner_end)) << pane.text();
  const auto after = [&] { return pane.text().substr(pane.text().rfind("Closing display.")); };
  // The third console: the standard one and the display's came before it.
  ASSERT_TRUE(pane.wait_for("2> ")) << pane.text();
  EXPECT_NE(after().find("Vimtel 0.9.12, Copyright"), std::string::npos) << after();
  pane.type("kill");
  pane.keys({ "Enter" });
  EXPECT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

}  // namespace
