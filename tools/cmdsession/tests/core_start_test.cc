// The driver's console program on both cores: its start-up (the hardware
// each core makes), its end and its exit status.
#include <gtest/gtest.h>

#include "tools/cmdsession/tests/core_session.h"

namespace {

// Each test runs the driver as a child process and compares its exit status and collected output,
// so one run leaves nothing behind for the next. Scripts go through run_script, whose quiet
// console prints neither banner nor prompt, which lets whole outputs be compared. Command-line
// cases call run_session directly with empty input.
bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

TEST(ConsoleProgram, EachCoreMakesItsOwnHardware)
{
  struct { const char *core, *element; bool present; } cases[] = {
    { "da660", "xtboot", true },  { "da660", "simif", false }, { "da660", "vcd", false },
    { "da660", "cpu", false },    { "hc12", "cpu", true },     { "hc12", "simif", true },
    { "hc12", "vcd", true },      { "hc12", "xtboot", false }, { "hc12", "dreg", false },
    { "hc12", "uart", false },    { "hc12", "pia", false },    { "hc12", "dport", false },
  };
  const std::string refusal = "info hardware category\n" + std::string(20, ' ') +
                              "Status of hardware elements of the CPU\n";
  for (auto &c : cases) {
    session_result r = run_script(c.core, std::string("info hardware ") + c.element + "\n");
    EXPECT_EQ(r.status, 0) << c.core << " " << c.element;
    // The whole output is compared: da660 with simif must print exactly the refusal, while hc12
    // with simif passes on any other text.
    EXPECT_EQ(r.out != refusal, c.present) << c.core << " " << c.element << "\n" << r.out;
  }
}

TEST(ConsoleProgram, EndsWithTheRunsResult)
{
  for (const char *core : both_cores) {
    // The file's end ends the console and the program.
    session_result r = run_script(core, "echo one\n");
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_EQ(r.out, "one\n") << core;
    // kill ends the run at once: the next line never runs.
    r = run_script(core, "echo one\nkill\necho two\n");
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_EQ(r.out, "one\n") << core;
    // With quit on the first line the output stays empty, as echo two is not reached; the status
    // is 0, as after kill.
    r = run_script(core, "quit\necho two\n");
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_EQ(r.out, "") << core;
  }
}

TEST(ConsoleProgram, RequestsAndRefusalsOfTheCommandLine)
{
  for (const char *core : both_cores) {
    session_result r = run_session({ "--core", core, "-v" }, "");
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_TRUE(has(r.out, ": 0.9.12\n")) << r.out;
    r = run_session({ "--core", core, "-X", "0" }, "");
    EXPECT_EQ(r.status, 1) << core;
    EXPECT_EQ(r.err, "Xtal frequency must be greater than 0\n") << core;
  }
  // A name outside both_cores needs one run only, and its refusal leaves standard output empty.
  session_result r = run_session({ "--core", "m6800" }, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cmdsession: unknown core \"m6800\" (da660 or hc12)\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
