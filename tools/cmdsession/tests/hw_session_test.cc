// The console program on the bare HC12 core: the simulator interface and
// the value-change tracer set through the command line, and an element's
// display on a real terminal (tmux) from -u to the command console.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/tests/peers.h"
#include "tools/cmdsession/tests/core_session.h"
#include "tools/cmdsession/tests/tmux.h"

namespace {

const std::string short_help = "set hardware category params...\n" + std::string(20, ' ') +
                               "Set parameters of specified hardware element\nError: no hw\n";

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

TEST(HardwareSession, SimulatorInterfaceSetThroughTheCommandLine)
{
  temp_dir d;
  const std::string out_file = d.at("sif.out");
  // The interface moves to rom[0x2000]; the expressions write its cell as
  // a program would: '_' answers '!' (33), 'v' the version 2, and 'w'
  // sends the next byte to the output file.
  const std::string script = "set hardware simif rom 0x10000\n"
                             "set hardware simif rom 0x2000\n"
                             "set hardware simif fout \"" + out_file + "\"\n"
                             "rom[0x2000]=0x5f\n"
                             "rom[0x2000]=0x76\n"
                             "rom[0x2000]=0x77\n"
                             "rom[0x2000]=0x41\n"
                             "set hardware simif fout NULL\n"
                             "set hardware simif what is this\n"
                             "set hardware nosuch 1\n";
  session_result r = run_script("hc12", script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Address must be between 0x0 and 0xffff\n33\n2\n", 0), 0u) << r.out;
  EXPECT_TRUE(has(r.out, "set hardware simif memory address\n"
                         "set hardware simif fin \"input_file_name\"\n"
                         "set hardware simif fout \"output_file_name\"\n" + short_help))
    << r.out;
  EXPECT_EQ(contents(out_file), "A");

  r = run_script("hc12", "set hardware simif rom 0x2000\ninfo hardware simif\n");
  EXPECT_EQ(r.out.rfind("Vimtel simulator interface, version 1, at rom[0x2000]\n", 0), 0u) << r.out;
}

TEST(HardwareSession, TracerSetThroughTheCommandLine)
{
  temp_dir d;
  const std::string vcd = d.at("t.vcd");
  // A second tracer "vcd[1]"; the name alone is then ambiguous.
  const std::string script = "set hardware vcd new 1\n"
                             "set hardware vcd new 1\n"
                             "set hardware vcd[0] new 1\n"
                             "set hardware vcd[1] output \"" + vcd + "\"\n"
                             "set hardware vcd[1] add rom 0x2000\n"
                             "set hardware vcd[1] add rom 0x2001 3\n"
                             "set hardware vcd[1] add rom 0x2000\n"
                             "rom[0x2000]=0x11\n"
                             "rom[0x2001]=0\n"
                             "set hardware vcd[1] start\n"
                             "set hardware vcd[1] add rom 0x2002\n"
                             "rom[0x2000]=5\n"
                             "rom[0x2000]=5\n"
                             "rom[0x2001]=8\n"
                             "set hardware vcd[1] stop\n"
                             "set hardware vcd[1] frobnicate\n";
  session_result r = run_script("hc12", script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(short_help + "Already exists\nAlready exists\n17\n0\nAlready started\n5\n5\n8\n"
                                     "set hardware vcd[id] add memory address [ [bit_high] bit_low]\n",
                        0),
            0u)
    << r.out;
  EXPECT_TRUE(has(r.out, "set hardware vcd[id] new id\n")) << r.out;
  // Same-value writes are recorded; all at one simulated time, one stamp.
  EXPECT_EQ(contents(vcd), "$date\n\tDate is omitted in quiet mode\n$end\n"
                            "$version\n\tVimtel\n$end\n"
                            "$timescale 1ps $end\n"
                            "$scope module Vimtel_vcd_1 $end\n"
                            "$var wire 8 ! rom_0x2000 $end\n"
                            "$var wire 1 \" rom_0x2001.3 $end\n"
                            "$upscope $end\n$enddefinitions $end\n"
                            "#0\n$dumpvars\nb00010001 !\n0\"\n$end\n"
                            "b00000101 !\nb00000101 !\n1\"\n#0\n");
  // The waveform tools read it.
  const std::string cmd = "vcd2fst " + vcd + " " + d.at("t.fst") + " >/dev/null 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0);

  r = run_script("hc12", "set hardware vcd new 1\ninfo hardware vcd[1]\n");
  EXPECT_EQ(r.out.rfind("vcd[1] value change dump\n  Modul:      Vimtel_vcd_1\n  Started:    no\n", 0), 0u)
    << r.out;
}

// -u gives the standard terminal to the element: the frame with the run
// state and the element's name; keys run and stop a program that loops on
// itself, pass the terminal to the next element, and give it back to a
// command console, where kill ends the program.
TEST(HardwareSession, DisplayOnTheStandardTerminal)
{
  tmux_pane pane(cmdsession_path() +
                 " --core hc12 -q -X 16M -e 'set memory rom 0 0x20 0xfe; pc 0' -u simif;"
                 " echo END=$?; sleep 60");
  ASSERT_TRUE(pane.started);
  // Row 1 the menu and the run state at column 66; row 2 the name at
  // column 66; the element's information from row 4.
  const std::string frame = "[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw  Stop\n"
                            "[^n] chaNge display  Time:" + std::string(39, ' ') + "simif[0]\n\n"
                            "Vimtel simulator interface, version 1";
  ASSERT_TRUE(pane.wait_for(frame)) << pane.text();
  pane.keys({ "C-s" });
  EXPECT_TRUE(pane.wait_for("Simulation started.")) << pane.text();
  EXPECT_TRUE(pane.wait_for("redraw  Run ")) << pane.text();
  // The time runs: some milliseconds right after "Time: ".
  bool timed = false;
  for (int i = 0; i < 500 && !timed; i++) {
    const std::string t = pane.text();
    const size_t at = t.find("Time: ");
    timed = at != std::string::npos && t[at + 6] >= '1' && t[at + 6] <= '9';
    if (!timed)
      usleep(20000);
  }
  EXPECT_TRUE(timed) << pane.text();
  pane.keys({ "C-s" });
  EXPECT_TRUE(pane.wait_for("Simulation stopped.")) << pane.text();
  EXPECT_TRUE(pane.wait_for("redraw  Stop")) << pane.text();
  // The next element with a free display is the tracer.
  pane.keys({ "C-n" });
  EXPECT_TRUE(pane.wait_for("vcd[0]\n\nvcd[0] value change dump")) << pane.text();
  pane.keys({ "C-o" });
  ASSERT_TRUE(pane.wait_for("Closing display.")) << pane.text();
  ASSERT_TRUE(pane.wait_for("type `show copying' for the conditions.\n")) << pane.text();
  // Banner and prompt once: the new console is the fourth (the standard
  // one and two displays before it).
  ASSERT_TRUE(pane.wait_for("3> ")) << pane.text();
  const std::string after = pane.text().substr(pane.text().rfind("Closing display."));
  EXPECT_EQ(tmux_pane::occurrences(after, "Copyright"), 1) << after;
  EXPECT_EQ(tmux_pane::occurrences(after, "\n3>"), 1) << after;
  pane.type("info hardware simif");
  pane.keys({ "Enter" });
  EXPECT_TRUE(pane.wait_for("Limit of instructions to simulate by run")) << pane.text();
  pane.type("kill");
  pane.keys({ "Enter" });
  EXPECT_TRUE(pane.wait_for("END=0")) << pane.text();
}

}  // namespace
