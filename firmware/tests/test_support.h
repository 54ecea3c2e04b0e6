// Paths and small helpers shared by the firmware tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

// An unset variable throws here, because building a path from a null pointer is undefined; one set
// to empty text passes and gives an empty path.
inline std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

inline std::filesystem::path source_dir() { return env_path("DA660_SOURCE_DIR"); }
inline std::filesystem::path binary_dir() { return env_path("DA660_BINARY_DIR"); }

// Binary mode keeps every byte as stored; an empty file gives an empty vector, and only a failed
// open throws.
inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Malformed or empty text makes the parser throw its own exception.
inline nlohmann::json read_json_file(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// The image list the build works from, in registry order.
inline nlohmann::json image_list() { return read_json_file(source_dir() / "firmware/images.json").at("images"); }

inline std::vector<std::uint8_t> built_image(const std::string& id) {
  return read_file(binary_dir() / "firmware" / (id + ".bin"));
}

// Runs a shell command; returns its exit status and standard output.
inline int run_command(const std::string& command, std::string* output = nullptr) {
  // The pipe carries standard output only; standard error still goes where the test's own does.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  std::size_t n;
  // Reads to the end even when the output is not wanted, so the command cannot stall on a full
  // pipe while pclose waits for it.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output != nullptr) output->append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code: exit 3 must be unpacked to 3, and a shell
  // ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes make the shell take spaces and $ literally, for a path that has no single quote in
// it.
inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
