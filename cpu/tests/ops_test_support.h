// Tables of instruction cases run as one assembled program each: every case
// sets its operand and its CC byte, runs one instruction and leaves the result
// and the new CC byte in memory, which the test compares with the table.
//
// The CC byte is set by pulling it (MOVB onto the stack, PULC), which changes
// neither D nor the flags of the loaded value; the cases keep X set, so every
// value can be pulled.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "cpu/tests/core_fixture.h"

namespace ops_test {

// A register operation: load the value ("ldd", "ldx", "ldy"), set CC, run
// the instruction, store the register ("std", "stx", "sty") and the CC byte
// the instruction left.
struct flag_case
{
  const char *load;
  uint16_t value;
  uint8_t cc;
  const char *instruction;
  const char *store;
  uint16_t result;
  uint8_t cc_after;
};

// An operation on a memory byte at `address`, which the instruction text
// names in its own addressing mode.
struct memory_case
{
  uint16_t address;
  const char *instruction;
  uint8_t value;
  uint8_t cc;
  uint8_t result;
  uint8_t cc_after;
};

inline std::string set_cc(uint8_t cc)
{
  char text[80];
  snprintf(text, sizeof text, "        movb    #0x%02x, 1,-sp\n        pulc\n", cc);
  return text;
}

inline std::string case_name(const char *instruction, int value)
{
  char text[80];
  snprintf(text, sizeof text, "%s on 0x%04X", instruction, unsigned(value));
  return text;
}

// Results from 0x0010 on, three bytes a case: register high, low, CC.
inline void check_flag_cases(const std::vector<flag_case> &cases)
{
  std::string code, data;
  char text[300];
  for (size_t i = 0; i < cases.size(); i++) {
    const flag_case &c = cases[i];
    const unsigned at = 0x10 + 3 * unsigned(i);
    snprintf(text, sizeof text, "        %s     value%zu\n", c.load, i);
    code += text + set_cc(c.cc);
    // The CC byte is kept on the stack while the store sets its own flags.
    snprintf(text, sizeof text,
             "        %s\n"
             "        pshc\n"
             "        %s     *0x%02x\n"
             "        pula\n"
             "        staa    *0x%02x\n",
             c.instruction, c.store, at, at + 2);
    code += text;
    snprintf(text, sizeof text, "value%zu: .word   0x%04x\n", i, c.value);
    data += text;
  }
  auto r = hc12_test::run_program(code + "        bra     .\n" + data,
                                  { "--reg", "SP=0x0F00", "--dump", "0x0010:" + std::to_string(3 * cases.size()) });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  ASSERT_EQ(r.dumps.size(), 1u);
  ASSERT_EQ(r.dumps[0].size(), 3 * cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const flag_case &c = cases[i];
    const uint8_t *got = &r.dumps[0][3 * i];
    EXPECT_EQ(got[0] << 8 | got[1], c.result) << case_name(c.instruction, c.value);
    EXPECT_EQ(got[2], c.cc_after) << case_name(c.instruction, c.value);
  }
}

// The CC bytes from 0x0010 on, one a case; the operand bytes where they are.
inline void check_memory_cases(const std::vector<memory_case> &cases, std::vector<std::string> args)
{
  std::string code;
  char text[300];
  for (size_t i = 0; i < cases.size(); i++) {
    const memory_case &c = cases[i];
    snprintf(text, sizeof text, "        movb    #0x%02x, 0x%04x\n", c.value, c.address);
    code += text + set_cc(c.cc);
    snprintf(text, sizeof text,
             "        %s\n"
             "        tfr     ccr,a\n"
             "        staa    *0x%02x\n",
             c.instruction, 0x10 + unsigned(i));
    code += text;
  }
  args.insert(args.end(), { "--reg", "SP=0x0F00", "--dump", "0x0010:" + std::to_string(cases.size()) });
  for (const memory_case &c : cases)
    args.insert(args.end(), { "--dump", hc12_test::hex(c.address) + ":1" });
  auto r = hc12_test::run_program(code + "        bra     .\n", args);
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  ASSERT_EQ(r.dumps.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); i++) {
    const memory_case &c = cases[i];
    EXPECT_EQ(r.dumps[i + 1].at(0), c.result) << case_name(c.instruction, c.value);
    EXPECT_EQ(r.dumps[0].at(i), c.cc_after) << case_name(c.instruction, c.value);
  }
}

}  // namespace ops_test
