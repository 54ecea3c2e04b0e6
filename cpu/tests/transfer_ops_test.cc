// Transfers and exchanges (TFR, EXG, SEX), the stack pushes and pulls, and the
// twelve forms of MOVB and MOVW.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "cpu/tests/core_fixture.h"

namespace {

using hc12_test::hex;
using hc12_test::run_program;

// Sets A and B apart rather than D, so a case can tell which half changed. SP is left out, since
// the programs using these arguments do not touch the stack.
std::vector<std::string> register_args(uint8_t a, uint8_t b, uint16_t x, uint16_t y, uint8_t cc)
{
  return { "--reg", "A=" + hex(a), "--reg", "B=" + hex(b), "--reg", "X=" + hex(x),
           "--reg", "Y=" + hex(y), "--reg", "CC=" + hex(cc) };
}

// ------------------------------------------------------- transfer, exchange

TEST(TransferPrograms, TransferAndExchangeFillMixedWidthsAndNeverSetX)
{
  // One layout serves for input and expected result. Each row therefore states all five values,
  // and a register the instruction does not name is checked to be unchanged.
  struct registers
  {
    uint8_t a, b;
    uint16_t x, y;
    uint8_t cc;
  };
  // Rows with CC as destination depend on the X bit held before. Y = 0xF678 offers the low byte
  // 0x78: from CC 0x00 the 0x40 bit is masked out and 0x38 results, while from 0xD0 the bit is
  // already set and 0x78 goes in whole. In the same way EXG A,CCR with A = 0xFF and CC 0x00 gives
  // 0xBF.
  struct
  {
    const char *instruction;
    registers before, after;
  } cases[] = {
    // 8 to 16 bits: TFR sign-extends (SEX), EXG zero-extends.
    { "tfr a,x", { 0x81, 0x22, 0x3333, 0x4444, 0xD0 }, { 0x81, 0x22, 0xFF81, 0x4444, 0xD0 } },
    { "tfr b,x", { 0x11, 0x42, 0x3333, 0x4444, 0xD0 }, { 0x11, 0x42, 0x0042, 0x4444, 0xD0 } },
    { "sex b,y", { 0x11, 0x80, 0x3333, 0x4444, 0xD0 }, { 0x11, 0x80, 0x3333, 0xFF80, 0xD0 } },
    { "tfr ccr,d", { 0x11, 0x22, 0x3333, 0x4444, 0x85 }, { 0xFF, 0x85, 0x3333, 0x4444, 0x85 } },
    { "exg a,x", { 0x56, 0x22, 0x1234, 0x4444, 0xD0 }, { 0x34, 0x22, 0x0056, 0x4444, 0xD0 } },
    { "exg b,x", { 0x11, 0x80, 0x1234, 0x4444, 0xD0 }, { 0x11, 0x34, 0x0080, 0x4444, 0xD0 } },
    { "exg ccr,x", { 0x11, 0x22, 0x1234, 0x4444, 0xC5 }, { 0x11, 0x22, 0x00C5, 0x4444, 0x34 } },
    // 16 to 8 bits: TFR keeps the low byte; EXG fills 0x00 from A, 0xFF from B or CC.
    { "tfr x,a", { 0x11, 0x22, 0x1234, 0x4444, 0xD0 }, { 0x34, 0x22, 0x1234, 0x4444, 0xD0 } },
    { "exg x,a", { 0x56, 0x22, 0x1234, 0x4444, 0xD0 }, { 0x34, 0x22, 0x0056, 0x4444, 0xD0 } },
    { "exg x,b", { 0x11, 0x56, 0x1234, 0x4444, 0xD0 }, { 0x11, 0x34, 0xFF56, 0x4444, 0xD0 } },
    { "exg x,ccr", { 0x11, 0x22, 0x1234, 0x4444, 0xC5 }, { 0x11, 0x22, 0xFFC5, 0x4444, 0x34 } },
    // D is written last: EXG A,D leaves D = 0x00:A, EXG D,A swaps A and B.
    { "exg a,d", { 0x81, 0x42, 0x3333, 0x4444, 0xD0 }, { 0x00, 0x81, 0x3333, 0x4444, 0xD0 } },
    { "exg d,a", { 0x81, 0x42, 0x3333, 0x4444, 0xD0 }, { 0x42, 0x81, 0x3333, 0x4444, 0xD0 } },
    // Equal widths.
    { "exg x,y", { 0x11, 0x22, 0x1234, 0x5678, 0xD0 }, { 0x11, 0x22, 0x5678, 0x1234, 0xD0 } },
    { "exg a,b", { 0x12, 0x34, 0x3333, 0x4444, 0xD0 }, { 0x34, 0x12, 0x3333, 0x4444, 0xD0 } },
    // X (0x40) is cleared by a transfer into CC, never set while it is clear.
    { "tfr y,ccr", { 0x11, 0x22, 0x3333, 0xF678, 0x00 }, { 0x11, 0x22, 0x3333, 0xF678, 0x38 } },
    { "tfr y,ccr", { 0x11, 0x22, 0x3333, 0xF678, 0xD0 }, { 0x11, 0x22, 0x3333, 0xF678, 0x78 } },
    { "tfr a,ccr", { 0x00, 0x22, 0x3333, 0x4444, 0xD0 }, { 0x00, 0x22, 0x3333, 0x4444, 0x00 } },
    { "exg a,ccr", { 0xFF, 0x22, 0x3333, 0x4444, 0x00 }, { 0x00, 0x22, 0x3333, 0x4444, 0xBF } },
    { "exg x,ccr", { 0x11, 0x22, 0x12C4, 0x4444, 0x85 }, { 0x11, 0x22, 0xFF85, 0x4444, 0x84 } },
  };
  for (const auto &c : cases) {
    const registers &in = c.before, &out = c.after;
    // Each case is a fresh program, so no register value carries over from the row before. The
    // branch to itself gives the run a normal end with status 0.
    auto r = run_program(std::string("        ") + c.instruction + "\n        bra     .\n",
                         register_args(in.a, in.b, in.x, in.y, in.cc));
    // The starting CC belongs in the name because "tfr y,ccr" appears twice, with different
    // results.
    const std::string name = std::string(c.instruction) + " from CC " + hex(in.cc);
    // A failed run has no register values worth comparing, so this leaves the test at once and
    // prints the run's own output.
    ASSERT_EQ(r.exit_status, 0) << name << r.output << r.errors;
    EXPECT_EQ(r.a, out.a) << name;
    EXPECT_EQ(r.b, out.b) << name;
    EXPECT_EQ(r.x, out.x) << name;
    EXPECT_EQ(r.y, out.y) << name;
    EXPECT_EQ(r.cc, out.cc) << name;
    // One cycle for the transfer, whatever the widths and whether it exchanges, plus three for the
    // branch.
    EXPECT_EQ(r.cycles, 1u + 3u) << name;   // and BRA
  }
}

// The program needs no closing branch, because the run ends with stop code 106 on the first
// instruction. PC is still 0x1000, not 0x1002, and the registers checked keep their starting
// values.
TEST(TransferPrograms, PostbyteWithBit3SetStopsAtTheInstruction)
{
  auto r = run_program("        .byte   0xb7, 0x08\n", register_args(0x11, 0x22, 0x3333, 0x4444, 0xD0));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.stop, 106);
  EXPECT_EQ(r.pc, 0x1000);
  EXPECT_EQ(r.a, 0x11);
  EXPECT_EQ(r.b, 0x22);
  EXPECT_EQ(r.x, 0x3333);
  EXPECT_EQ(r.cc, 0xD0);
}

// The high digit of the postbyte names the source and the low digit the destination, with 0x80
// added for an exchange. Code 3 means TMP3 on the source side and TMP2 on the destination side, so
// 0x33 moves between two different registers. These registers are set directly on the core, hence
// the fixture in place of an assembled program.
TEST_F(Hc12CoreTest, CodeThreeReadsTmp3AndWritesTmp2)
{
  uc.TMP3 = 0x1234;
  uc.TMP2 = 0;
  EXPECT_EQ(step_at(0x2000, { 0xB7, 0x33 }), resGO);   // TFR TMP3,TMP2
  EXPECT_EQ(uc.TMP2, 0x1234);
  EXPECT_EQ(uc.TMP3, 0x1234);
  // Gives the two registers different values again; after the first transfer both hold 0x1234 and
  // an exchange would not show.
  uc.TMP2 = 0x5678;
  EXPECT_EQ(step_at(0x2000, { 0xB7, 0xB3 }), resGO);   // EXG TMP3,TMP2
  EXPECT_EQ(uc.TMP3, 0x5678);
  EXPECT_EQ(uc.TMP2, 0x1234);
  uc.acc.A = 0x80;
  EXPECT_EQ(step_at(0x2000, { 0xB7, 0x03 }), resGO);   // TFR A,TMP2 sign-extends
  EXPECT_EQ(uc.TMP2, 0xFF80);
  // TMP3 holds 0x5678 since the exchange, and an 8-bit destination takes the low byte, 0x78.
  EXPECT_EQ(step_at(0x2000, { 0xB7, 0x30 }), resGO);   // TFR TMP3,A
  EXPECT_EQ(uc.acc.A, 0x78);
  // Four register transfers leave both counters at zero, which also shows that fetching the opcode
  // and postbyte is not counted as a read.
  EXPECT_EQ(uc.reads + uc.writes, 0u);
}

// Records what is written through a cell.
struct write_log : cl_memory_operator
{
  // The log is borrowed, not owned: the vector must outlive any write made through the cell.
  write_log(cl_memory_cell *cell, std::vector<t_mem> *log) : cl_memory_operator(cell), written(log) {}
  // Returns the value as it came, so that recording does not change what is written.
  t_mem write(t_mem v) override
  {
    written->push_back(v);
    return v;
  }
  std::vector<t_mem> *written;
};

// While X is clear, every transfer ends with one more write of CC through its
// cell, X cleared, whatever registers it names.
TEST_F(Hc12CoreTest, TransferRewritesCcWhileXIsClear)
{
  std::vector<t_mem> written;
  // The operator stays on the cell for all the cases, and they share the one log.
  uc.cell_CC.append_operator(new write_log(&uc.cell_CC, &written));
  struct
  {
    // EXG A,CC takes 0x84 from A. That value has X clear, so the exchange writes 0x84 and the
    // closing step writes 0x84 again. With CC 0x45 the X bit is set and TFR A,B leaves the log
    // empty.
    uint8_t postbyte, cc;
    std::vector<t_mem> written;
  } cases[] = {
    { 0x01, 0x05, { 0x05 } },         // TFR A,B
    { 0x01, 0x45, {} },               // X set: no write
    { 0x82, 0x85, { 0x84, 0x84 } },   // EXG A,CC: the exchange, then once more
  };
  for (const auto &c : cases) {
    // The log must be emptied for each case, or the writes of the row before would be compared
    // too. Setting uc.CC directly does not pass through the operator: the row that starts from
    // 0x45 expects an empty log.
    written.clear();
    uc.CC = c.cc;
    // The initializer gives the low byte first: B = 0x12, then A.
    uc.acc = { 0x12, 0x84 };   // A = 0x84
    EXPECT_EQ(step_at(0x2000, { 0xB7, c.postbyte }), resGO);
    // Comparing whole vectors checks the number of writes and their order as well as the values.
    EXPECT_EQ(written, c.written) << hex(c.postbyte) << " from CC " << hex(c.cc);
  }
}

// -------------------------------------------------------------- the stack

TEST(TransferPrograms, PushesStoreHighBytesLowAndMoveSpDown)
{
  // Three words and three bytes take SP from 0x1000 down nine to 0x0FF7, which is where the dump
  // starts.
  auto r = run_program(R"(
        pshd
        pshx
        pshy
        psha
        pshb
        pshc
        bra     .
  )",
                       { "--reg", "D=0x1234", "--reg", "X=0x5678", "--reg", "Y=0x9ABC", "--reg", "SP=0x1000",
                         "--reg", "CC=0xC5", "--dump", "0x0FF7:9" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.sp, 0x0FF7);
  EXPECT_EQ(r.cc, 0xC5);
  // Read upward, the dump shows the last push first: CC, B, A, then Y, X and D. The same 0x1234
  // appears as 0x34, 0x12 when pushed as A then B, and as 0x12, 0x34 when pushed as a word.
  EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ 0xC5, 0x34, 0x12, 0x9A, 0xBC, 0x56, 0x78, 0x12, 0x34 }));
}

TEST(TransferPrograms, PullsTakeTheBytesBackInOrder)
{
  // PSHX leaves 0x56 at 0x0FFE and 0x78 at 0x0FFF. PULA takes the lower address first, so A
  // becomes the high byte and D equals the old X.
  auto r = run_program(R"(
        pshx
        pula
        pulb
        bra     .
  )",
                       { "--reg", "X=0x5678", "--reg", "SP=0x1000", "--reg", "CC=0xD5" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.d(), 0x5678);
  EXPECT_EQ(r.sp, 0x1000);
  EXPECT_EQ(r.cc, 0xD5);   // no flag changes
}

TEST(TransferPrograms, PulcClearsXButNeverSetsIt)
{
  // Pulling 0xFF with X clear gives 0xBF, the 0x40 bit masked out. Pulling 0xC5 from CC 0x40 keeps
  // the bit, as it was set already.
  struct
  {
    uint8_t before, pulled, after;
  } cases[] = {
    { 0x00, 0xFF, 0xBF },
    { 0xD0, 0x00, 0x00 },
    { 0x40, 0xC5, 0xC5 },
  };
  for (const auto &c : cases) {
    // The value reaches the stack by a MOVB with pre-decrement, which leaves CC as the case set
    // it; PULC then brings SP from 0x0EFF back to 0x0F00.
    auto r = run_program("        movb    #" + hex(c.pulled) + ", 1,-sp\n        pulc\n        bra     .\n",
                         { "--reg", "SP=0x0F00", "--reg", "CC=" + hex(c.before) });
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(r.cc, c.after) << "pulled " << hex(c.pulled) << " from CC " << hex(c.before);
    EXPECT_EQ(r.sp, 0x0F00);
  }
}

TEST_F(Hc12CoreTest, WordPushAndPullCountAndWrapAtTheTopOfMemory)
{
  uc.SP = 0x1000;
  uc.acc = { 0x42, 0x81 };   // B, A
  EXPECT_EQ(step_at(0x2000, { 0x3B }), resGO);   // PSHD
  EXPECT_EQ(byte_at(0x0FFE), 0x81);
  EXPECT_EQ(byte_at(0x0FFF), 0x42);
  EXPECT_EQ(uc.SP, 0x0FFE);
  // Calls the core's pull directly with X as the target cell, so the word pushed from D comes back
  // in another register: A = 0x81 is the high byte, giving 0x8142.
  EXPECT_EQ(uc.pull16(&uc.cell_IX), resGO);
  EXPECT_EQ(uc.IX, 0x8142);
  EXPECT_EQ(uc.SP, 0x1000);
  // A word counts as two accesses: two writes from PSHD, two reads from the pull. The checks come
  // before the wrap cases below, which add to the same totals.
  EXPECT_EQ(uc.writes, 2u);
  EXPECT_EQ(uc.reads, 2u);

  // Pushing from SP 0x0000 wraps to 0xFFFF. The pull then takes its high byte there and its low
  // byte from 0x0000, and SP ends at 0x0001.
  uc.SP = 0x0000;
  EXPECT_EQ(uc.push8(0xAB), resGO);
  EXPECT_EQ(uc.SP, 0xFFFF);
  EXPECT_EQ(byte_at(0xFFFF), 0xAB);
  put(0x0000, { 0xCD });
  EXPECT_EQ(uc.pull16(&uc.cell_D), resGO);   // bytes at 0xFFFF and 0x0000
  EXPECT_EQ(uc.D(), 0xABCD);
  EXPECT_EQ(uc.SP, 0x0001);
}

// -------------------------------------------------------------------- moves

TEST(TransferPrograms, MovesInAllTwelveForms)
{
  // Each pair of moves fills the next three bytes, so the 18 bytes from 0x0300 show all twelve
  // results side by side. The order matters: the indexed sources read back what earlier moves
  // stored, first at 0x0300 and 0x0302, later at 0x0303 and 0x0305.
  auto r = run_program(R"(
        movw    #0x1234, 0,x    ; immediate to indexed
        movb    #0x56, 2,x
        movw    word, 3,x       ; extended to indexed
        movb    byte, 5,x
        movw    0,x, 6,x        ; indexed to indexed
        movb    2,x, 8,x
        movw    #0xabcd, 0x0309 ; immediate to extended
        movb    #0xef, 0x030b
        movw    word, 0x030c    ; extended to extended
        movb    byte, 0x030e
        movw    3,x, 0x030f     ; indexed to extended
        movb    5,x, 0x0311
        bra     .
word:   .word   0x9876
byte:   .byte   0x5a
  )",
                       { "--reg", "X=0x0300", "--reg", "CC=0xDF", "--dump", "0x0300:18" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ 0x12, 0x34, 0x56, 0x98, 0x76, 0x5A, 0x12, 0x34, 0x56, 0xAB, 0xCD,
                                                  0xEF, 0x98, 0x76, 0x5A, 0x98, 0x76, 0x5A }));
  EXPECT_EQ(r.x, 0x0300);
  EXPECT_EQ(r.cc, 0xDF);   // no flag changes
}

// Overlapping words show the order of the accesses: extended to extended and
// indexed to indexed interleave read, write, read, write; the others read
// both bytes first.
TEST(TransferPrograms, OverlappingWordMovesShowTheAccessOrder)
{
  // Each of four areas holds 0x11, 0x22, 0x33, and a word is moved up by one byte. Interleaved,
  // the first write puts 0x11 over 0x22 before it is read, and the result is 0x11, 0x11, 0x11.
  // With both bytes read first, 0x22 survives and lands in the third place.
  auto r = run_program(R"(
        movw    #0x1122, 0x0300
        movb    #0x33, 0x0302
        movw    #0x1122, 0x0310
        movb    #0x33, 0x0312
        movw    #0x1122, 0x0320
        movb    #0x33, 0x0322
        movw    #0x1122, 0x0330
        movb    #0x33, 0x0332
        movw    0x0300, 0x0301  ; interleaved
        movw    0x0310, 1,x     ; read first
        movw    0,y, 1,y        ; interleaved
        movw    0,sp, 0x0331    ; read first
        bra     .
  )",
                       { "--reg", "X=0x0310", "--reg", "Y=0x0320", "--reg", "SP=0x0330", "--dump", "0x0300:3", "--dump", "0x0310:3",
                         "--dump", "0x0320:3", "--dump", "0x0330:3" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  ASSERT_EQ(r.dumps.size(), 4u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x11, 0x11, 0x11 }));
  EXPECT_EQ(r.dumps[1], (std::vector<uint8_t>{ 0x11, 0x11, 0x22 }));
  EXPECT_EQ(r.dumps[2], (std::vector<uint8_t>{ 0x11, 0x11, 0x11 }));
  EXPECT_EQ(r.dumps[3], (std::vector<uint8_t>{ 0x11, 0x11, 0x22 }));
}

TEST(TransferPrograms, MovesApplyAutoModificationsSourceFirst)
{
  // The source reads at 0x0300 and moves X to 0x0302, where the destination then writes before X
  // moves on to 0x0304. In the other order the word would be read from 0x0302 and stored at
  // 0x0300. The accumulator offset reaches 0x0320 + 5 = 0x0325, where 0x77 was placed.
  auto r = run_program(R"(
        movw    #0x1234, 0x0300
        movb    #0x77, 0x0325
        movw    2,x+, 2,x+      ; word at X to X + 2; X + 4
        movb    b,y, 0x0310     ; accumulator offset
        movw    #0xbeef, 2,-sp  ; pre-decrement: a push
        bra     .
  )",
                       { "--reg", "X=0x0300", "--reg", "Y=0x0320", "--reg", "B=0x05", "--reg", "SP=0x0F00",
                         "--dump", "0x0302:2", "--dump", "0x0310:1", "--dump", "0x0EFE:2" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.x, 0x0304);
  EXPECT_EQ(r.sp, 0x0EFE);
  EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ 0x12, 0x34 }));
  EXPECT_EQ(r.dumps.at(1), (std::vector<uint8_t>{ 0x77 }));
  EXPECT_EQ(r.dumps.at(2), (std::vector<uint8_t>{ 0xBE, 0xEF }));
}

// A PC-relative operand is relative to the next instruction, adjusted by a
// distance each form fixes. Each program runs its one move at 0x2000.
TEST(TransferPrograms, PcRelativeMoveOperandsAreAdjustedPerForm)
{
  // Rows give raw bytes so that the offset in the postbyte is exactly the one tested. The first is
  // five bytes long: the next instruction is at 0x2005, and offset 0 plus the adjustment of 2
  // reaches 0x2007. The rows with a PC-relative source read the instruction's own bytes or those
  // just after it; in the MOVB between two such operands, 0x2003 holds its second postbyte, 0xC0.
  struct
  {
    const char *bytes;
    uint16_t dump;
    std::vector<uint8_t> expected;
  } cases[] = {
    { "0x18, 0x00, 0xc0, 0x12, 0x34", 0x2007, { 0x12, 0x34 } },   // MOVW #,0,PC: next + 2
    { "0x18, 0x08, 0xc0, 0x56", 0x2005, { 0x56 } },               // MOVB #,0,PC: next + 1
    { "0x18, 0x01, 0xc0, 0x20, 0x10", 0x2007, { 0xAB, 0xCD } },   // MOVW ext,0,PC: next + 2
    { "0x18, 0x09, 0xc0, 0x20, 0x10", 0x2007, { 0xAB } },         // MOVB ext,0,PC: next + 2
    { "0x18, 0x0a, 0xc0, 0xc0", 0x2005, { 0xC0 } },               // MOVB 0,PC,0,PC: 0x2003 to 0x2005
    { "0x18, 0x02, 0xc0, 0xc0, 0x11", 0x2005, { 0xC0, 0x11 } },   // MOVW: from 0x2003 to 0x2005
    { "0x18, 0x05, 0xc2, 0x03, 0x00, 0xaa, 0xbb", 0x0300, { 0xAA, 0xBB } },   // MOVW 2,PC,ext: next
    { "0x18, 0x0d, 0xc0, 0x03, 0x00", 0x0300, { 0x03 } },         // MOVB 0,PC,ext: next - 2
  };
  for (const auto &c : cases) {
    // The word at 0x2010 is the source for the two rows that read from an extended address.
    const std::string source = std::string("        .byte   ") + c.bytes +
                               "\n        .org    0x2010-ORIGIN\n        .byte   0xab, 0xcd\n";
    // The limit of one instruction replaces the closing branch, since the bytes after the move are
    // data. The last argument places the program at 0x2000, and the dump is as long as the
    // expected bytes.
    auto r = run_program(source, { "--max", "1", "--dump", hex(c.dump) + ":" + std::to_string(c.expected.size()) },
                         0x2000);
    ASSERT_EQ(r.exit_status, 0) << c.bytes << r.output << r.errors;
    EXPECT_EQ(r.dumps.at(0), c.expected) << c.bytes;
  }
}

// Postbytes with extension bytes or indirection are not moved with: the move
// consumes its fixed bytes and does nothing else, not even an auto increment.
TEST(TransferPrograms, MovesIgnorePostbytesTheyDoNotAccept)
{
  // The pointers are set up so that a move carried out by mistake would show. [D,X] with D = 0
  // would find 0x0310 at 0x0300, and [0x1234,X] would find it at 0x1534; both lead into the second
  // dumped area, which was cleared. An increment by the MOVW with 2,X+ would show in X.
  auto r = run_program(R"(
        movw    #0x0310, 0x0300 ; pointer at X for [D,X]
        movw    #0x0000, 0x0302
        movw    #0x0000, 0x0310
        movw    #0x0000, 0x0312
        movw    #0x0310, 0x1534 ; pointer for [0x1234,X]
        .byte   0x18, 0x00, 0xe3, 0x12, 0x34    ; MOVW #0x1234, [0x1234,X]
        .byte   0x18, 0x00, 0xe0, 0x12, 0x34    ; 9-bit offset
        .byte   0x18, 0x0a, 0xe7, 0x00          ; MOVB [D,X], 0,X
        .byte   0x18, 0x02, 0x31, 0xe7          ; MOVW 2,X+, [D,X]
        .byte   0x18, 0x05, 0xe2, 0x03, 0x00    ; 16-bit offset to extended
done:   bra     .
  )",
                       { "--reg", "X=0x0300", "--reg", "D=0", "--dump", "0x0300:4", "--dump", "0x0310:4" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  // Five setup moves of six bytes, then the lengths of the five ignored moves, 53 bytes in all. PC
  // resting on the final branch proves that each ignored move was skipped at its full length. The
  // branch makes the eleventh instruction.
  EXPECT_EQ(r.pc, 0x1000 + 5 * 6 + 5 + 5 + 4 + 4 + 5);
  EXPECT_EQ(r.instructions, 11u);
  EXPECT_EQ(r.x, 0x0300);
  EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ 0x03, 0x10, 0x00, 0x00 }));
  EXPECT_EQ(r.dumps.at(1), (std::vector<uint8_t>{ 0x00, 0x00, 0x00, 0x00 }));
}

TEST(TransferPrograms, MovedWordsWrapAtTheTopOfMemory)
{
  // The move to 0xFFFF must come last, because it overwrites the 0xAB and 0xCD that the two moves
  // before it read, one by extended address and one through X = 0xFFFF.
  auto r = run_program(R"(
        movb    #0xab, 0xffff
        movb    #0xcd, 0x0000
        movw    0xffff, 0x0300  ; second byte from 0x0000
        movw    0,x, 0x0302
        movw    #0x1122, 0xffff ; second byte to 0x0000
        bra     .
  )",
                       { "--reg", "X=0xFFFF", "--dump", "0x0300:4", "--dump", "0xFFFF:1", "--dump", "0x0000:1" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ 0xAB, 0xCD, 0xAB, 0xCD }));
  EXPECT_EQ(r.dumps.at(1), (std::vector<uint8_t>{ 0x11 }));
  EXPECT_EQ(r.dumps.at(2), (std::vector<uint8_t>{ 0x22 }));
}

TEST_F(Hc12CoreTest, StackTransferAndMoveAccessesAreCounted)
{
  struct
  {
    // Kept as an initializer list because that is passed on to step_at; the loop copies it to a
    // vector to reach single bytes.
    std::initializer_list<uint8_t> bytes;
    uint64_t reads, writes;
  } cases[] = {
    { { 0x3B }, 0, 2 },                                  // PSHD
    { { 0x34 }, 0, 2 },                                  // PSHX
    { { 0x36 }, 0, 1 },                                  // PSHA
    { { 0x39 }, 0, 1 },                                  // PSHC
    { { 0x33 }, 1, 0 },                                  // PULB
    { { 0x38 }, 1, 0 },                                  // PULC
    { { 0xB7, 0xB5 }, 0, 0 },                            // EXG B,X
    { { 0x18, 0x00, 0x00, 0x12, 0x34 }, 0, 2 },          // MOVW #,idx
    { { 0x18, 0x08, 0x00, 0x12 }, 0, 1 },                // MOVB #,idx
    { { 0x18, 0x01, 0x00, 0x30, 0x00 }, 2, 2 },          // MOVW ext,idx
    { { 0x18, 0x09, 0x00, 0x30, 0x00 }, 1, 1 },          // MOVB ext,idx
    { { 0x18, 0x02, 0x00, 0x02 }, 2, 2 },                // MOVW idx,idx
    { { 0x18, 0x0A, 0x00, 0x02 }, 1, 1 },                // MOVB idx,idx
    { { 0x18, 0x03, 0x12, 0x34, 0x30, 0x00 }, 0, 2 },    // MOVW #,ext
    { { 0x18, 0x0B, 0x12, 0x30, 0x00 }, 0, 1 },          // MOVB #,ext
    { { 0x18, 0x04, 0x30, 0x00, 0x30, 0x10 }, 2, 2 },    // MOVW ext,ext
    { { 0x18, 0x0C, 0x30, 0x00, 0x30, 0x10 }, 1, 1 },    // MOVB ext,ext
    { { 0x18, 0x05, 0x00, 0x30, 0x10 }, 2, 2 },          // MOVW idx,ext
    { { 0x18, 0x0D, 0x00, 0x30, 0x10 }, 1, 1 },          // MOVB idx,ext
    { { 0x18, 0x00, 0xE3, 0x12, 0x34 }, 0, 0 },          // MOVW #,[16,X]: nothing
    { { 0x18, 0x0D, 0xE7, 0x30, 0x10 }, 0, 0 },          // MOVB [D,X],ext: nothing
  };
  for (const auto &c : cases) {
    // Set again for each row, since earlier rows change them: the pushes and pulls move SP, PULC
    // loads CC and EXG B,X replaces X. The indexed operands need X at 0x3000, clear of the code at
    // 0x2000.
    uc.IX = 0x3000;
    uc.SP = 0x0F00;
    uc.CC = 0xD0;
    // The counters run on through all the rows, so each row is judged by the difference.
    const uint64_t reads = uc.reads, writes = uc.writes;
    const std::vector<uint8_t> bytes(c.bytes);
    char name[16];
    // A one-byte instruction shows 00 as its second byte; the text is five characters, well within
    // the buffer.
    snprintf(name, sizeof name, "%02X %02X", bytes[0], bytes.size() > 1 ? bytes[1] : 0);
    EXPECT_EQ(step_at(0x2000, c.bytes), resGO) << name;
    // PC must advance by the full length even in the last two rows, where the move does nothing.
    EXPECT_EQ(uc.PC, 0x2000 + bytes.size()) << name;
    EXPECT_EQ(uc.reads - reads, c.reads) << name;
    EXPECT_EQ(uc.writes - writes, c.writes) << name;
  }
}

}  // namespace
