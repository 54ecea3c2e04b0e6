// The serial terminal's control menu on a pty pair made by socat: the
// simulator has one end as uart 0's input and output, the test the other.
#include <gtest/gtest.h>

#include "tools/m6800sim/tests/sim_peer.h"

namespace {

struct key_row
{
  std::string keys;
  std::string shows;
};

TEST(ControlMenu, KeysOverAPty)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat";
  const std::string hex = hc12_test::assemble_m6800_ihex(echo_program("0x6f,0x6b"));
  m6800sim_process sim({ "-q", "-S", "in=" + pty.near_path + ",out=" + pty.near_path, "-e", "reset", hex });
  const int far = open(pty.far_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(far, 0);
  ASSERT_TRUE(sim.wait_output("type `show copying'")) << sim.output();
  const std::string menu = "\nSimulator control menu\n"
                           " x      Insert ^x\n"
                           " s,r,g  Start simulation\n"
                           " p      Stop simulation\n"
                           " T      Reset CPU\n"
                           " q      Quit simulator\n"
                           " o      Close serial terminal\n"
                           " e      Exit menu\n"
                           " n      Change display\n";
  const key_row rows[] = {
    { "\x18", menu },
    { "s", "Simulation started.\n" },
    // The running program takes the inserted ^x as its first byte and
    // answers "ok", then the byte.
    { "\x18x", "^x entered.\nok\x18" },
    { "\x18p", "Simulation stopped.\n" },
    { "\x18X", "Control menu exited.\n" },
    { "\x18T", "CPU reset.\n" },
    { "\x18" "e", "Control menu exited.\n" },
    { "\x18t", "Control menu closed (116).\n" },
    { "\x18n", "uart[1] terminal display, press ^x to access control menu\n" },
  };
  for (const key_row &r : rows) {
    std::string got;
    ASSERT_EQ(write(far, r.keys.data(), r.keys.size()), ssize_t(r.keys.size()));
    EXPECT_TRUE(arrived(far, r.shows, &got)) << "keys " << r.keys << ": " << got;
  }
  std::string got;
  ASSERT_EQ(write(far, "\x18q", 2), 2);
  EXPECT_TRUE(arrived(far, "Exit simulator.\n", &got)) << got;
  EXPECT_EQ(sim.wait_exit(10), 0);
  close(far);
}

}  // namespace
