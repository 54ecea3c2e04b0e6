// Programs of the build run as processes by the tests: started with their
// streams in files, stopped by their process id.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "emulator/tests/crafted_root.h"

extern char** environ;

namespace process_test {

using crafted::file_text;
namespace fs = std::filesystem;

inline fs::path binary_dir()
{
  const char* binary = std::getenv("DA660_BINARY_DIR");
  return binary ? fs::path(binary) : fs::path();
}

// A loopback port nobody listens on (at the moment of asking).
inline int free_port()
{
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline bool eventually(const std::function<bool()>& condition)
{
  for (int i = 0; i < 1000; ++i) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// One run of a program of the build, its streams in files of the scratch
// folder (program: relative to the build folder).
struct Process
{
  fs::path folder;
  pid_t pid = -1;
  int status = -1;

  Process(const std::string& relative_program, const fs::path& scratch, const std::string& name,
          std::vector<std::string> arguments, const std::vector<std::string>& environment = {})
      : folder(scratch / name)
  {
    fs::create_directories(folder);
    std::string program = (binary_dir() / relative_program).string();
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables replace those of this process.
    std::vector<std::string> variables = environment;
    variables.push_back("CORVALA_PROBE_LOG=" + (folder / "log").string());
    for (char** e = environ; *e; ++e) {
      const std::string_view name = std::string_view(*e).substr(0, std::string_view(*e).find('=') + 1);
      if (std::none_of(variables.begin(), variables.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
        variables.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
      envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool ended()
  {
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
      pid = -1;
    return pid <= 0;
  }
  // Waits for the end of a failed start; false when it is still running.
  bool finish() { return eventually([this] { return ended(); }); }
  // Stops a serving program by its process id.
  void stop()
  {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      pid = -1;
    }
  }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  std::string out() const { return file_text(folder / "out"); }
  std::string err() const { return file_text(folder / "err"); }
  std::string log() const { return file_text(folder / "log"); }
  bool serving()
  {
    return eventually([this] {
             const std::string text = out();
             return std::count(text.begin(), text.end(), '\n') >= 3 || ended();
           }) &&
           !ended();
  }
};

// The start-up probe: the program's start-up around a stand-in runtime.
struct Probe : Process
{
  Probe(const fs::path& scratch, const std::string& name, std::vector<std::string> arguments,
        const std::vector<std::string>& environment = {})
      : Process("tests/corvala_entry_probe", scratch, name, std::move(arguments), environment)
  {
  }
};

}  // namespace process_test
