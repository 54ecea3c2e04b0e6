// The core running small programs assembled with the GNU HC12 assembler,
// through hc12run.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/tests/asm_run.h"

namespace {

using hc12_test::run_program;

// SP drops by nine, 0x0800 to 0x07F7, and the dump reads the frame upward: CC, B, A, X, Y, then
// the return address 0x1002, just past the two opcode bytes at 0x1000. The stacked CC is the old
// 0xC0; the live one has 0x10 added.
TEST(Hc12Programs, UnimplementedPage18OpcodeTrapsWithTheFullFrame)
{
  auto r = run_program(R"(
        .byte   0x18, 0xff      ; no instruction: the trap
        bra     .
        .org    0x2000-ORIGIN
handler:
        bra     .
        .org    0xFFF8-ORIGIN
        .word   handler
  )",
                       { "--reg", "SP=0x0800", "--reg", "D=0x1234", "--reg", "X=0x5678", "--reg", "Y=0x9ABC",
                         "--reg", "CC=0xC0", "--dump", "0x07F7:9" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x2000);
  EXPECT_EQ(r.sp, 0x07F7);
  EXPECT_EQ(r.cc, 0xD0);
  EXPECT_EQ(r.cycles, 11u + 3u);
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0xC0, 0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC, 0x10, 0x02 }));
}

TEST(Hc12Programs, LoadsBranchesAndACountedLoop)
{
  auto r = run_program(R"(
        ldd     value           ; 0x8000: N
        bmi     negative        ; taken
        nop
negative:
        tba                     ; A = B = 0: Z
        beq     zero            ; taken
        nop
zero:   ldx     count
loop:   dbne    x, loop
done:   jmp     done
value:  .word   0x8000
count:  .word   3
  )");
  // A program that settles in a jump to itself ends with status 0, so the closing JMP counts among
  // the nine instructions, as do the three DBNE steps.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.d(), 0x0000);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.cc, 0xD0);   // LDX 3 leaves N, Z and V clear
  EXPECT_EQ(r.instructions, 9u);
  // LDD 3, BMI taken 3, TBA 2, BEQ taken 3, LDX 3, three loop steps 3 each, JMP 4.
  EXPECT_EQ(r.cycles, 3u + 3u + 2u + 3u + 3u + 9u + 4u);
}

// PC stays on the 0x04 opcode at 0x1001, after the one-byte NOP, yet the rejected instruction is
// still charged three cycles.
TEST(Hc12Programs, InvalidLoopPostbyteStopsAtTheInstruction)
{
  auto r = run_program(R"(
        nop
        .byte   0x04, 0xc0, 0x00
  )");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.stop, 106);
  EXPECT_EQ(r.pc, 0x1001);
  EXPECT_EQ(r.cycles, 1u + 3u);
}

}  // namespace
