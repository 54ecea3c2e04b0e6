// Programs assembled by the GNU HC12 assembler and run by `hc12run --model
// da660`: interrupt entry as the firmware meets it, and the reference path
// (`--reference`) giving the same run as the fast one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"

namespace {

using hc12_test::run_program;

std::vector<std::string> da660(std::vector<std::string> args)
{
  args.insert(args.begin(), { "--model", "da660" });
  return args;
}

std::vector<std::string> with_reference(std::vector<std::string> args)
{
  args.insert(args.begin() + 2, "--reference");
  return args;
}

// CLI holds interrupts off for one more instruction: the pending RTI is
// taken after the first INCA, whose successor is the stacked return address.
TEST(Da660TimingProgram, ClearingILetsOneMoreInstructionRunFirst)
{
  const std::string program = R"(
        lds     #0x0F00
        movb    #0x00, 0x003C   ; COPCTL: COP off
        movb    #0x80, 0x0038   ; CRGINT: RTIE
        movb    #0x10, 0x003B   ; RTICTL: RTIF every 512 bus cycles
wait:   brclr   0x0037, #0x80, wait
        clra
        clrb
        bra     go
        .org    0x1080-ORIGIN
go:     cli
        inca                    ; 0x1082: runs before the interrupt
        inca                    ; 0x1083: the return address
        inca
        bra     .
        .org    0x1100-ORIGIN
handler:
        ldab    #0x77
        bra     .
        .org    0xFFF0-ORIGIN
        .word   handler
  )";
  const auto r = run_program(program, da660({ "--fixture", "25=1", "--dump", "0x0EF7:9" }));
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.a, 0x01);
  EXPECT_EQ(r.b, 0x77);
  EXPECT_EQ(r.pc, 0x1102);
  EXPECT_EQ(r.sp, 0x0F00 - 9);
  EXPECT_EQ(r.cc & 0x10, 0x10);
  ASSERT_EQ(r.dumps.size(), 1u);
  // CC, B, A, X, Y, return address
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0xC0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x83 }));
  EXPECT_NE(r.output.find(" kind=irq channel=65520 value=4352 pc=1082\n"), std::string::npos) << r.output;
}

// A timer program with the PT1 crank train, the coil acknowledgement and the
// event trace: the exact path prints the same events and ends alike.
TEST(Da660TimingProgram, ReferencePathGivesTheSameRun)
{
  const std::string program = R"(
        lds     #0x0F00
        movb    #0x00, 0x003C   ; COPCTL: COP off
        movb    #0x09, 0x0040   ; TIOS: channels 0 and 3 compare
        movb    #0x41, 0x0049   ; TCTL2: channels 0 and 3 toggle
        movb    #0x0C, 0x004B   ; TCTL4: channel 1 captures both edges
        movb    #0x03, 0x004D   ; TSCR2: prescaler 8
        movw    #100, 0x0056    ; TC3
        movb    #0x80, 0x0046   ; TSCR1: timer on
loop:   brclr   0x004E, #0x08, loop
        movb    #0x08, 0x004E   ; clear channel 3's flag
        ldd     0x0056
        addd    #11
        std     0x0050          ; TC0: a toggle 11 ticks after channel 3's
        addd    #26
        std     0x0056          ; TC3: the next toggle 37 ticks later
        bra     loop
  )";
  const std::vector<std::string> args =
    da660({ "--fixture", "19=1000", "--fixture", "20=300", "--fixture", "37=1", "--fixture", "24=1", "--fixture",
            "41=1", "--fixture", "25=1", "--max", "20000", "--dump", "0x0040:0x20" });
  const auto fast = run_program(program, args);
  const auto exact = run_program(program, with_reference(args));
  EXPECT_EQ(fast.exit_status, 0) << fast.errors;
  EXPECT_EQ(fast.errors, "");
  for (const char *kind : { "kind=input channel=1", "kind=input channel=5", "kind=capture channel=1",
                            "kind=output channel=3", "kind=output channel=0" })
    EXPECT_NE(fast.output.find(kind), std::string::npos) << kind;
  EXPECT_EQ(exact.output, fast.output);
  EXPECT_EQ(exact.errors, fast.errors);
  EXPECT_EQ(exact.exit_status, fast.exit_status);

  // Without fixtures nothing prints, and the registers end alike.
  const std::vector<std::string> quiet = da660({ "--max", "20000", "--dump", "0x0040:0x20" });
  const auto quiet_fast = run_program(program, quiet);
  const auto quiet_exact = run_program(program, with_reference(quiet));
  EXPECT_EQ(quiet_fast.exit_status, 0) << quiet_fast.errors;
  EXPECT_EQ(quiet_exact.output, quiet_fast.output);
  EXPECT_EQ(quiet_fast.output.find("XT_EVENT"), std::string::npos);
}

TEST(Da660TimingProgram, ReferenceNeedsTheDa660Model)
{
  const auto r = hc12_test::hc12run({ "--reference", "--max", "1" });
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.errors.rfind("hc12run: ", 0), 0u) << r.errors;
}

}  // namespace
