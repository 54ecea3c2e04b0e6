// Small HC12 programs for the tests: assembled with the GNU HC12 assembler
// and linker, then run by hc12run (build/bin/hc12run), whose result line is
// parsed back.
//
//   auto r = hc12_test::run_program(R"(
//       ldaa  #$12
//       bra   .
//   )");
//   EXPECT_EQ(r.a, 0x12);
//
// A program is one .text section linked at `origin` (0x1000 unless given);
// the symbol ORIGIN holds that address, so `.org 0xFFF8-ORIGIN` puts what
// follows at 0xFFF8. Gaps are filled with 0x00 (BGND, an invalid instruction
// here). run_program loads the image at the origin and starts there unless the
// arguments give --pc; every other hc12run argument may be added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hc12_test {

// The assembled bytes from `origin` on; a failure of a tool is a test failure
// and gives no bytes.
std::vector<uint8_t> assemble(const std::string &source, uint32_t origin = 0x1000);
// The same for the M6800 subset of the 68HC11 (the source uses no opcode the
// M6800 lacks).
std::vector<uint8_t> assemble_m6800(const std::string &source, uint32_t origin = 0x1000);
// The same program as an Intel HEX file of the GNU objcopy; its path (empty
// on a failure), removed at the end of the test program.
std::string assemble_m6800_ihex(const std::string &source, uint32_t origin = 0x1000);

struct run_result
{
  int exit_status = -1;
  uint16_t pc = 0;
  uint8_t a = 0, b = 0;
  uint16_t x = 0, y = 0, sp = 0;
  uint8_t cc = 0;
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  int stop = -1;
  std::vector<std::vector<uint8_t>> dumps;   // one per --dump, in order
  std::string output;                        // hc12run's standard output (XT_EVENT lines first)
  std::string errors;                        // and its standard error

  uint16_t d() const { return uint16_t(a << 8 | b); }
};

// Runs hc12run with these arguments.
run_result hc12run(const std::vector<std::string> &args);

// Writes the bytes to a temporary file and answers its path; the file is
// removed at the end of the test program.
std::string temporary_file(const std::vector<uint8_t> &bytes);

// Assembles the program, loads it at the origin and runs it from there.
run_result run_program(const std::string &source, const std::vector<std::string> &args = {},
                       uint32_t origin = 0x1000);

// "0x1234": an address or value as hc12run's arguments take it.
std::string hex(uint32_t value);

}  // namespace hc12_test
