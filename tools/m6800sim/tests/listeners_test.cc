// The serial element's host side in the running M6800 simulator: TCP
// listeners and their peers, the handed-over connection of -k, raw bytes,
// the set command and its errors.
#include <gtest/gtest.h>

#include "tools/m6800sim/tests/sim_peer.h"

namespace {

const std::string display_line = "uart[0] terminal display, press ^x to access control menu";

// The echo program sending "ok\n" first, as an Intel HEX file.
std::string echo_file(const std::string &bytes = "0x6f,0x6b,0x0a")
{
  return hc12_test::assemble_m6800_ihex(echo_program(bytes));
}

std::vector<std::string> run_args(const std::string &serial, const std::string &hex)
{
  return { "-q", "-S", serial, "-e", "reset", "-g", hex };
}

// Sends one byte and reads until the text (the byte when none is given)
// has come.
bool echoes(int fd, char c, std::string *all, const std::string &back = "")
{
  if (write(fd, &c, 1) != 1)
    return false;
  return arrived(fd, back.empty() ? std::string(1, c) : back, all);
}

TEST(SerialListener, EchoProgramReachesTheTcpPeer)
{
  const int port = free_port();
  m6800sim_process sim(run_args("port=" + std::to_string(port), echo_file()));
  const int fd = connect_retrying(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(listening_addresses(port), std::vector<std::string>{ "0100007F" });
  std::string got;
  ASSERT_TRUE(arrived(fd, display_line + "\r\n", &got)) << got;
  // The program answers the first byte with "ok\n", which the socket sends
  // with CR LF, and the byte.
  ASSERT_TRUE(echoes(fd, 'a', &got, "ok\r\na")) << got;
  EXPECT_LT(got.find(display_line), got.find("ok\r\na"));
  for (char c : std::string("Hi!")) {
    got.clear();
    EXPECT_TRUE(echoes(fd, c, &got)) << c << ": " << got;
  }
  close(fd);
}

// With raw on the bytes arrive as the program sent them; without, each CR
// and each LF becomes CR LF.
TEST(SerialListener, RawLineKeepsTheBytes)
{
  struct row
  {
    const char *suboption;
    std::string arrives;
  };
  const row rows[] = {
    { ",raw", std::string("\x0d\x0a\x00\xff", 4) },
    { "", std::string("\x0d\x0a\x0d\x0a\x00\xff", 6) },
  };
  for (const row &r : rows) {
    const int port = free_port();
    m6800sim_process sim(run_args("port=" + std::to_string(port) + r.suboption, echo_file("0x0d,0x0a,0x00,0xff,0x2e")));
    const int fd = connect_retrying(port);
    ASSERT_GE(fd, 0);
    std::string got;
    ASSERT_TRUE(arrived(fd, display_line, &got)) << got;
    const size_t line_end = got.find(display_line) + display_line.size();
    ASSERT_TRUE(echoes(fd, 'a', &got, ".a")) << r.suboption;
    const std::string after = got.substr(line_end);
    EXPECT_NE(after.find(r.arrives + "."), std::string::npos) << "raw" << r.suboption;
    close(fd);
  }
}

// An iport connection replaces the input only: typed bytes come from the
// new peer, the program's output still goes to the first.
TEST(SerialListener, InputPortReplacesTheInputOnly)
{
  const int port = free_port(), iport = free_port();
  m6800sim_process sim(
    run_args("port=" + std::to_string(port) + ",iport=" + std::to_string(iport), echo_file()));
  const int both = connect_retrying(port);
  ASSERT_GE(both, 0);
  std::string got;
  ASSERT_TRUE(echoes(both, 'a', &got, "ok\r\na")) << got;
  const int input = connect_retrying(iport);
  ASSERT_GE(input, 0);
  ASSERT_EQ(write(input, "Q", 1), 1);
  got.clear();
  EXPECT_TRUE(arrived(both, "Q", &got)) << got;
  // The first peer's typing goes nowhere now.
  ASSERT_EQ(write(both, "W", 1), 1);
  ASSERT_EQ(write(input, "E", 1), 1);
  got.clear();
  EXPECT_TRUE(arrived(both, "E", &got)) << got;
  EXPECT_EQ(got.find('W'), std::string::npos) << got;
  close(input);
  close(both);
}

// "port 0" closes all three listeners; "port N" opens one again.
TEST(SerialListener, SetCommandClosesAndOpensListeners)
{
  const int ports[3] = { free_port(), free_port(), free_port() };
  m6800sim_process sim(run_args("port=" + std::to_string(ports[0]) + ",iport=" + std::to_string(ports[1]) +
                                  ",oport=" + std::to_string(ports[2]),
                                echo_file()));
  for (int p : ports) {
    int fd = connect_retrying(p);
    EXPECT_GE(fd, 0) << p;
    close(fd);
    EXPECT_EQ(listening_addresses(p), std::vector<std::string>{ "0100007F" }) << p;
  }
  sim.type("set hardware uart[0] port 0\necho closed\n");
  ASSERT_TRUE(sim.wait_output("closed")) << sim.output();
  for (int p : ports) {
    EXPECT_TRUE(listening_addresses(p).empty()) << p;
    EXPECT_LT(connect_to(p), 0) << p;
  }
  const int again = free_port();
  sim.type("set hardware uart[0] port " + std::to_string(again) + "\n");
  const int fd = connect_retrying(again);
  ASSERT_GE(fd, 0);
  std::string got;
  EXPECT_TRUE(arrived(fd, display_line, &got)) << got;
  EXPECT_TRUE(echoes(fd, 'z', &got)) << got;
  close(fd);
}

TEST(SerialListener, SetCommandRefusesBadInput)
{
  m6800sim_process sim({ "-q" });
  sim.type("set hardware uart[0] in \"/nonexistent/serial.in\"\n"
           "set hardware uart[0] 0x12345\n"
           "set hardware uart[0] bogus 1\n"
           "set hardware uart[0] in \"\"\n"
           "set hardware pia[1] 0x10000\n"
           "echo done\n");
  ASSERT_TRUE(sim.wait_output("done")) << sim.output();
  const std::string out = sim.output();
  EXPECT_NE(out.find("Error opening file \"/nonexistent/serial.in\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Address must be between 0x0 and 0xffff\n"), std::string::npos) << out;
  const char *help[] = { "set hardware uart[0] address\n", "set hardware uart[0] raw   0|1\n",
                         "set hardware uart[0] file  \"file\"\n", "set hardware uart[0] in    \"file\"\n",
                         "set hardware uart[0] out   \"file\"\n", "set hardware uart[0] port  nr\n",
                         "set hardware uart[0] iport nr\n", "set hardware uart[0] oport nr\n" };
  std::string expected_help;
  for (const char *h : help)
    expected_help += h;
  EXPECT_NE(out.find(expected_help), std::string::npos) << out;
  EXPECT_EQ(out.find("set hardware uart[0] address\n", out.find(expected_help) + 1), std::string::npos)
    << "help once: the empty file name is understood";
}

// -k waits for one connection before the simulator starts; the element
// takes that connection by its key.
TEST(SerialListener, HandedOverConnection)
{
  const int port = free_port();
  m6800sim_process sim({ "-q", "-k", std::to_string(port), "-e", "reset", "-g", echo_file() });
  const int fd = connect_retrying(port);
  ASSERT_GE(fd, 0);
  std::string got;
  ASSERT_TRUE(echoes(fd, 'a', &got, "ok\r\na")) << got << sim.output();
  EXPECT_TRUE(echoes(fd, 'k', &got)) << got;
  close(fd);
}

// A key text the application did not issue gives no stream: the element
// opens nothing.
TEST(SerialListener, ForgedKeyGivesNoStream)
{
  m6800sim_process sim({ "-q", "-S", "in=\x01" "0x12345678,out=\x01" "0x9abc" });
  sim.type("info hardware uart[0]\necho done\n");
  ASSERT_TRUE(sim.wait_output("done")) << sim.output();
  const std::string out = sim.output();
  EXPECT_NE(out.find("uart[0] at 0x008000 on \nInput: Output: \n"), std::string::npos) << out;
}

}  // namespace
