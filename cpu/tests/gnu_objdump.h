// The GNU HC12 disassembler as an independent reference for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Full path of a program found on PATH, or empty.
std::string find_on_path(const char *program);

// One instruction of the listing: its address in the image, the mnemonic and
// the operand text as the GNU disassembler prints them.
struct objdump_instruction
{
  uint32_t address;
  std::string mnemonic;
  std::string operands;
};

// The instructions that `objdump -D -b binary -m MACHINE` finds in the image,
// in address order; continuation lines of long instructions are not listed.
// Failures to run it are reported as test failures.
std::vector<objdump_instruction> objdump_listing(const std::string &objdump, const std::vector<uint8_t> &image,
                                                 const char *machine = "m68hc12");
