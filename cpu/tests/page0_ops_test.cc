// The page-0 instructions 0x01-0x67: accumulator and memory read-modify-write
// operations, bit set/clear and bit branches, direct stores, index register
// increments, shifts of D, and the handlers that hand their operands to
// other operations of the core.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "cpu/tests/core_fixture.h"
#include "cpu/tests/ops_test_support.h"

namespace {

using hc12_test::hex;
using hc12_test::run_program;
using ops_test::flag_case;
using ops_test::memory_case;

constexpr uint8_t CC_N = 0x08, CC_Z = 0x04, CC_V = 0x02, CC_C = 0x01;

// -------------------------------------------- accumulators and registers

TEST(Page0Programs, AccumulatorOperationsSetTheirFlags)
{
  // S, X and I stay set; the other accumulator keeps its marker (0x5A, 0xA5).
  const std::vector<flag_case> cases = {
    { "ldd", 0x805A, 0xD0, "nega", "std", 0x805A, 0xD0 | CC_N | CC_V | CC_C },
    { "ldd", 0x005A, 0xD1, "nega", "std", 0x005A, 0xD0 | CC_Z },
    { "ldd", 0x0F5A, 0xD0, "coma", "std", 0xF05A, 0xD0 | CC_N | CC_C },
    { "ldd", 0x7F5A, 0xF1, "inca", "std", 0x805A, 0xF0 | CC_N | CC_V | CC_C },   // H and C kept
    { "ldd", 0x805A, 0xD0, "deca", "std", 0x7F5A, 0xD0 | CC_V },
    { "ldd", 0x015A, 0xD8, "lsra", "std", 0x005A, 0xD0 | CC_Z | CC_V | CC_C },
    { "ldd", 0x805A, 0xD1, "rola", "std", 0x015A, 0xD0 | CC_V | CC_C },
    { "ldd", 0x015A, 0xD1, "rora", "std", 0x805A, 0xD0 | CC_N | CC_C },
    { "ldd", 0x815A, 0xD0, "asra", "std", 0xC05A, 0xD0 | CC_N | CC_C },
    { "ldd", 0x405A, 0xD0, "asla", "std", 0x805A, 0xD0 | CC_N | CC_V },
    { "ldd", 0xA501, 0xD0, "negb", "std", 0xA5FF, 0xD0 | CC_N | CC_C },
    { "ldd", 0xA5FF, 0xD0, "comb", "std", 0xA500, 0xD0 | CC_Z | CC_C },
    { "ldd", 0xA5FF, 0xD0, "incb", "std", 0xA500, 0xD0 | CC_Z },
    { "ldd", 0xA500, 0xD0, "decb", "std", 0xA5FF, 0xD0 | CC_N },
    { "ldd", 0xA5FE, 0xDF, "lsrb", "std", 0xA57F, 0xD0 },
    { "ldd", 0xA57F, 0xD0, "rolb", "std", 0xA5FE, 0xD0 | CC_N | CC_V },
    { "ldd", 0xA500, 0xD1, "rorb", "std", 0xA580, 0xD0 | CC_N | CC_V },
    { "ldd", 0xA502, 0xD0, "asrb", "std", 0xA501, 0xD0 },
    { "ldd", 0xA580, 0xD0, "aslb", "std", 0xA500, 0xD0 | CC_Z | CC_V | CC_C },
  };
  // After the shifts and rotates V is N xor C: lsra of 0x01 gives 0x00 with C = 1 and N = 0, so V
  // = 1, while rora of 0x01 with C set gives 0x80 with N and C both 1, so V = 0. The increments
  // and decrements leave C as it was. The 19 rows fill 0x0010-0x0048; the helper stores through
  // direct addresses, so 80 rows would reach 0x00FF and more would not fit.
  ops_test::check_flag_cases(cases);
}

// Each store starts from a CC byte whose N, Z or V differ from what the stored value demands, so a
// flag that the store fails to update shows up in the dump.
TEST(Page0Programs, DirectStoresSetNAndZClearVAndKeepC)
{
  // The order in each group matters: the load sets flags itself, so CC is pulled after it and
  // right before the store. TFR then copies CC to A without changing it, but destroys A, which is
  // why a group loads its register anew. Every push is matched by a PULC, so SP is back at 0x0F00
  // when STS stores it.
  auto r = run_program(R"(
        ldd     high            ; A = 0x80, B = 0x00
        movb    #0xd3, 1,-sp    ; V and C
        pulc
        staa    *0x40           ; N
        tfr     ccr,a
        staa    *0x41
        ldd     high
        movb    #0xd3, 1,-sp
        pulc
        stab    *0x42           ; Z
        tfr     ccr,a
        staa    *0x43
        ldd     zero
        movb    #0xda, 1,-sp    ; N and V
        pulc
        std     *0x44           ; Z
        tfr     ccr,a
        staa    *0x46
        ldx     negative
        movb    #0xd4, 1,-sp    ; Z
        pulc
        stx     *0x47           ; N
        tfr     ccr,a
        staa    *0x49
        ldy     positive
        movb    #0xdf, 1,-sp
        pulc
        sty     *0x4a           ; C kept only
        tfr     ccr,a
        staa    *0x4c
        sts     *0x4d
        bra     .
high:   .word   0x8000
zero:   .word   0x0000
negative: .word 0x8001
positive: .word 0x7fff
  )",
                       { "--reg", "SP=0x0F00", "--dump", "0x0040:15" });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  ASSERT_EQ(r.dumps.size(), 1u);
  // The 15 bytes run from 0x40 to 0x4E, each stored value followed by its CC byte. The first pair:
  // A = 0x80 stored with CC 0xD3 sets N, clears V and keeps C, giving 0xD9. The last two bytes are
  // SP, high byte first, with no CC byte after them.
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x80, 0xD0 | CC_N | CC_C, 0x00, 0xD0 | CC_Z | CC_C, 0x00, 0x00,
                                               0xD0 | CC_Z, 0x80, 0x01, 0xD0 | CC_N, 0x7F, 0xFF, 0xD0 | CC_C, 0x0F,
                                               0x00 }));
}

TEST(Page0Programs, IndexRegisterIncrementAndDecrementChangeOnlyZ)
{
  // The edges are those where a general 16-bit add would change more than Z: 0xFFFF + 1 wraps to 0
  // without setting C, and 0x7FFF + 1 becomes 0x8000 with N, V and C still as the 0xDF before it
  // had them, Z alone being cleared.
  const std::vector<flag_case> cases = {
    { "ldx", 0xFFFF, 0xD0, "inx", "stx", 0x0000, 0xD0 | CC_Z },
    { "ldx", 0x7FFF, 0xDF, "inx", "stx", 0x8000, 0xD0 | CC_N | CC_V | CC_C },
    { "ldx", 0x0000, 0xD4, "dex", "stx", 0xFFFF, 0xD0 },
    { "ldy", 0x1233, 0xD0, "iny", "sty", 0x1234, 0xD0 },
    { "ldy", 0x0001, 0xD0, "dey", "sty", 0x0000, 0xD0 | CC_Z },
  };
  ops_test::check_flag_cases(cases);
}

TEST(Page0Programs, ShiftsOfDSetTheirFlags)
{
  // V is N xor C of the result here too: lsld of 0x4000 gives N = 1 and C = 0, so V = 1; lsld of
  // 0xC001 gives 0x8002 with N = C = 1, so V = 0. The rows entering with C set show that it is not
  // shifted in: lsrd of 0x8000 gives 0x4000, lsld of 0x4000 gives 0x8000 with bit 0 clear.
  const std::vector<flag_case> cases = {
    { "ldd", 0x0001, 0xD8, "lsrd", "std", 0x0000, 0xD0 | CC_Z | CC_V | CC_C },
    { "ldd", 0x8000, 0xD1, "lsrd", "std", 0x4000, 0xD0 },
    { "ldd", 0x4000, 0xD1, "lsld", "std", 0x8000, 0xD0 | CC_N | CC_V },
    { "ldd", 0x8000, 0xD0, "lsld", "std", 0x0000, 0xD0 | CC_Z | CC_V | CC_C },
    { "ldd", 0xC001, 0xF0, "lsld", "std", 0x8002, 0xF0 | CC_N | CC_C },   // H kept
  };
  ops_test::check_flag_cases(cases);
}

// ------------------------------------------------------ memory operands

TEST(Page0Programs, IndexedReadModifyWriteOperations)
{
  // X = 0x1200; each case works on its own byte.
  const std::vector<memory_case> cases = {
    { 0x1200, "neg 0,x", 0x01, 0xD0, 0xFF, 0xD0 | CC_N | CC_C },
    { 0x1201, "com 1,x", 0x55, 0xD0, 0xAA, 0xD0 | CC_N | CC_C },
    { 0x1202, "inc 2,x", 0xFF, 0xD1, 0x00, 0xD0 | CC_Z | CC_C },
    { 0x1203, "dec 3,x", 0x80, 0xD0, 0x7F, 0xD0 | CC_V },
    { 0x1204, "lsr 4,x", 0x81, 0xD0, 0x40, 0xD0 | CC_V | CC_C },
    { 0x1205, "rol 5,x", 0x40, 0xD1, 0x81, 0xD0 | CC_N | CC_V },
    { 0x1206, "ror 6,x", 0x02, 0xD1, 0x81, 0xD0 | CC_N | CC_V },
    { 0x1207, "asr 7,x", 0x80, 0xD0, 0xC0, 0xD0 | CC_N | CC_V },
    { 0x1308, "neg 0x108,x", 0x80, 0xD0, 0x80, 0xD0 | CC_N | CC_V | CC_C },   // 16-bit offset
  };
  // The operand bytes are dumped once, after the last case has run, so two rows must not share an
  // address. X has to match the addresses in the table: 0x1200 + 0x108 is the 0x1308 of the last
  // row.
  ops_test::check_memory_cases(cases, { "--reg", "X=0x1200" });
}

TEST(Page0Programs, BitSetAndClearInEveryMode)
{
  const std::vector<memory_case> cases = {
    { 0x0040, "bset *0x40, #0x81", 0x10, 0xD3, 0x91, 0xD0 | CC_N | CC_C },
    // A zero mask writes the value back, clears V and sets N and Z from it.
    { 0x0041, "bset *0x41, #0x00", 0x00, 0xDA, 0x00, 0xD0 | CC_Z },
    { 0x1201, "bset 0x1201, #0x00", 0x80, 0xD6, 0x80, 0xD0 | CC_N },
    { 0x1202, "bclr 0x1202, #0xf0", 0xF5, 0xDF, 0x05, 0xD0 | CC_C },
    { 0x0042, "bclr *0x42, #0xff", 0x5A, 0xD0, 0x00, 0xD0 | CC_Z },
    { 0x1203, "bset 3,x, #0x0f", 0xF0, 0xD0, 0xFF, 0xD0 | CC_N },
    { 0x1204, "bclr 4,x, #0x01", 0x81, 0xD0, 0x80, 0xD0 | CC_N },
  };
  // The CC results take 0x0010 upwards, one byte a row, and the direct operands begin at 0x0040,
  // so the table can hold 48 rows before a result would overwrite an operand. In the first row
  // 0x10 | 0x81 is 0x91: N is set, V cleared and C kept from 0xD3.
  ops_test::check_memory_cases(cases, { "--reg", "X=0x1200" });
}

TEST(Page0Programs, BitBranchesInEveryMode)
{
  struct
  {
    // Rows may reuse an address, unlike those of the memory tables: the byte is written just
    // before its own branch and is not looked at afterwards.
    uint16_t address;
    uint8_t value;
    const char *branch;   // up to the mask
    bool taken;
  } cases[] = {
    { 0x0040, 0x00, "brset *0x40, #0x00", true },    // no mask bit: always
    { 0x0040, 0xFF, "brclr *0x40, #0x00", true },
    { 0x1210, 0xFF, "brset 0x1210, #0x80", true },
    { 0x1210, 0x7F, "brset 0x1210, #0x80", false },
    { 0x1202, 0x81, "brset 2,x, #0x81", true },
    { 0x1202, 0x80, "brset 2,x, #0x81", false },     // every mask bit must be set
    { 0x0041, 0x7E, "brclr *0x41, #0x81", true },
    { 0x1211, 0x01, "brclr 0x1211, #0x81", false },
    { 0x1203, 0xF0, "brclr 3,x, #0x0f", true },
  };
  // A branch not taken runs into the mark of its case (0x1300 + case).
  std::string source;
  std::vector<uint8_t> expected;
  // Numbers both the label and the mark byte of a case, so labels stay unique within the one
  // program and mark i lines up with expected[i].
  int i = 0;
  for (const auto &c : cases) {
    char lines[200];
    snprintf(lines, sizeof lines,
             "        movb    #0x%02x, 0x%04x\n"
             "        %s, taken%d\n"
             "        movb    #1, 0x%04x\n"
             "taken%d:\n",
             c.value, c.address, c.branch, i, 0x1300 + i, i);
    source += lines;
    // A taken branch jumps over the MOVB that writes 1, so its mark keeps the 0 from the .fill
    // below.
    expected.push_back(c.taken ? 0 : 1);
    i++;
  }
  // The branch to itself ends the program ahead of the marks. ORIGIN is subtracted because .org
  // counts from the start of the program. The fill gives 16 zero bytes, which limits the table to
  // 16 rows.
  source += "        bra     .\n        .org    0x1300-ORIGIN\n        .fill   16, 1, 0\n";
  // X = 0x1200 is the base of the indexed rows, for example 2,x at 0x1202. CC enters with Z and C
  // set and N and V clear; MOVB leaves the flags alone, so the same byte must come out at the end.
  auto r = run_program(source, { "--reg", "X=0x1200", "--reg", "CC=0xD5", "--dump",
                                 "0x1300:" + std::to_string(expected.size()) });
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], expected);
  EXPECT_EQ(r.cc, 0xD5);   // no flag changes
}

// --------------------------------------------------- counters and cycles

TEST_F(Hc12CoreTest, MemoryOperandsCountTheirAccesses)
{
  struct
  {
    std::initializer_list<uint8_t> bytes;
    // How far the core's own counters move, which is not the same as the accesses made: STAA
    // direct counts a read beside its write, an indexed read-modify-write counts just the write, a
    // word store counts two writes and the bit branches count nothing.
    uint64_t reads, writes;
  } cases[] = {
    { { 0x4C, 0x40, 0x01 }, 1, 1 },               // BSET direct
    { { 0x1D, 0x30, 0x00, 0x01 }, 1, 1 },         // BCLR extended
    { { 0x0C, 0x00, 0x01 }, 0, 1 },               // BSET indexed
    { { 0x0D, 0xE2, 0x01, 0x00, 0x01 }, 0, 1 },   // BCLR indexed, 16-bit offset
    { { 0x4E, 0x40, 0x01, 0x10 }, 0, 0 },         // BRSET direct
    { { 0x1F, 0x30, 0x00, 0x01, 0x10 }, 0, 0 },   // BRCLR extended
    { { 0x0E, 0x00, 0x01, 0x10 }, 0, 0 },         // BRSET indexed
    { { 0x5A, 0x40 }, 1, 1 },                     // STAA direct
    { { 0x5B, 0x40 }, 1, 1 },                     // STAB direct
    { { 0x5C, 0x40 }, 0, 2 },                     // STD direct
    { { 0x5F, 0x40 }, 0, 2 },                     // STS direct
    { { 0x60, 0x00 }, 0, 1 },                     // NEG indexed
    { { 0x66, 0x3F }, 0, 1 },                     // ROR indexed, post-decrement
  };
  for (const auto &c : cases) {
    // Set again for each row because the post-decrement of the ROR row moves X, and a row added
    // after it would otherwise start from 0x2FFF.
    uc.IX = 0x3000;
    uc.SP = 0x0F00;
    // The counters run on from row to row, so each row is judged by the difference. The number
    // printed with a failure is the opcode in decimal.
    const uint64_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(step_at(0x2000, c.bytes), resGO) << int(*c.bytes.begin());
    EXPECT_EQ(uc.reads - reads, c.reads) << int(*c.bytes.begin());
    EXPECT_EQ(uc.writes - writes, c.writes) << int(*c.bytes.begin());
  }
}

TEST_F(Hc12CoreTest, BitBranchesCostTheirCycleCodeTakenOrNot)
{
  struct
  {
    std::initializer_list<uint8_t> bytes;
    // Stored at 0x0040, the operand of every row: directly, as an extended address, through Y =
    // 0x0040, or as offset 0x0040 from X = 0.
    uint8_t value;
    uint32_t cycles;
    // The signed offset counts from the end of the instruction. The five-byte BRCLR with 0xFB (-5)
    // goes from 0x2005 back to 0x2000; the six-byte BRSET with 0x80 (-128) goes from 0x2006 to
    // 0x1F86. Rows not taken end at 0x2004, a value the jump_mark check below relies on to tell
    // them apart.
    t_addr pc_after;
  } cases[] = {
    { { 0x4E, 0x40, 0x01, 0x10 }, 0x01, 5, 0x2014 },         // BRSET direct, taken
    { { 0x4E, 0x40, 0x01, 0x10 }, 0x00, 5, 0x2004 },         // not taken
    { { 0x1F, 0x00, 0x40, 0x01, 0xFB }, 0x00, 5, 0x2000 },   // BRCLR extended, back to itself
    { { 0x0F, 0x40, 0x01, 0x80 }, 0x01, 5, 0x2004 },         // BRCLR 0,Y not taken
    { { 0x0E, 0xE2, 0x00, 0x40, 0x01, 0x80 }, 0x01, 5, 0x1F86 },   // 16-bit offset, taken back
  };
  for (const auto &c : cases) {
    uc.IY = 0x0040;
    uc.IX = 0x0000;
    put(0x0040, { c.value });
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, c.bytes, &cycles), resGO);
    EXPECT_EQ(cycles, c.cycles) << int(*c.bytes.begin());
    EXPECT_EQ(uc.PC, c.pc_after) << int(*c.bytes.begin());
    // A taken bit branch waits on memory, so it never counts as a jump to itself.
    EXPECT_EQ(uc.jump_mark, c.pc_after != 0x2004) << int(*c.bytes.begin());
  }
}

// ------------------------------------------------ handlers that delegate

// Records which operation a handler called, with its argument and the PC at
// the call; every operation answers 42.
class recording_hc12 : public bare_hc12
{
public:
  struct call
  {
    std::string name;
    uint64_t argument = 0;
    t_addr pc = 0;
  };

  // PC is read here, before anything else can move it, so the entry shows how many instruction
  // bytes the handler had fetched. The operation itself is not carried out: nothing is stacked,
  // and no register changes.
  int record(const char *name, uint64_t argument = 0)
  {
    calls.push_back({ name, argument, PC });
    return 42;
  }
  // Turns a cell's address into a number, so that cells and plain operands fit the same argument
  // field. The comparison is by identity and holds just for cells of the same object.
  static uint64_t of(cl_memory_cell *cell) { return uint64_t(reinterpret_cast<uintptr_t>(cell)); }

  int mem() override { return record("mem"); }
  int ediv() override { return record("ediv"); }
  int mul() override { return record("mul"); }
  int emul() override { return record("emul"); }
  int andcc(t_mem mask) override { return record("andcc", mask); }
  int orcc(t_mem mask) override { return record("orcc", mask); }
  int bsr() override { return record("bsr"); }
  int jsr(t_addr target) override { return record("jsr", target); }
  int rts() override { return record("rts"); }
  int rtc() override { return record("rtc"); }
  int swi() override { return record("swi"); }
  int return_from_interrupt() override { return record("rti"); }
  int call_extended() override { return record("call_extended"); }
  int call_indexed() override { return record("call_indexed"); }
  int lea(cl_memory_cell *cell) override { return record("lea", of(cell)); }
  int inc16(cl_memory_cell *cell) override { return record("inc16", of(cell)); }
  int dec16(cl_memory_cell *cell) override { return record("dec16", of(cell)); }
  int lsr16(cl_memory_cell *cell) override { return record("lsr16", of(cell)); }
  int lsl16(cl_memory_cell *cell) override { return record("lsl16", of(cell)); }

  std::vector<call> calls;
};

TEST(Page0Handlers, HandOperandsToTheirOperationAndPassItsAnswerOn)
{
  recording_hc12 uc;
  uc.init();
  // Taken from this very object, since the handlers pass pointers to its own register cells.
  const uint64_t IX = recording_hc12::of(&uc.cell_IX), IY = recording_hc12::of(&uc.cell_IY),
                 SP = recording_hc12::of(&uc.cell_SP), D = recording_hc12::of(&uc.cell_D);
  struct
  {
    std::initializer_list<uint8_t> bytes;
    const char *name;
    uint64_t argument;
    // 0x2001 means that the operation is left to fetch its remaining bytes; a higher value means
    // that the handler took them. JSR 0x100,X has four bytes, so PC is 0x2004 and the target is
    // 0x3000 + 0x100 = 0x3100.
    t_addr pc;   // at the call
  } cases[] = {
    { { 0x01 }, "mem", 0, 0x2001 },
    { { 0x02 }, "inc16", IY, 0x2001 },
    { { 0x03 }, "dec16", IY, 0x2001 },
    { { 0x07, 0x10 }, "bsr", 0, 0x2001 },   // BSR fetches its own offset
    { { 0x08 }, "inc16", IX, 0x2001 },
    { { 0x09 }, "dec16", IX, 0x2001 },
    { { 0x0A }, "rtc", 0, 0x2001 },
    { { 0x0B }, "rti", 0, 0x2001 },
    { { 0x10, 0xEF }, "andcc", 0xEF, 0x2002 },
    { { 0x11 }, "ediv", 0, 0x2001 },
    { { 0x12 }, "mul", 0, 0x2001 },
    { { 0x13 }, "emul", 0, 0x2001 },
    { { 0x14, 0x40 }, "orcc", 0x40, 0x2002 },
    // JSR takes the whole instruction first: PC is the return address.
    { { 0x15, 0x02 }, "jsr", 0x3002, 0x2002 },
    { { 0x15, 0xE2, 0x01, 0x00 }, "jsr", 0x3100, 0x2004 },
    { { 0x15, 0xC0 }, "jsr", 0x2002, 0x2002 },   // 0,PC
    { { 0x16, 0x34, 0x56 }, "jsr", 0x3456, 0x2003 },
    { { 0x17, 0x80 }, "jsr", 0x0080, 0x2002 },
    { { 0x19, 0x02 }, "lea", IY, 0x2001 },        // LEA takes its own postbyte
    { { 0x1A, 0x02 }, "lea", IX, 0x2001 },
    { { 0x1B, 0x02 }, "lea", SP, 0x2001 },
    { { 0x3D }, "rts", 0, 0x2001 },
    { { 0x3F }, "swi", 0, 0x2001 },
    { { 0x49 }, "lsr16", D, 0x2001 },
    { { 0x4A, 0x12, 0x34, 0x05 }, "call_extended", 0, 0x2001 },
    { { 0x4B, 0x00, 0x05 }, "call_indexed", 0, 0x2001 },
    { { 0x59 }, "lsl16", D, 0x2001 },
  };
  for (const auto &c : cases) {
    // Without this the entries of earlier rows would stay and the check for exactly one call would
    // fail.
    uc.calls.clear();
    uc.IX = 0x3000;
    t_addr at = 0x2000;
    for (uint8_t b : c.bytes)
      uc.rom()->set(at++, b);
    uc.PC = 0x2000;
    const int opcode = *c.bytes.begin();
    // The 42 comes from record(), so seeing it here shows that the handler returned the
    // operation's result rather than one of its own.
    EXPECT_EQ(uc.do_instruction(), 42) << opcode;
    // An assertion that ends the test, because the lines below index calls[0].
    ASSERT_EQ(uc.calls.size(), 1u) << opcode;
    EXPECT_EQ(uc.calls[0].name, c.name) << opcode;
    EXPECT_EQ(uc.calls[0].argument, c.argument) << opcode;
    EXPECT_EQ(uc.calls[0].pc, c.pc) << opcode;
  }
}

// JSR in each mode stacks the address of the instruction after it.
TEST(Page0Programs, JsrStacksTheNextInstructionsAddress)
{
  struct
  {
    const char *call;
    // The MOVW in front takes six bytes from 0x1000, so JSR starts at 0x1006. It is three bytes
    // long in extended mode, two in direct mode and four with a 16-bit offset, which gives 0x1009,
    // 0x1008 and 0x100A.
    uint16_t return_address, target;
  } cases[] = {
    { "jsr     target", 0x1009, 0x1110 },     // extended
    { "jsr     *0x80", 0x1008, 0x0080 },      // direct
    { "jsr     0x100,x", 0x100A, 0x1110 },    // indexed, 16-bit offset from X = 0x1010
  };
  for (const auto &c : cases) {
    // The direct row jumps into low memory, so the program first writes the branch to itself
    // there: 0x20 0xFE, BRA with offset -2. The other two rows meet the same instruction at
    // 0x1110, the indexed one through 0x1010 + 0x100.
    auto r = run_program(std::string("        movw    #0x20fe, 0x0080 ; BRA . at 0x0080\n        ") + c.call +
                           "\n        bra     .\n        .org    0x1110-ORIGIN\ntarget: bra     .\n",
                         { "--reg", "SP=0x0F00", "--reg", "X=0x1010", "--dump", "0x0EFE:2" });
    ASSERT_EQ(r.exit_status, 0) << c.call << r.output << r.errors;
    EXPECT_EQ(r.pc, c.target) << c.call;
    // Two bytes below the starting 0x0F00. The return address lies there with its high byte at the
    // lower address, hence the order of the expected bytes below.
    EXPECT_EQ(r.sp, 0x0EFE) << c.call;
    EXPECT_EQ(r.dumps.at(0), (std::vector<uint8_t>{ uint8_t(c.return_address >> 8), uint8_t(c.return_address) }))
      << c.call;
  }
}

}  // namespace
