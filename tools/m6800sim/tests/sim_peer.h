// The M6800 simulator as a child process: standard input on a pipe kept
// open, output to a file; small M6800 programs as Intel HEX files; TCP
// peers of its serial listeners.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "tools/cmdsession/tests/tcp_peer.h"

inline std::string m6800sim_path()
{
  const char *b = getenv("DA660_BINARY_DIR");
  return std::string(b ? b : "build") + "/bin/m6800sim";
}

struct m6800sim_process
{
  explicit m6800sim_process(const std::vector<std::string> &args)
  {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      return;
    out_path = dir.at("out");
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = spawn_program(m6800sim_path(), args, p[0], out, out);
    close(p[0]);
    close(out);
    feed = p[1];
    signal(SIGPIPE, SIG_IGN);
  }
  ~m6800sim_process()
  {
    if (feed >= 0)
      close(feed);
    if (pid > 0) {
      kill(pid, SIGTERM);
      wait_exit(10);
    }
    // A sanitizer build reports into the same output.
    EXPECT_EQ(output().find("Sanitizer"), std::string::npos) << output();
  }
  void type(const std::string &text)
  {
    if (feed >= 0 && write(feed, text.data(), text.size()) < 0)
      perror("write");
  }
  std::string output() const { return contents(out_path); }
  // Waits until the output holds the text; false after 10 s.
  bool wait_output(const std::string &text) const
  {
    for (int i = 0; i < 1000; i++) {
      if (output().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The exit status, or -1 when it did not end in time (then killed).
  int wait_exit(int seconds)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int st = 0;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      pid = -1;
    }
    return -1;
  }
  temp_dir dir;
  std::string out_path;
  pid_t pid = -1;
  int feed = -1;
};

// Reads until the text has arrived (or the peer closed, or 10 s passed).
inline bool arrived(int fd, const std::string &what, std::string *all)
{
  return read_until(fd, what, all).find(what) != std::string::npos;
}

// The local addresses (hexadecimal, as the kernel lists them) of the
// sockets listening on the port.
inline std::vector<std::string> listening_addresses(int port)
{
  std::vector<std::string> found;
  for (const char *table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
    std::ifstream f(table);
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
      std::istringstream words(line);
      std::string slot, local, remote, state;
      words >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
        found.push_back(local.substr(0, colon));
    }
  }
  return found;
}

// A program that waits until the first byte on uart 0 has arrived, sends
// the message bytes, then echoes that byte and every later one; at 0x1000 with its
// reset vector.
inline std::string echo_program(const std::string &message_bytes)
{
  return R"(
start:  lds   #0x01FF
first:  ldab  0x8000
        bitb  #1
        beq   first
        ldx   #msg
out:    cpx   #msgend
        beq   echo
        ldaa  0,x
w1:     ldab  0x8000
        bitb  #2
        beq   w1
        staa  0x8001
        inx
        bra   out
echo:   ldab  0x8000
        bitb  #1
        beq   echo
        ldaa  0x8001
w2:     ldab  0x8000
        bitb  #2
        beq   w2
        staa  0x8001
        bra   echo
msg:    .byte )" + message_bytes + R"(
msgend:
        .org  0xFFFE-ORIGIN
        .word start
)";
}
