// Runs the session driver as a child process: standard input from a text
// through a pipe (or a given descriptor), standard output and error
// collected, a deadline on the run.
#ifndef TOOLS_CMDSESSION_TESTS_SESSION_H
#define TOOLS_CMDSESSION_TESTS_SESSION_H

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/peers.h"

struct session_result
{
  int status = -1;    // exit status; -1 when it did not end in time or was killed
  std::string out, err;
};

inline std::string cmdsession_path()
{
  const char *b = getenv("DA660_BINARY_DIR");
  return std::string(b ? b : "build") + "/bin/cmdsession";
}

// Spawns the program with the arguments; fd 0 is stdin_fd.
inline pid_t spawn_program(const std::string &program, const std::vector<std::string> &args, int stdin_fd,
                           int out_fd, int err_fd, const char *cwd = nullptr)
{
  std::vector<const char *> argv{ program.c_str() };
  for (auto &a : args)
    argv.push_back(a.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
  if (cwd)
    posix_spawn_file_actions_addchdir_np(&fa, cwd);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, const_cast<char **>(argv.data()), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Spawns the driver with the arguments; fd 0 is stdin_fd.
inline pid_t spawn_session(const std::vector<std::string> &args, int stdin_fd, int out_fd,
                           int err_fd, const char *cwd = nullptr)
{
  return spawn_program(cmdsession_path(), args, stdin_fd, out_fd, err_fd, cwd);
}

// Waits for the child until the deadline, then kills it: its exit status,
// or -1.
inline int wait_session(pid_t pid, int seconds)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid)
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

// The whole input through a pipe, closed after it.
inline session_result run_session(const std::vector<std::string> &args, const std::string &input,
                                  const char *cwd = nullptr, int seconds = 20)
{
  session_result r;
  temp_dir d;
  std::string out_path = d.at("out"), err_path = d.at("err");
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int p[2];
  // Close-on-exec: the child must not hold the pipe's writing end.
  if (out < 0 || err < 0 || pipe2(p, O_CLOEXEC) != 0)
    return r;
  pid_t pid = spawn_session(args, p[0], out, err, cwd);
  close(p[0]);
  close(out);
  close(err);
  if (pid < 0) {
    close(p[1]);
    return r;
  }
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(p[1], input.data(), input.size()) < 0)
    r.err = "<write failed>";
  close(p[1]);
  r.status = wait_session(pid, seconds);
  r.out = contents(out_path);
  r.err += contents(err_path);
  return r;
}

// The banner's four lines, quiet.
inline const std::string &quiet_banner()
{
  static const std::string b =
    "Vimtel, Copyright (C) 2026 the DA660 emulator developers\n"
    "Vimtel comes with ABSOLUTELY NO WARRANTY; type `show warranty' for details.\n"
    "It is free software: you may redistribute it under certain conditions;\n"
    "type `show copying' for the conditions.\n";
  return b;
}

#endif
