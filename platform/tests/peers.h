// Test peers shared by the stream tests: temporary folders, loopback
// clients, a socat pty pair, stty's view of a device and a probe program on
// a pty.
#ifndef PLATFORM_TESTS_PEERS_H
#define PLATFORM_TESTS_PEERS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

// A temporary folder, removed with what it holds.
struct temp_dir
{
  std::string path;
  temp_dir()
  {
    char t[] = "/tmp/streamsXXXXXX";
    path = mkdtemp(t) ? t : "";
  }
  ~temp_dir()
  {
    std::string cmd = "rm -rf " + path;
    if (!path.empty())
      (void)system(cmd.c_str());
  }
  std::string at(const char *name) const { return path + "/" + name; }
  std::string file(const char *name, const std::string &content) const
  {
    std::string p = at(name);
    FILE *f = fopen(p.c_str(), "w");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return p;
  }
};

// A file's bytes; "<none>" when it cannot be read.
inline std::string contents(const std::string &p)
{
  FILE *f = fopen(p.c_str(), "r");
  if (!f)
    return "<none>";
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF)
    s += char(c);
  fclose(f);
  return s;
}

// A client connected to the loopback port; -1 when refused.
inline int connect_to(int port)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A loopback port that was free a moment ago.
inline int free_port()
{
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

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

// Runs a probe program with standard input on a fresh pty. The probe puts
// the terminal into key-by-key mode, writes "raw\n" on standard output and
// then, for how = 0, exits; otherwise it waits and gets the signal how.
struct probe_outcome
{
  bool started = false;
  std::string before, during, after;
  int status = -1;
};

inline probe_outcome probe_on_pty(const std::string &program, int how)
{
  probe_outcome o;
  pty_pair pty;
  if (!pty.ok())
    return o;
  o.before = stty_of(pty.near_path);
  int in = open(pty.near_path.c_str(), O_RDWR | O_NOCTTY);
  int out[2];
  if (in < 0 || pipe(out) != 0)
    return o;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  const char *argv[] = { program.c_str(), how == 0 ? "exit" : "wait", nullptr };
  pid_t pid;
  int r = posix_spawn(&pid, program.c_str(), &fa, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in);
  close(out[1]);
  if (r != 0) {
    close(out[0]);
    return o;
  }
  char word[5] = {};
  o.started = read(out[0], word, 4) == 4 && std::string(word) == "raw\n";
  close(out[0]);
  if (how) {
    o.during = stty_of(pty.near_path);
    kill(pid, how);
  }
  waitpid(pid, &o.status, 0);
  o.after = stty_of(pty.near_path);
  return o;
}

#endif
