// A driver session in a child process and a TCP peer of its listeners.
#pragma once

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/peers.h"
#include "tools/cmdsession/tests/session.h"

// A child driver with standard input on a pipe kept open until end_input.
struct running_session
{
  explicit running_session(const std::vector<std::string> &args)
  {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      return;
    out = open(out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = spawn_session(args, p[0], out, out);
    close(p[0]);
    feed = p[1];
  }
  ~running_session()
  {
    end_input();
    if (pid > 0) {
      kill(pid, SIGTERM);
      wait_session(pid, 10);
    }
    if (out >= 0)
      close(out);
  }
  void end_input()
  {
    if (feed >= 0)
      close(feed);
    feed = -1;
  }
  std::string out_path() const { return dir.at("out"); }
  temp_dir dir;
  pid_t pid = -1;
  int feed = -1, out = -1;
};

// Connects, retrying while the program starts.
inline int connect_retrying(int port)
{
  for (int i = 0; i < 500; i++) {
    int fd = connect_to(port);
    if (fd >= 0)
      return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Reads until the text arrives (or the peer closes, or 10 s pass); all
// bytes read.
inline std::string read_until(int fd, const std::string &what, std::string *all)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (all->find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
    struct pollfd p = { fd, POLLIN, 0 };
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    all->append(buf, size_t(n));
  }
  return *all;
}

// gdb-multiarch connected to the port with the remote protocol logged; with
// ack, acknowledgements stay on. Its whole output.
inline std::string run_gdb(int port, bool ack)
{
  std::string cmd = "gdb-multiarch -nx -batch -ex 'set debug remote 1' ";
  if (ack)
    cmd += "-ex 'set remote noack-packet off' ";
  cmd += "-ex 'target remote 127.0.0.1:" + std::to_string(port) + "' 2>&1";
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f)
    return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    out.append(buf, n);
  pclose(f);   // gdb refuses the register reply: its status says nothing
  return out;
}
