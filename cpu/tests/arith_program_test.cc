// Assembled programs run by the test driver: the fuzzy rule evaluation's
// worked example, and a small real program with nested subroutines, a table
// lookup, a 16-bit multiply and divide and a loop primitive, whose RAM
// contents and total cycle count are worked out from the opcode map.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "tools/hc12run/run.h"

namespace {

using hc12_test::run_program;

constexpr uint8_t CC_V = 0x02;

// The program and its data from 0x0800: the rule list after the code, the
// fuzzy inputs and output at 0x0900.
TEST(Hc12ArithPrograms, RevWorkedExample)
{
  auto r = run_program(R"(
        ldx     #rules          ; 3 bytes
        ldy     #0x0900         ; 3
        ldaa    #0xff           ; 2
        rev                     ; 2: seven steps
done:   bra     done            ; 2
rules:  .byte   0x00, 0x01, 0xfe, 0x02, 0xfe, 0xff
        .org    0x0100
        .byte   0x80, 0x40, 0x10
  )",
                       { "--dump", "0x0900:3" }, 0x0800);
  const uint16_t rules = 0x0800 + 3 + 3 + 2 + 2 + 2;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, rules - 2);
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x80, 0x40, 0x40 }));
  EXPECT_EQ(r.a, 0xFF);
  EXPECT_EQ(r.cc & CC_V, 0);
  EXPECT_EQ(r.x, rules + 6);
  // LDX, LDY, LDAA, seven REV steps, the closing branch.
  EXPECT_EQ(r.instructions, 3u + 7u + 1u);
  // 2 + 2 + 1, REV 7 x 3 plus the 3 of its start, BRA taken 3.
  EXPECT_EQ(r.cycles, 2u + 2u + 1u + 7u * 3u + 3u + 3u);
}

// A rule list without its end marker keeps REV stepping; no step is a jump to
// itself, so only the instruction limit ends the run.
TEST(Hc12ArithPrograms, RevWithoutEndMarkerKeepsStepping)
{
  auto r = run_program(R"(
        ldx     #rules
        ldy     #0x0900
rev:    rev
rules:  .fill   64, 1, 0x00
  )",
                       { "--max", "20" }, 0x0800);
  const uint16_t rev = 0x0800 + 3 + 3, rules = rev + 2;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.stop, 0);
  EXPECT_EQ(r.instructions, 20u);
  EXPECT_EQ(r.pc, rev);
  EXPECT_EQ(r.x, rules + 18);
}

// ------------------------------------------------------------ real program

// Three samples (high byte a table index, low byte a fraction) through a
// curve, each scaled by 1000 / 255; quotient and remainder to RAM at 0x0800.
const char *real_program = R"(
RAM     = 0x0800
PTR_IN  = 0x0900
PTR_OUT = 0x0902
STACK   = 0x0a00
start:  lds     #STACK
        ldx     #samples
        stx     PTR_IN
        ldx     #RAM
        stx     PTR_OUT
        ldy     #3
loop:   pshy
        jsr     convert
        puly
        dbne    y, loop
done:   bra     done

convert:
        ldx     PTR_IN
        ldd     2,x+            ; A = index, B = fraction
        stx     PTR_IN
        jsr     lookup
        bsr     scale
        ldx     PTR_OUT
        sty     2,x+            ; quotient
        std     2,x+            ; remainder
        stx     PTR_OUT
        rts

lookup: ldx     #curve
        tbl     a,x             ; A = curve[A] interpolated by B
        rts

scale:  tab
        clra
        ldy     #1000
        emul                    ; Y:D = value x 1000
        ldx     #255
        ediv                    ; Y = Y:D / 255, D = remainder
        rts

curve:  .byte   0, 40, 100, 180, 120
samples:
        .word   0x0180, 0x0240, 0x0341
        .org    0xfffe-ORIGIN
        .word   start
)";

TEST(Hc12ArithPrograms, RealProgramFromReset)
{
  const std::vector<uint8_t> image = hc12_test::assemble(real_program, 0x1000);
  ASSERT_FALSE(image.empty());
  hc12run_controller uc;
  hc12run_options options;
  std::string error;
  ASSERT_TRUE(hc12run_setup(uc, { "--load", hc12_test::temporary_file(image) + "@0x1000" }, options, error))
    << error;
  const hc12run_result r = hc12run_execute(uc, options.limits);
  ASSERT_EQ(r.end, hc12run_end::self_jump) << "stop " << r.stop << " at " << uc.PC;

  // Expected results: the interpolation rounded down (written as a floor
  // division, not as a shift), then the 32-bit product divided by 255.
  const int curve[] = { 0, 40, 100, 180, 120 };
  const unsigned samples[] = { 0x0180, 0x0240, 0x0341 };
  for (int i = 0; i < 3; i++) {
    const int index = samples[i] >> 8, fraction = samples[i] & 0xFF;
    const int rise = (curve[index + 1] - curve[index]) * fraction;
    const int step = rise >= 0 ? rise / 256 : -((-rise + 255) / 256);
    const unsigned value = unsigned(curve[index] + step), quotient = value * 1000 / 255,
                   remainder = value * 1000 % 255;
    const t_addr at = 0x0800 + 4 * i;
    EXPECT_EQ(uc.rom()->get(at) << 8 | uc.rom()->get(at + 1), quotient) << "sample " << i;
    EXPECT_EQ(uc.rom()->get(at + 2) << 8 | uc.rom()->get(at + 3), remainder) << "sample " << i;
  }
  EXPECT_EQ(uc.rom()->get(0x0902) << 8 | uc.rom()->get(0x0903), 0x080Cu);
  EXPECT_EQ(uc.SP, 0x0A00);
  EXPECT_EQ(uc.IY, 0);

  // Cycles from the opcode map.
  const uint64_t reset = 6;
  const uint64_t prologue = 2 + 2 + 3 + 2 + 3 + 2;   // LDS #, LDX #, STX ext, LDX #, STX ext, LDY #
  const uint64_t loop = 2 + 4 + 3 + 3;               // PSHY, JSR ext, PULY, DBNE
  // LDX ext, LDD 2,X+, STX ext, JSR ext, BSR, LDX ext, STY 2,X+, STD 2,X+, STX ext, RTS
  const uint64_t convert = 3 + 3 + 3 + 4 + 4 + 3 + 2 + 2 + 3 + 5;
  const uint64_t lookup = 2 + 6 + 5;                 // LDX #, TBL A,X, RTS
  const uint64_t scale = 2 + 1 + 2 + 3 + 2 + 11 + 5; // TAB, CLRA, LDY #, EMUL, LDX #, EDIV, RTS
  const uint64_t closing = 3;                        // BRA taken, to itself
  EXPECT_EQ(uc.tick_count(), reset + prologue + 3 * (loop + convert + lookup + scale) + closing);
  EXPECT_EQ(r.instructions, 6u + 3u * (4u + 10u + 3u + 7u) + 1u);
}

}  // namespace
