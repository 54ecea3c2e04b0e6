// The session driver's TCP consoles: -Z (the listener keeps the program
// running) and -z (it does not).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "platform/tests/peers.h"
#include "tools/cmdsession/tests/session.h"
#include "tools/cmdsession/tests/tcp_peer.h"

namespace {

void send_text(int fd, const std::string &s) { ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size())); }

// Whether the peer closes the connection within 5 s (bytes before that,
// the echo among them, are skipped).
bool closed_by_peer(int fd)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd p = { fd, POLLIN, 0 };
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      return n == 0;
  }
  return false;
}

// Whether /proc lists a listening socket on the port, and on which address.
std::string listening_address(int port)
{
  std::ifstream t("/proc/net/tcp");
  std::string line;
  char want[8];
  snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(t, line)) {
    std::istringstream f(line);
    std::string sl, local, remote, st;
    f >> sl >> local >> remote >> st;
    if (st == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want)
      return local.substr(0, local.size() - 5);
  }
  return "";
}

// The lowest descriptor number the process has not open: with that as
// its limit, nothing new opens.
rlim_t lowest_free_descriptor(pid_t pid)
{
  std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  rlim_t n = 0;
  for (;; n++) {
    struct stat st;
    if (lstat((dir + std::to_string(n)).c_str(), &st) != 0)
      return n;
  }
}

const std::string negotiation("\xff\xfb\x01\xff\xfb\x03\x00", 7);
const std::string crlf_banner =
  "Vimtel, Copyright (C) 2026 the DA660 emulator developers\r\n"
  "Vimtel comes with ABSOLUTELY NO WARRANTY; type `show warranty' for details.\r\n"
  "It is free software: you may redistribute it under certain conditions;\r\n"
  "type `show copying' for the conditions.\r\n";

TEST(TcpConsole, NegotiatesGreetsAndServesEachConnectionAlone)
{
  int port = free_port();
  running_session s({ "-q", "-b", "-Z", std::to_string(port) });
  temp_dir d;
  std::string file = d.file("f.cmd", "app\nquit\nsim\n");
  int c = connect_retrying(port);
  ASSERT_GE(c, 0);
  EXPECT_EQ(listening_address(port), "0100007F");
  std::string all;
  read_until(c, "1> ", &all);
  EXPECT_EQ(all, negotiation + crlf_banner + "1> ");

  all.clear();
  send_text(c, "count\r\n");
  read_until(c, "count 1\r\n1> ", &all);
  EXPECT_EQ(all, "count\r\ncount 1\r\n1> ") << all;   // the line editor echoes
  all.clear();
  send_text(c, "\r\n");
  read_until(c, "count 2\r\n1> ", &all);
  EXPECT_NE(all.find("count 2\r\n1> "), std::string::npos) << all;

  // The file's lines echo after its own prompt; its quit ends it alone; the
  // parent's prompt comes before the file console's last one.
  all.clear();
  send_text(c, "exec " + file + "\r\n");
  read_until(c, "2> quit\r\n1> 2> ", &all);
  EXPECT_NE(all.find("2> app\r\napp:app\r\n2> quit\r\n1> 2> "), std::string::npos) << all;
  EXPECT_EQ(all.find("sim"), std::string::npos) << all;
  all.clear();
  send_text(c, "app\r\n");
  read_until(c, "app:app\r\n1> ", &all);
  EXPECT_NE(all.find("app:app\r\n1> "), std::string::npos) << all;

  // A second connection; quit closes only its own.
  int c2 = connect_retrying(port);
  ASSERT_GE(c2, 0);
  std::string all2;
  read_until(c2, "2> ", &all2);
  EXPECT_NE(all2.find("2> "), std::string::npos) << all2;
  send_text(c2, "quit\r\n");
  EXPECT_TRUE(closed_by_peer(c2));
  close(c2);
  all.clear();
  send_text(c, "count\r\n");
  read_until(c, "count 3\r\n1> ", &all);
  EXPECT_NE(all.find("count 3\r\n1> "), std::string::npos) << all;
  send_text(c, "quit\r\n");
  EXPECT_TRUE(closed_by_peer(c));
  close(c);
  // The listener still keeps the program running.
  EXPECT_EQ(waitpid(s.pid, nullptr, WNOHANG), 0);
}

TEST(TcpConsole, ASocketCountsAsATerminalForColours)
{
  int port = free_port();
  // Not quiet: quiet mode turns colours off.
  running_session s({ "-Z", std::to_string(port) });
  int c = connect_retrying(port);
  ASSERT_GE(c, 0);
  std::string all;
  read_until(c, "> ", &all);
  EXPECT_NE(all.find("Vimtel 0.9.12, "), std::string::npos) << all;
  EXPECT_NE(all.find("\033["), std::string::npos) << all;
  close(c);
}

TEST(TcpConsole, DefaultPortBelowOneThousandOpensNothing)
{
  session_result r = run_session({ "-q", "-z", "999" }, "count\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, quiet_banner() + "count 1\n");
  EXPECT_EQ(listening_address(999), "");
}

TEST(TcpConsole, DefaultPortListensBesideTheStandardConsoleAndEndsWithIt)
{
  int port = free_port();
  running_session s({ "-q", "-z", std::to_string(port) });
  int c = connect_retrying(port);
  ASSERT_GE(c, 0);
  std::string all;
  // The listener is console 0, the standard console 1.
  read_until(c, "2> ", &all);
  EXPECT_NE(all.find("2> "), std::string::npos) << all;
  close(c);
  s.end_input();
  EXPECT_EQ(wait_session(s.pid, 10), 0);
  s.pid = -1;
}

TEST(TcpConsole, AConnectionThatCannotBeAcceptedWaitsForRoom)
{
  int port = free_port();
  running_session s({ "-q", "-b", "-Z", std::to_string(port) });
  int c = connect_retrying(port);
  ASSERT_GE(c, 0);
  std::string all;
  read_until(c, "1> ", &all);
  ASSERT_NE(all.find("1> "), std::string::npos) << all;

  // A stream made and dropped first: the sanitizer build's type checks
  // have seen the stream classes before no pipe of its own can open.
  all.clear();
  send_text(c, "count >/dev/null\r\n");
  read_until(c, "count >/dev/null\r\n1> ", &all);

  // No descriptor left for the driver: the next connection waits.
  struct rlimit old_limit, none;
  ASSERT_EQ(prlimit(s.pid, RLIMIT_NOFILE, nullptr, &old_limit), 0);
  none = old_limit;
  none.rlim_cur = lowest_free_descriptor(s.pid);
  ASSERT_EQ(prlimit(s.pid, RLIMIT_NOFILE, &none, nullptr), 0);
  int waiting = connect_to(port);
  ASSERT_GE(waiting, 0);
  std::string early;
  struct pollfd p = { waiting, POLLIN, 0 };
  EXPECT_EQ(poll(&p, 1, 500), 0) << contents(s.out_path());
  // The first connection still answers, with its own number.
  all.clear();
  send_text(c, "app\r\n");
  read_until(c, "app:app\r\n1> ", &all);
  EXPECT_NE(all.find("app:app\r\n1> "), std::string::npos) << all;

  ASSERT_EQ(prlimit(s.pid, RLIMIT_NOFILE, &old_limit, nullptr), 0);
  read_until(waiting, "2> ", &early);
  EXPECT_EQ(early, negotiation + crlf_banner + "2> ");
  close(waiting);
  close(c);
}

}  // namespace
