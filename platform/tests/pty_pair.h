// Test peers shared by the stream tests: a socat pty pair and the output
// of stty on a device.
#ifndef PLATFORM_TESTS_PTY_PAIR_H
#define PLATFORM_TESTS_PTY_PAIR_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

// Two ptys joined by socat: bytes written to one device come out of the
// other. The "near" end keeps the attributes a new pty has (cooked), so a
// test can watch a stream change and restore them; the "far" end is raw.
struct pty_pair
{
  std::string dir, near_path, far_path;
  pid_t pid = -1;

  pty_pair()
  {
    char tmpl[] = "/tmp/ptypairXXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    near_path = dir + "/near";
    far_path = dir + "/far";
    std::string a = "PTY,link=" + near_path;
    std::string b = "PTY,rawer,link=" + far_path;
    const char *argv[] = { "socat", a.c_str(), b.c_str(), nullptr };
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
      pid = -1;
    for (int i = 0; i < 500 && pid > 0 && !ready(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~pty_pair()
  {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) {
      unlink(near_path.c_str());
      unlink(far_path.c_str());
      rmdir(dir.c_str());
    }
  }
  bool ready() const
  {
    struct stat s;
    return stat(near_path.c_str(), &s) == 0 && stat(far_path.c_str(), &s) == 0;
  }
  bool ok() const { return pid > 0 && ready(); }
};

// What "stty -a -F device" prints (empty when stty fails).
inline std::string stty_of(const std::string &device)
{
  std::string cmd = "stty -a -F " + device + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return "";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  return pclose(p) == 0 ? out : "";
}

// Whether the stty listing holds the word (" -icanon", " icrnl", ...).
inline bool stty_has(const std::string &listing, const std::string &word)
{
  std::string padded = " " + listing;
  for (char &c : padded)
    if (c == '\n' || c == ';')
      c = ' ';
  padded += " ";
  return padded.find(" " + word + " ") != std::string::npos;
}

#endif
