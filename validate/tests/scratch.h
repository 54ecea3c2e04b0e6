// Scratch folders for the validate tests: files written and read whole, and
// the validate program run with its streams in files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace validate_test {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

inline fs::path binary_dir()
{
  const char* binary = std::getenv("DA660_BINARY_DIR");
  return binary ? fs::path(binary) : fs::path();
}

// The whole file as text; empty when it cannot be read.
inline std::string file_text(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_bytes(const fs::path& path, const Bytes& bytes)
{
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A fresh folder for one test, removed with it.
struct Scratch {
  fs::path folder;
  Scratch()
  {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() /
             ("validate-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~Scratch() { fs::remove_all(folder); }
  fs::path operator/(const std::string& name) const { return folder / name; }
};

// One run of a program: exit code and both streams.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the program with the arguments (after its name), streams into files
// of the folder.
inline ProgramRun run_program(const fs::path& program, std::vector<std::string> arguments, const fs::path& folder)
{
  arguments.insert(arguments.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path out = folder / "program.out";
  const fs::path err = folder / "program.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ProgramRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = file_text(out);
  run.err = file_text(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// The validate program of this build.
inline fs::path validate_program() { return binary_dir() / "bin" / "validate"; }

}  // namespace validate_test
