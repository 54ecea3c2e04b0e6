// Small programs assembled by the GNU HC12 assembler and run by
// `hc12run --model da660`: the DA660 controller with its peripheral block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"

namespace {

using hc12_test::hc12run;
using hc12_test::run_program;

// Puts the model selection in front of a test's own options and returns the list for run_program.
// RtiKeepsXClear and BadModelArguments build their option lists whole and call hc12run directly,
// so a change here does not reach them.
std::vector<std::string> da660(std::vector<std::string> args)
{
  args.insert(args.begin(), { "--model", "da660" });
  return args;
}

// Each pin bit comes from the latch where its DDRA bit is 1 and from the fixture cell where it is
// 0: 0xA5 & 0xF0 gives 0xA0, 0x3C & 0x0F gives 0x0C, together 0xAC. DDRB is left at its reset
// value 0, so B is cell 10 alone.
TEST(Da660Program, PortAReadsTheLatchWhereDdraIsSetAndCell9Elsewhere)
{
  auto r = run_program(R"(
        ldd     0x0000          ; A = PORTA pins, B = PORTB pins
        bra     .
  )",
                       da660({ "--write", "0x0002=0xF0", "--write", "0x0000=0xA5", "--fixture", "9=0x3C",
                               "--fixture", "10=0x5A" }));
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(r.a, 0xAC);
  EXPECT_EQ(r.b, 0x5A);
  EXPECT_EQ(r.errors, "");

  // The bare core reads the latch.
  r = run_program(R"(
        ldd     0x0000
        bra     .
  )",
                  { "--load", hc12_test::temporary_file({ 0xA5 }) + "@0x0000" });
  EXPECT_EQ(r.a, 0xA5);
}

TEST(Da660Program, PortAThroughDdraWrittenByTheProgram)
{
  auto r = run_program(R"(
        movb    #0x0F, 0x0002   ; DDRA: low nibble out
        movb    #0x96, 0x0000   ; PORTA latch
        ldd     0x0000
        bra     .
  )",
                       da660({ "--fixture", "9=0xC3", "--dump", "0x0000:3" }));
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(r.a, 0xC6);   // 0x96 & 0x0F | 0xC3 & 0xF0
  ASSERT_EQ(r.dumps.size(), 1u);
  // A dump is taken between instructions and shows the stored latch 0x96, not the pin level 0xC6
  // that LDD read. The middle byte is the untouched PORTB latch.
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x96, 0x00, 0x0F }));
}

// Writes inside an instruction take the register's rule: HPRIO only while I
// is set, the CALRAM mapping only 0x01 or 0x11, nothing outside the map.
TEST(Da660Program, RegisterWritesInsideAnInstruction)
{
  auto r = run_program(R"(
        movb    #0xEE, 0x001F   ; HPRIO, I set: stored
        andcc   #0xEF
        movb    #0xE2, 0x001F   ; I clear: kept
        movb    #0x11, 0x0012
        bra     .
  )",
                       da660({ "--reg", "CC=0xD0", "--dump", "0x0012:1", "--dump", "0x001F:1" }));
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  ASSERT_EQ(r.dumps.size(), 2u);
  EXPECT_EQ(r.dumps[0], std::vector<uint8_t>{ 0x11 });
  EXPECT_EQ(r.dumps[1], std::vector<uint8_t>{ 0xEE });

  r = run_program(R"(
        movb    #0x10, 0x0012
        nop
  )",
                  da660({}));
  EXPECT_EQ(r.stop, 101);
  EXPECT_EQ(r.errors, "DA660 unmodelled alternate CALRAM mapping at register 0012, instruction 1000\n");
  EXPECT_EQ(r.instructions, 1u);

  // A refused write must leave the byte at 0, not merely report it. The dump works after the halt
  // because reads made outside an instruction are not checked.
  r = run_program(R"(
        movb    #0x77, 0x0004
        nop
  )",
                  da660({ "--dump", "0x0004:1" }));
  EXPECT_EQ(r.stop, 101);
  EXPECT_EQ(r.errors, "DA660 unmodelled write at register 0004, instruction 1000\n");
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], std::vector<uint8_t>{ 0x00 });
}

TEST(Da660Program, UnmodelledReadReportsOnceAndStopsAfterTheInstruction)
{
  // The NOP puts the LDD at 0x1001, which the report must name. LDD is three bytes long and
  // completes before the stop, hence PC 0x1004 and two instructions counted.
  auto r = run_program(R"(
        nop
        ldd     0x0004          ; two unmodelled bytes, one report
        nop
        bra     .
  )",
                       da660({}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.stop, 101);
  EXPECT_EQ(r.errors, "DA660 unmodelled read at register 0004, instruction 1001\n");
  EXPECT_EQ(r.pc, 0x1004);
  EXPECT_EQ(r.instructions, 2u);
}

// The same write of 0x77 to 0x0004 that halts a program is stored here, because --write and --dump
// act while no instruction is running.
TEST(Da660Program, UnmodelledRegisterBetweenInstructionsIsSilent)
{
  auto r = run_program("        bra     .\n", da660({ "--write", "0x0004=0x77", "--dump", "0x0004:1" }));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.stop, 0);
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], std::vector<uint8_t>{ 0x77 });
}

TEST(Da660Program, BankedCallAndReturnAreRefusedBeforeTheyRun)
{
  // The opcode is checked against the assembled image, at index 1 behind the one-byte NOP, so a
  // case cannot pass on some other encoding.
  const struct
  {
    const char *instruction;
    uint8_t opcode;
  } cases[] = {
    { "call    0x2000, 3", 0x4A },
    { "call    0,x, 3", 0x4B },
    { "rtc", 0x0A },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.instruction);
    const std::string source = std::string("        nop\n        ") + c.instruction + "\n        nop\n";
    const std::vector<uint8_t> image = hc12_test::assemble(source);
    ASSERT_GE(image.size(), 2u);
    EXPECT_EQ(image[1], c.opcode);
    // Distinct register values make a partly executed call or return visible: a pushed return
    // address would move SP, and a pulled one would change PC.
    auto r = run_program(source, da660({ "--reg", "D=0x1234", "--reg", "X=0x5678", "--reg", "Y=0x9ABC", "--reg",
                                         "SP=0x0E00", "--reg", "CC=0xC5" }));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.stop, 101);
    EXPECT_EQ(r.errors, "DA660 unsupported banked CALL/RTC at 1001\n");
    EXPECT_EQ(r.pc, 0x1001);
    EXPECT_EQ(r.d(), 0x1234);
    EXPECT_EQ(r.x, 0x5678);
    EXPECT_EQ(r.y, 0x9ABC);
    EXPECT_EQ(r.sp, 0x0E00);
    EXPECT_EQ(r.cc, 0xC5);
    // The refused instruction is counted, but the single cycle is the NOP's.
    EXPECT_EQ(r.instructions, 2u);
    EXPECT_EQ(r.cycles, 1u);
  }
}

// RTI pulls a frame whose CC byte has X set; X was clear before, so it stays
// clear; with X set before, the stacked byte decides.
TEST(Da660Program, RtiKeepsXClear)
{
  // The .org puts the self-branch at 0x1010, the PC held in the stacked frame, so the run ends
  // normally only if RTI pulled the whole frame.
  const std::string program = hc12_test::temporary_file(hc12_test::assemble(R"(
        rti
        .org    0x1010-ORIGIN
back:   bra     back
  )"));
  // CCR, B, A, X, Y, PC at 0x0E00.
  const std::string frame =
    hc12_test::temporary_file({ 0xC1, 0x22, 0x11, 0x33, 0x44, 0x55, 0x66, 0x10, 0x10 });
  const std::vector<std::string> common = { "--model", "da660", "--load", program + "@0x1000", "--load",
                                            frame + "@0x0E00", "--pc", "0x1000", "--reg", "SP=0x0E00" };
  auto args = common;
  args.insert(args.end(), { "--reg", "CC=0x90" });
  auto r = hc12run(args);
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(r.pc, 0x1010);
  // X is bit 6: the stacked 0xC1 without it is 0x81. Nine bytes are pulled, which moves SP from
  // 0x0E00 to 0x0E09.
  EXPECT_EQ(r.cc, 0x81);
  EXPECT_EQ(r.d(), 0x1122);
  EXPECT_EQ(r.sp, 0x0E09);

  args = common;
  args.insert(args.end(), { "--reg", "CC=0xD0" });
  r = hc12run(args);
  EXPECT_EQ(r.cc, 0xC1);
}

TEST(Da660Program, StorageLoadsAndDumps)
{
  const std::string bytes = hc12_test::temporary_file({ 0x01, 0x02, 0x03 });
  // Storage cells beyond the three loaded bytes read 0xFF, and 510:2 reaches the last two cells.
  // The dump at 0x1000 is the assembled BRA to itself, 0x20 0xFE.
  auto r = run_program("        bra     .\n",
                       da660({ "--load", "eeprom:" + bytes, "--dump", "eeprom:0:4", "--dump", "eeprom:510:2",
                               "--dump", "0x1000:2" }));
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  ASSERT_EQ(r.dumps.size(), 3u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x01, 0x02, 0x03, 0xFF }));
  EXPECT_EQ(r.dumps[1], (std::vector<uint8_t>{ 0xFF, 0xFF }));
  EXPECT_EQ(r.dumps[2], (std::vector<uint8_t>{ 0x20, 0xFE }));
  EXPECT_NE(r.output.find("\nEEPROM 0000: 01 02 03 FF\n"), std::string::npos) << r.output;
}

TEST(Da660Program, FixtureRefusalsPrintAndTheRunGoesOn)
{
  // The refused 256 leaves cell 16 alone and the following 0xF0 is taken. LDD puts PORTAD in A:
  // 0xF0 & 0x3C is 0x30.
  auto r = run_program("        ldd     0x008F\n        bra     .\n",
                       da660({ "--fixture", "16=256", "--fixture", "16=0xF0", "--write", "0x008D=0x3C" }));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.errors, "DA660 fixture input 16 outside 0..255; unchanged\n");
  EXPECT_EQ(r.a, 0x30);   // PORTAD: ATDDIEN and the fixture byte
}

TEST(Da660Program, BadModelArguments)
{
  const std::string big = hc12_test::temporary_file(std::vector<uint8_t>(513, 0));
  // The storage cases sit just past its 512 bytes: 510:3 runs one byte over, 512:0 is refused
  // although it asks for no bytes, and the file of 513 bytes is one too long.
  const std::vector<std::vector<std::string>> refused = {
    { "--model", "hc11" },
    { "--fixture", "3=100" },                        // needs --model da660
    { "--model", "da660", "--fixture", "42=0" },
    { "--model", "da660", "--fixture", "3" },
    { "--model", "da660", "--write", "0x10000=1" },
    { "--model", "da660", "--write", "0x100=256" },
    { "--model", "da660", "--dump", "eeprom:510:3" },
    { "--model", "da660", "--dump", "eeprom:512:0" },
    { "--model", "da660", "--load", "eeprom:" + big },
    { "--dump", "eeprom:0:1" },
  };
  for (const auto &args : refused) {
    std::string joined;
    for (const std::string &a : args)
      joined += a + " ";
    SCOPED_TRACE(joined);
    const auto r = hc12run(args);
    // Status 2 marks refused arguments, apart from the 1 of a halted program. The empty output
    // shows that nothing was run or dumped.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors.rfind("hc12run: ", 0), 0u) << r.errors;
  }
}

}  // namespace
