/*
 * Runs an external objdump over a raw byte image and turns its text output into instruction
 * records. The image goes through a temporary file, the disassembler's output is read line by line
 * from a pipe, and lines without an address or a mnemonic are dropped. A failed step is recorded
 * as a non-fatal test failure, so callers still get whatever was parsed.
 */
#include "cpu/tests/gnu_objdump.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

std::string find_on_path(const char *program)
{
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty())
      continue;
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

namespace {

std::string trimmed(const std::string &s)
{
  const size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string::npos)
    return {};
  // The early return guarantees a non-blank character, so the last search cannot fail: "sex \n"
  // gives 0 and 2, hence length 3.
  return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

}  // namespace

std::vector<objdump_instruction> objdump_listing(const std::string &objdump, const std::vector<uint8_t> &image,
                                                 const char *machine)
{
  std::vector<objdump_instruction> listing;
  // A writable array, because mkstemp replaces the X characters in place.
  char name[] = "/tmp/hc12-objdump-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0) << "cannot make a temporary file";
  if (fd < 0)
    return listing;
  const ssize_t written = write(fd, image.data(), image.size());
  close(fd);
  EXPECT_EQ(written, ssize_t(image.size()));

  const std::string command = "'" + objdump + "' -D -b binary -m " + machine + " '" + name + "'";
  FILE *pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe != nullptr) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      // "   1a:\tb7 04       \tsex\tA,D"
      char *end = nullptr;
      const unsigned long address = std::strtoul(line, &end, 16);
      if (end == line || end[0] != ':' || end[1] != '\t')
        continue;
      // In the sample line, end + 2 is at "b7 04", so the next tab precedes "sex".
      const char *mnemonic = std::strchr(end + 2, '\t');
      if (mnemonic == nullptr || mnemonic[1] == '\n' || mnemonic[1] == '\0')
        continue;
      mnemonic++;
      const char *operands = std::strchr(mnemonic, '\t');
      objdump_instruction in{ uint32_t(address), {}, {} };
      if (operands == nullptr) {
        in.mnemonic = trimmed(mnemonic);
      } else {
        in.mnemonic = trimmed(std::string(mnemonic, operands));
        in.operands = trimmed(operands + 1);
      }
      listing.push_back(in);
    }
    // pclose waits for the command and returns its status, so a nonzero exit also fails the test.
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::remove(name);
  return listing;
}
