// hc12run's interface: arguments, the result and dump lines, the ends of a
// run and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"

namespace {

using hc12_test::hex;
using hc12_test::hc12run;
using hc12_test::run_program;

// BRA to itself assembles to 20 FE, so the run ends after one instruction of 3 cycles and memory
// stays as loaded. Register names are accepted in either case, and the dumps come out in the order
// of the arguments, even where they overlap.
TEST(Hc12run, PrintsTheResultLineAndEachDump)
{
  auto r = run_program(R"(
        bra     .
        .byte   0x12, 0xab
  )",
                       { "--reg", "A=0x81", "--reg", "b=7", "--reg", "X=0x1234", "--reg", "Y=0xFFFF", "--reg",
                         "SP=0x0C00", "--reg", "CC=0x45", "--dump", "0x1000:4", "--dump", "0x1002:1" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, "PC=1000 A=81 B=07 X=1234 Y=FFFF SP=0C00 CC=45 cycles=3 instructions=1 stop=0\n"
                      "1000: 20 FE 12 AB\n"
                      "1002: 12\n");
}

TEST(Hc12run, StartsFromTheResetVectorUnlessPcIsGiven)
{
  // The offsets in the image are relative to the load address: 0x2000 less 0x1000 puts the branch
  // at offset 0x1000, and loading at 0x1000 brings it back to 0x2000. The image reaches up to
  // 0xFFFF, so it supplies the reset vector too.
  const std::string image = hc12_test::temporary_file(hc12_test::assemble(R"(
        .org    0x2000-ORIGIN
here:   bra     here
        .org    0xFFFE-ORIGIN
        .word   here
  )",
                                                                          0x1000));
  auto r = hc12run({ "--load", image + "@0x1000" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x2000);
  EXPECT_EQ(r.cc, 0xD0);

  r = hc12run({ "--load", image + "@0x1000", "--pc", "0x2000", "--reg", "D=0x1234" });
  EXPECT_EQ(r.pc, 0x2000);
  EXPECT_EQ(r.d(), 0x1234);
}

TEST(Hc12run, EndsAfterTheInstructionLimit)
{
  const char *loop = R"(
loop:   nop
        bra     loop
  )";
  auto r = run_program(loop, { "--max", "10" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.instructions, 10u);
  // Five turns of a NOP (1 cycle) and a taken BRA (3 cycles); an even limit leaves PC back at the
  // loop's start.
  EXPECT_EQ(r.cycles, 5u * 1 + 5u * 3);
  EXPECT_EQ(r.pc, 0x1000);

  r = run_program(loop);   // default limit
  EXPECT_EQ(r.instructions, 1000000u);
}

TEST(Hc12run, UntilStopsBeforeTheNthArrivalOrFailsWithThree)
{
  const char *loop = R"(
loop:   nop
        nop
        bra     loop
  )";
  auto r = run_program(loop, { "--until", "0x1001:3" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x1001);
  EXPECT_EQ(r.instructions, 1u + 3u + 3u);   // the third arrival is not executed

  // PC already at the address counts as the first arrival, so nothing executes.
  r = run_program(loop, { "--until", "0x1000" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.instructions, 0u);

  // 0x1003 is the second byte of the BRA, where PC never stands, so the limit ends the run.
  r = run_program(loop, { "--until", "0x1003", "--max", "50" });
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.instructions, 50u);

  r = run_program("  bra .", { "--until", "0x2000" });   // stuck before the address
  EXPECT_EQ(r.exit_status, 3);
}

TEST(Hc12run, ACountedLoopBackToItselfIsNoJumpToItself)
{
  // DBNE leaves PC at its own start on four of its five turns without ending the run; the fifth
  // brings X to 0 and falls through to the JMP at 0x1003, which does end it.
  auto r = run_program(R"(
        dbne    x, .
        jmp     .
  )",
                       { "--reg", "X=5" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.pc, 0x1003);
  EXPECT_EQ(r.instructions, 5u + 1u);
  EXPECT_EQ(r.cycles, 5u * 3 + 4u);
}

TEST(Hc12run, StopCodeAbove99EndsTheRunWithOne)
{
  auto r = run_program(R"(
        nop
        .byte   0x00
  )");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.stop, 106);
  EXPECT_EQ(r.pc, 0x1001);   // put back at the invalid instruction
  // The refused opcode counts as a step beside the NOP.
  EXPECT_EQ(r.instructions, 2u);
}

TEST(Hc12run, BadArgumentsExitWithTwoAndAMessage)
{
  const std::string image = hc12_test::temporary_file({ 0x20, 0xFE });
  const std::vector<std::vector<std::string>> bad = {
    { "--frobnicate" },
    { "--load" },
    { "--load", image },
    { "--load", image + "@0x10000" },
    { "--load", "/nonexistent/file@0x1000" },
    { "--load", image + "@0xFFFF" },   // two bytes from 0xFFFF do not fit
    { "--pc", "12z" },
    { "--pc", "-1" },
    { "--reg", "Q=1" },
    { "--reg", "A=0x100" },
    { "--reg", "X" },
    { "--max", "ten" },
    { "--until", "0x1000:0" },
    { "--until", "0x10000" },
    { "--dump", "0x1000" },
    { "--dump", "0x1000:0x10001" },
    { "extra" },
  };
  for (const auto &args : bad) {
    auto r = hc12run(args);
    EXPECT_EQ(r.exit_status, 2) << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.output, "");
    // Searching backwards from position 0 can match only at the start, so this checks the
    // message's prefix.
    EXPECT_EQ(r.errors.rfind("hc12run: ", 0), 0u) << r.errors;
  }
}

TEST(Hc12run, NumbersInCNotationAndOptionsWithEquals)
{
  const std::string image = hc12_test::temporary_file({ 0x20, 0xFE });
  // The load address 010000 and the PC 4096 are both 0x1000; octal 0101 is 65, or 0x41.
  auto r = hc12run({ "--load=" + image + "@010000", "--pc=4096", "--reg", "A=0101", "--dump=0x1000:2" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x1000);   // 010000 is octal
  EXPECT_EQ(r.a, 0x41);
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x20, 0xFE }));
}

TEST(Hc12run, DumpsWrapAtTheTopOfMemory)
{
  const std::string image = hc12_test::temporary_file({ 0x20, 0xFE, 0x11, 0x22 });
  // The PC must be given here, because the image's last two bytes lie on the reset vector, which
  // would read 0x1122. The dump's third byte comes from 0x0000, and its value is left unchecked.
  auto r = hc12run({ "--load", image + "@0xFFFC", "--pc", "0xFFFC", "--dump", "0xFFFE:3" });
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0][0], 0x11);
  EXPECT_EQ(r.dumps[0][1], 0x22);
  EXPECT_EQ(r.output.substr(r.output.find('\n') + 1, 6), "FFFE: ");
}

}  // namespace
