// The HC12 core's own mechanisms: reset, register cells, the run step with
// its cycle accounting, indexed addressing, stacking and the trap, the loop
// primitives, and the opcode wrapper's tables as a CPU builds them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/tests/core_fixture.h"
#include "framework/hw.h"
#include "framework/tests/test_support.h"

namespace {

// The add and subtract cases below also look at the half carry, so H is named here as well.
constexpr uint8_t CC_S = 0x80, CC_X = 0x40, CC_H = 0x20, CC_I = 0x10, CC_N = 0x08, CC_Z = 0x04, CC_V = 0x02,
                  CC_C = 0x01;

// ----------------------------------------------------------------- reset

TEST_F(Hc12CoreTest, ResetTakesPcFromTheVectorAndSetsSXI)
{
  put(0xFFFE, { 0x12, 0x34 });
  uc.CC = 0;
  uc.reset();
  EXPECT_EQ(uc.PC, 0x1234u);
  EXPECT_EQ(uc.CC, 0xD0);
  EXPECT_EQ(uc.tick_count(), 6u);
  // Taking the vector counts as neither a fetch nor a read, though reset does tick six cycles.
  EXPECT_EQ(uc.fetches + uc.reads + uc.writes, 0u);
}

// ------------------------------------------------------- register cells

TEST_F(Hc12CoreTest, CcCellWriteClearsXButNeverSetsIt)
{
  // The result is the written byte, less bit 6 if the stored byte had X clear. The last row leaves
  // nothing: 0x40 is written, X was clear, and the other bits are zero in the written value.
  struct
  {
    uint8_t stored, written, expected;
  } cases[] = {
    { 0x00, 0xFF, 0xBF },
    { CC_X, 0xFF, 0xFF },
    { CC_X, 0x00, 0x00 },
    { 0xBF, 0x40, 0x00 },
  };
  for (const auto &c : cases) {
    // The assignment goes past the cell and its rule; it is how a case gets X set to begin with.
    uc.CC = c.stored;
    uc.cell_CC.write(c.written);
    EXPECT_EQ(uc.CC, c.expected) << "stored " << int(c.stored) << " written " << int(c.written);
    // The inline write of the flag-setting operations keeps the same rule.
    uc.CC = c.stored;
    uc.write_cc(c.written);
    EXPECT_EQ(uc.CC, c.expected);
  }
}

// The flags the instructions store land in the CC cell's storage: the cell
// and the register read the same byte after each.
TEST_F(Hc12CoreTest, FlagsOfInstructionsAreWhatTheCcCellReads)
{
  // Each row gives A before the instruction and the low four flags after it. CMPA takes 1 from 0
  // and borrows, so N and C are set; INCA takes 0x7F to 0x80, which sets N and V; STD stores D =
  // 0x8000 and sets N.
  struct
  {
    std::initializer_list<uint8_t> bytes;
    uint8_t a, nzvc;
    const char *what;
  } cases[] = {
    { { 0x86, 0x00 }, 0x12, CC_Z, "LDAA #0" },
    { { 0xCC, 0x80, 0x00 }, 0x12, CC_N, "LDD #$8000" },
    { { 0x81, 0x01 }, 0x00, CC_N | CC_C, "CMPA #1" },
    { { 0x08 }, 0x12, CC_Z | CC_V, "INX: V kept" },
    { { 0x7C, 0x30, 0x00 }, 0x80, CC_N, "STD $3000" },
    { { 0x42 }, 0x7F, CC_N | CC_V, "INCA" },
    { { 0x84, 0x00 }, 0x12, CC_Z, "ANDA #0" },
  };
  for (const auto &c : cases) {
    uc.CC = 0xD0 | CC_V;   // S X I, and V for the operations that clear it
    uc.acc = { 0x00, c.a };
    // One step below the wrap, so that INX reaches zero and sets Z.
    uc.IX = 0xFFFF;
    ASSERT_EQ(step_at(0x2000, c.bytes), resGO) << c.what;
    // Only N, Z, V and C are compared with the row. The comparison after it takes in the whole
    // byte.
    EXPECT_EQ(uc.CC & 0x0F, c.nzvc) << c.what;
    EXPECT_EQ(uc.cell_CC.get(), t_mem(uc.CC)) << c.what;
  }
}

TEST_F(Hc12CoreTest, DIsTheAccumulatorPairWithAHigh)
{
  uc.cell_D.write(0x1234);
  EXPECT_EQ(uc.acc.A, 0x12);
  EXPECT_EQ(uc.acc.B, 0x34);
  // Writing A alone must change what the D cell reads: 0x56 over the kept B of 0x34 gives 0x5634.
  // D holds no copy of its own.
  uc.cell_A.write(0x56);
  EXPECT_EQ(uc.cell_D.read(), 0x5634u);
  EXPECT_EQ(uc.D(), 0x5634);
}

TEST_F(Hc12CoreTest, RegisterCellsArePublishedAsVariables)
{
  for (const char *name : { "A", "B", "CC", "IX", "SP", "IY", "D", "TMP2", "TMP3", "PC" })
    EXPECT_NE(uc.var_by_name(name), nullptr) << name;
}

// A stand-alone M6800 base controller: its CC cell forces bits 7 and 6.
class bare_m6800 : public cl_m6800
{
public:
  bare_m6800() : cl_m6800(nullptr) {}
  void create_hw_elements() override {}
};

TEST(M6800Base, CcOperatorForcesBits7And6WhereTheHc12KeepsThem)
{
  bare_m6800 m;
  m.init();
  m.reset();
  EXPECT_EQ(m.CC, 0xC0);
  m.cell_CC.write(0x00);
  EXPECT_EQ(m.CC, 0xC0);
  m.cell_A.write(0x01);
  // 1 - 1 sets Z, and the two forced bits come on top. The forcing therefore applies to
  // flag-setting operations as well as to direct writes of the cell.
  m.sub8(&m.cell_A, 0x01);
  EXPECT_EQ(m.CC, 0xC0 | CC_Z);

  // The same write of zero on an HC12 core, with CC cleared first, has to leave zero.
  bare_hc12 h;
  h.init();
  h.CC = 0;
  h.cell_CC.write(0x00);
  EXPECT_EQ(h.CC, 0x00);
}

// ----------------------------------------------------- cycle accounting

TEST_F(Hc12CoreTest, CycleCountByCycleCodeAndCycleClass)
{
  // IX and D are fixed for the whole table: 5,X is 0x1005, [16,X] finds its pointer at 0x1010 and
  // [D,X], with D at zero, finds it at 0x1000.
  uc.IX = 0x1000;
  uc.acc = { 0x00, 0x00 };
  put_word(0x1010, 0x5000);   // pointer of [16,X]
  put_word(0x1000, 0x5000);   // pointer of [D,X]
  // A packed cycle code has one hex digit for each class, class 0 lowest. 0x643 therefore gives 3,
  // 4 and 6 cycles, while JMP extended has the plain code 4. The 9-bit offset takes an extra byte
  // and still counts as class 0.
  struct
  {
    std::initializer_list<uint8_t> bytes;
    uint32_t cycles;
    t_addr pc_after;
    const char *what;
  } cases[] = {
    { { 0x05, 0x05 }, 3, 0x1005, "JMP 5,X: 0x643, class 0" },
    { { 0x05, 0xE0, 0x10 }, 3, 0x1010, "JMP 9-bit,X: class 0" },
    { { 0x05, 0xE2, 0x00, 0x10 }, 4, 0x1010, "JMP 16-bit,X: class 1" },
    { { 0x05, 0xE3, 0x00, 0x10 }, 6, 0x5000, "JMP [16,X]: class 2" },
    { { 0x05, 0xE7 }, 6, 0x5000, "JMP [D,X]: class 2" },
    { { 0x06, 0x30, 0x00 }, 4, 0x3000, "JMP extended: plain code 4" },
    { { 0xA7 }, 1, 0x2001, "NOP" },
  };
  for (const auto &c : cases) {
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, c.bytes, &cycles), resGO) << c.what;
    EXPECT_EQ(cycles, c.cycles) << c.what;
    EXPECT_EQ(uc.PC, c.pc_after) << c.what;
  }
}

TEST_F(Hc12CoreTest, PackedCodeOfLeaCountsByTheClassTheOperandLeaves)
{
  // LEAX carries 0x532; a handler that only takes its operand shows what the
  // core ticks for each class.
  uc.wrapper()->page0[0x1A] = [](cl_m68hc12 *u, t_mem) {
    // Decoding the operand leaves the class behind, and that is what picks the digit of 0x532: 2
    // for class 0, 3 for class 1 and 5 for class 2.
    u->indexed_ea();
    return int(resGO);
  };
  struct
  {
    std::initializer_list<uint8_t> bytes;
    uint32_t cycles;
  } cases[] = {
    { { 0x1A, 0x05 }, 2 },
    { { 0x1A, 0xE2, 0x12, 0x34 }, 3 },
    { { 0x1A, 0xE7 }, 5 },
    { { 0x1A, 0xE3, 0x00, 0x10 }, 5 },
  };
  for (const auto &c : cases) {
    uint32_t cycles = 0;
    step_at(0x2000, c.bytes, &cycles);
    EXPECT_EQ(cycles, c.cycles);
  }
  // The class is reset for the next instruction: a plain NOP counts 1.
  uint32_t cycles = 0;
  step_at(0x2000, { 0xA7 }, &cycles);
  EXPECT_EQ(cycles, 1u);
}

// A 5-bit offset counts by class 0 whatever class the instruction before
// left, for a load, a read-modify-write and the byte and word stores.
TEST_F(Hc12CoreTest, FiveBitOffsetsCountClassZeroAfterAnyClass)
{
  uc.IX = 0x1000;
  uc.acc = { 0x00, 0x00 };
  put_word(0x1010, 0x3000);   // pointer of [16,X]
  put_word(0x1000, 0x3000);   // pointer of [D,X]
  // The rows change A and the memory near IX while they run, so the indirect loads do not stay on
  // the pointers set above. That does no harm to the test, which compares cycles and class; these
  // follow from opcode and postbyte.
  struct
  {
    std::initializer_list<uint8_t> bytes;
    uint32_t cycles;
    const char *what;
  } before[] = {
    { { 0xA6, 0xE2, 0x00, 0x10 }, 4, "LDAA 16,X: class 1" },
    { { 0x62, 0xE2, 0x00, 0x10 }, 4, "INC 16,X: class 1" },
    { { 0x6C, 0xE2, 0x00, 0x10 }, 3, "STD 16,X: class 1" },
    { { 0xA6, 0xE3, 0x00, 0x10 }, 6, "LDAA [16,X]: class 2" },
    { { 0xA6, 0xE7 }, 6, "LDAA [D,X]: class 2" },
  }, after[] = {
    { { 0xA6, 0x02 }, 3, "LDAA 2,X" },
    { { 0x62, 0x02 }, 3, "INC 2,X" },
    { { 0x6A, 0x1F }, 2, "STAA -1,X" },
    { { 0x6C, 0x00 }, 2, "STD 0,X" },
    { { 0x6D, 0x44 }, 2, "STY 4,Y" },
  };
  // Runs each pair of the two lists, so each short form follows an instruction of class 1 and one
  // of class 2, in a load, a read-modify-write and a store.
  for (const auto &b : before)
    for (const auto &a : after) {
      uint32_t cycles = 0;
      ASSERT_EQ(step_at(0x2000, b.bytes, &cycles), resGO) << b.what;
      EXPECT_EQ(cycles, b.cycles) << b.what;
      ASSERT_EQ(step_at(0x2100, a.bytes, &cycles), resGO) << a.what;
      EXPECT_EQ(cycles, a.cycles) << a.what << " after " << b.what;
      EXPECT_EQ(uc.cycle_class, 0) << a.what << " after " << b.what;
    }
}

TEST_F(Hc12CoreTest, ShortBranchesCountTwoExtraCyclesWhenTaken)
{
  // One cycle for the branch itself and two more when it is taken. The offset 0x10 counts from
  // 0x2002, hence 0x2012. BGT and BLT get the same flags, N without V, and must decide opposite
  // ways.
  struct
  {
    uint8_t opcode, cc;
    uint32_t cycles;
    t_addr pc_after;
  } cases[] = {
    { 0x20, 0x00, 3, 0x2012 },    // BRA
    { 0x21, 0x00, 1, 0x2002 },    // BRN
    { 0x26, 0x00, 3, 0x2012 },    // BNE, Z clear
    { 0x26, CC_Z, 1, 0x2002 },    // BNE, Z set
    { 0x2E, CC_N, 1, 0x2002 },    // BGT with N != V
    { 0x2D, CC_N, 3, 0x2012 },    // BLT with N != V
  };
  for (const auto &c : cases) {
    uc.CC = c.cc;
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, { c.opcode, 0x10 }, &cycles), resGO);
    EXPECT_EQ(cycles, c.cycles) << int(c.opcode);
    EXPECT_EQ(uc.PC, c.pc_after) << int(c.opcode);
  }
}

// The cycles of a step are used up by its own finish: a step after it that
// runs no instruction (the controller idle, or an opcode without one) ticks
// nothing of them, whatever the step before left.
TEST_F(Hc12CoreTest, AStepWithoutInstructionTicksNothingOfTheStepBefore)
{
  uc.IX = 0x1000;
  uc.acc = { 0x00, 0x00 };
  put_word(0x1000, 0x3000);   // pointer of [D,X]
  struct
  {
    std::initializer_list<uint8_t> bytes;
    uint32_t cycles;
    const char *what;
  } before[] = {
    { { 0x20, 0x10 }, 3, "BRA: two extra cycles" },
    { { 0x18, 0x20, 0x00, 0x10 }, 3, "LBRA: two extra cycles" },
    { { 0x05, 0xE7 }, 6, "JMP [D,X]: class 2" },
  };
  for (const auto &b : before) {
    // Two ways to have a step without an instruction: an idle controller, and an opcode that has
    // none.
    for (const bool idle : { true, false }) {
      uint32_t cycles = 0;
      // The pass before may have left the controller idle, and then the instruction that is to
      // leave cycles behind would not run.
      uc.state = stGO;
      ASSERT_EQ(step_at(0x2000, b.bytes, &cycles), resGO) << b.what;
      EXPECT_EQ(cycles, b.cycles) << b.what;
      if (idle) {
        uc.state = stIDLE;
        // The bytes are a NOP, which would tick one cycle if it ran; the zero expected below shows
        // that the idle step passed it by.
        EXPECT_EQ(step_at(0x2100, { 0xA7 }, &cycles), resGO) << b.what;
      } else
        EXPECT_EQ(step_at(0x2100, { 0x00 }, &cycles), resINV_INST) << b.what;
      EXPECT_EQ(cycles, 0u) << b.what << (idle ? ", idle" : ", no instruction");
    }
  }
  uc.state = stGO;
}

TEST_F(Hc12CoreTest, BranchTargetsWrapAtTheTopOfMemory)
{
  step_at(0xFFEE, { 0x20, 0x20 });   // PC after the offset 0xFFF0, + 0x20
  EXPECT_EQ(uc.PC, 0x0010u);
  // 0x80 is the lowest offset, -128: 0x2002 - 0x80 = 0x1F82.
  step_at(0x2000, { 0x20, 0x80 });   // 128 back from 0x2002
  EXPECT_EQ(uc.PC, 0x1F82u);
}

// ---------------------------------------------------- run step, results

TEST_F(Hc12CoreTest, OpcodesWithoutInstructionStopAtTheOpcode)
{
  for (uint8_t op : { 0x00, 0x3C, 0x3E }) {
    // Starts at 99 so that the zero must have been written by the step.
    uint32_t cycles = 99;
    EXPECT_EQ(step_at(0x2000, { op, 0xA7 }, &cycles), resINV_INST) << int(op);
    EXPECT_EQ(uc.PC, 0x2000u);
    EXPECT_EQ(cycles, 0u);
  }
}

TEST_F(Hc12CoreTest, NotImplementedIsReportedOnceAndPassedOn)
{
  // Puts a handler that answers "not done" in place of LDAA immediate, so the reporting can be
  // watched without looking for an opcode that does so.
  uc.wrapper()->page0[0x86] = [](cl_m68hc12 *, t_mem) { return int(resNOT_DONE); };
  put(0x2000, { 0x86, 0x12 });
  uc.PC = 0x2000;
  // run_instruction is called without the step around it, so the test supplies the begin before it
  // and the finish after it.
  uc.begin_instruction();
  EXPECT_EQ(uc.run_instruction(), resNOT_DONE);
  EXPECT_EQ(uc.errors->count, 1);
  // The opcode byte is consumed and PC stays after it. A code not implemented does not put PC
  // back, unlike an invalid instruction in a full step.
  EXPECT_EQ(uc.PC, 0x2001u);
  uc.errors->free_all();
  uc.finish_instruction();
}

// run_instruction called on its own notes the instruction's start, which
// the framework's step sets itself before its quiet form: the error of a
// code not implemented carries that start, not the one before it.
TEST_F(Hc12CoreTest, RunInstructionAloneNotesTheStart)
{
  uc.wrapper()->page0[0x86] = [](cl_m68hc12 *, t_mem) { return int(resNOT_DONE); };
  put(0x2000, { 0x86, 0x12 });
  uc.PC = 0x2000;
  // A stale start that differs from PC. If run_instruction did not note its own start, the error
  // would carry 0x1234.
  uc.instPC = 0x1234;
  uc.begin_instruction();
  EXPECT_EQ(uc.run_instruction(), resNOT_DONE);
  EXPECT_EQ(uc.instPC, 0x2000u);
  ASSERT_EQ(uc.errors->count, 1);
  EXPECT_EQ(static_cast<cl_error *>(uc.errors->at(0))->instruction_address, 0x2000u);
  uc.errors->free_all();
  uc.finish_instruction();
}

// Whatever a handler answers comes back from the step unchanged, the cycles
// of its code ticked: an invalid instruction puts PC back, a code not
// implemented is reported once, any other stop code passes with PC after the
// opcode.
TEST_F(Hc12CoreTest, HandlerAnswersPassTheStepUnchanged)
{
  // Static because the handler is stored as a plain function pointer: a lambda without captures
  // can reach a static variable but not a local one.
  static int answer;
  uc.wrapper()->page0[0x86] = [](cl_m68hc12 *, t_mem) { return answer; };
  const struct
  {
    int answer;
    t_addr pc_after;
    int errors;
  } cases[] = {
    { resGO, 0x2001, 0 },
    { resINV_INST, 0x2000, 0 },
    { resNOT_DONE, 0x2001, 1 },
    { resBREAKPOINT, 0x2001, 0 },
    { 120, 0x2001, 0 },
  };
  for (const auto &c : cases) {
    answer = c.answer;
    put(0x2000, { 0x86, 0x12 });
    uc.PC = 0x2000;
    const uint32_t before = uc.tick_count();
    // Each answer goes through twice: first through run_instruction alone, where the error and the
    // cycle are checked, then through a full step, after which PC is checked.
    uc.begin_instruction();
    EXPECT_EQ(uc.run_instruction(), c.answer) << c.answer;
    EXPECT_EQ(uc.errors->count, c.errors) << c.answer;
    uc.errors->free_all();
    uc.finish_instruction();
    // The one cycle is ticked even for resINV_INST, because a handler did run. An opcode without
    // an instruction ticks none.
    EXPECT_EQ(uc.tick_count() - before, 1u) << c.answer;   // LDAA immediate
    EXPECT_EQ(step_at(0x2000, { 0x86, 0x12 }), c.answer) << c.answer;
    EXPECT_EQ(uc.PC, c.pc_after) << c.answer;
    // The full step has reported "not done" a second time, and the next row expects to count from
    // an empty queue.
    uc.errors->free_all();
  }
}

TEST_F(Hc12CoreTest, Page18HandlersGetTheSecondByte)
{
  // Static for the same reason as the answer above; it is cleared before the step so that a value
  // from an earlier run of the test cannot pass.
  static t_mem seen;
  uc.wrapper()->page18[0x26] = [](cl_m68hc12 *, t_mem code) {
    seen = code;
    return int(resGO);
  };
  seen = 0;
  step_at(0x2000, { 0x18, 0x26 });
  // The handler gets 0x26, the byte that chose it, and not the prefix 0x18.
  EXPECT_EQ(seen, 0x26u);
}

TEST_F(Hc12CoreTest, ReusedM6800MethodsRunAsHc12Instructions)
{
  // TAB copies 0x80 into B. That sets N and clears V, while C keeps the value it had.
  uc.acc = { 0x00, 0x80 };    // B = 0x00, A = 0x80
  uc.CC = CC_C | CC_V;
  EXPECT_EQ(step_at(0x2000, { 0x18, 0x0E }), resGO);   // TAB
  EXPECT_EQ(uc.acc.B, 0x80);
  EXPECT_EQ(uc.CC, CC_N | CC_C);
  uint32_t cycles = 0;
  EXPECT_EQ(step_at(0x2000, { 0x18, 0x0F }, &cycles), resGO);   // TBA
  EXPECT_EQ(cycles, 2u);
}

TEST_F(Hc12CoreTest, DirectAndExtendedWordLoadsCountTwoReads)
{
  put_word(0x0040, 0x8000);
  put_word(0x3000, 0x0000);
  uc.CC = CC_V | CC_C;
  uint32_t cycles = 0;
  EXPECT_EQ(step_at(0x2000, { 0xDE, 0x40 }, &cycles), resGO);   // LDX direct
  EXPECT_EQ(uc.IX, 0x8000);
  EXPECT_EQ(uc.CC, CC_N | CC_C);
  // The two bytes of the operand are counted, those of the instruction are not. The counter runs
  // on, so the extended load brings it to 4.
  EXPECT_EQ(uc.reads, 2u);
  EXPECT_EQ(cycles, 3u);
  EXPECT_EQ(step_at(0x2000, { 0xFC, 0x30, 0x00 }), resGO);       // LDD extended
  EXPECT_EQ(uc.D(), 0);
  // A loaded zero sets Z and clears N, and C is still the one set at the start: neither load
  // touches it.
  EXPECT_EQ(uc.CC, CC_Z | CC_C);
  EXPECT_EQ(uc.reads, 4u);
}

TEST_F(Hc12CoreTest, M6800DispatchAnswersInvalidAfterHc12Init)
{
  // Goes through the 256 entries with the HC12 core as the argument. After its init none of them
  // may run an M6800 instruction under an HC12 opcode.
  for (int op = 0; op < 256; op++)
    EXPECT_EQ(m6800_dispatch[op](&uc, t_mem(op)), resINV_INST) << op;
}

// ------------------------------------------------------ opcode wrapper

TEST_F(Hc12CoreTest, WrapperFillsEveryEntryFromTheOpcodeMap)
{
  cl_12wrap *w = uc.wrapper();
  for (int b = 0; b < 256; b++) {
    const hc12_map_entry &m0 = hc12_page0_map[b];
    ASSERT_NE(w->page0[b], nullptr) << b;
    // The comparison works both ways: an entry without a setup must have the invalid handler, and
    // one with a setup must not.
    EXPECT_EQ(w->page0[b] == hc12_invalid_op, !m0.has_setup) << b;
    EXPECT_STREQ(hc12_dis_rows[b].mnemonic, m0.text) << b;
    EXPECT_EQ(hc12_dis_rows[b].length, m0.length) << b;
    // An opcode without an instruction counts zero, whatever the map says.
    EXPECT_EQ(hc12_cycles[b], m0.has_setup ? m0.cycle_code : 0) << b;

    const hc12_map_entry &m18 = hc12_page18_map[b];
    ASSERT_NE(w->page18[b], nullptr) << b;
    EXPECT_EQ(w->page18[b] == hc12_trap_op, !m18.has_setup) << b;
    EXPECT_STREQ(hc12_dis_rows18[b].mnemonic, m18.text) << b;
    EXPECT_EQ(hc12_dis_rows18[b].length, m18.length) << b;
    // Page 0x18 keeps the code of the map even where there is no setup, because such an opcode
    // does run: it traps, and the trap ticks its cycles.
    EXPECT_EQ(hc12_cycles18[b], m18.cycle_code) << b;
  }
  EXPECT_STREQ(hc12_dis_rows18[0xFF].mnemonic, "TRAP $ff");
  // The row after the 256 opcodes has an empty mnemonic and closes the table.
  EXPECT_STREQ(hc12_dis_rows[256].mnemonic, "");
}

// A page-0 cycle code set through the wrapper after setup counts from the
// next step, a negative one too (decoded as any other); one set for a prefix
// byte leaves the prefix as it was: 0x18 leads to page 0x18 and 0x04 to the
// loop primitives, each with its own count.
TEST_F(Hc12CoreTest, CycleCodesSetAfterSetupCountAndLeaveThePrefixes)
{
  // The packed 0x643 gives its lowest digit, 3, as immediate LDAA leaves class 0. For -1 the low
  // four bits are 1111, hence 15 cycles. The codes given to the two prefixes must have no effect
  // on the counts.
  const struct
  {
    uint8_t byte;
    int32_t code;
    std::initializer_list<uint8_t> bytes;
    uint32_t cycles;
    t_addr pc_after;
    const char *what;
  } cases[] = {
    { 0x86, 5, { 0x86, 0x12 }, 5, 0x2002, "LDAA # with a plain code" },
    { 0x86, 0x643, { 0x86, 0x12 }, 3, 0x2002, "a packed code in class 0" },
    { 0x86, -1, { 0x86, 0x12 }, 15, 0x2002, "a negative code: its low four bits" },
    { 0x18, 7, { 0x18, 0x0E }, 2, 0x2002, "TAB after the prefix" },
    { 0x04, 9, { 0x04, 0x25, 0x00 }, 3, 0x2003, "DBNE X after the prefix" },
  };
  for (const auto &c : cases) {
    // The cycle table does not belong to one core, so the old code is put back at the end of the
    // pass; tests that run later would otherwise count by the changed one.
    const int32_t saved = hc12_cycles[c.byte];
    uc.wrapper()->set_cycle_code(0, c.byte, c.code);
    // DBNE counts X from 2 to 1 and takes its branch, but with offset 0 it lands on the next
    // instruction, 0x2003, either way.
    uc.IX = 2;
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, c.bytes, &cycles), resGO) << c.what;
    EXPECT_EQ(cycles, c.cycles) << c.what;
    EXPECT_EQ(uc.PC, c.pc_after) << c.what;
    uc.wrapper()->set_cycle_code(0, c.byte, saved);
  }
}

TEST(Hc12Wrapper, OtherPagesChangeNothing)
{
  // No init() is called, so the wrapper is the one the constructor leaves.
  bare_hc12 uc;
  // A copy, taken before the calls below, to compare with the live table. Pages 2 and 1 are used
  // because the tables stand for page 0 and page 0x18.
  const dis_row before = hc12_dis_rows[0x86];
  const int32_t cycles = hc12_cycles[0x86];
  uc.wrapper()->set_disassembly_row(2, 0x86, "X", ' ', 5);
  uc.wrapper()->set_cycle_code(1, 0x86, 99);
  EXPECT_STREQ(hc12_dis_rows[0x86].mnemonic, before.mnemonic);
  EXPECT_EQ(hc12_cycles[0x86], cycles);
}

// --------------------------------------------------- indexed addressing

class Hc12IndexedTest : public Hc12CoreTest
{
protected:
  void SetUp() override
  {
    Hc12CoreTest::SetUp();
    // The bases lie far apart, so a wrong base register gives an address that no row expects.
    uc.IX = 0x1000;
    uc.IY = 0x2000;
    uc.SP = 0x9000;
    uc.acc = { 0xB4, 0x92 };   // A = 0x92, B = 0xB4: both above 0x7F
  }

  // Effective address of the postbyte and extension bytes at 0x4000 in
  // execution mode.
  t_addr ea_of(std::initializer_list<uint8_t> bytes, uint8_t *page = nullptr)
  {
    put(0x4000, bytes);
    uc.PC = 0x4000;
    // A null position means execution mode: the bytes are taken at PC, PC moves past them, and
    // auto forms change their register even though the last argument is 0. The 0 before it gives
    // no PC base.
    return uc.indexed_address(nullptr, page, 0, 0);
  }
};

TEST_F(Hc12IndexedTest, EffectiveAddressCycleClassAndBytesOfEveryClass)
{
  // D is 0x92B4, so the pointer of [D,X] lies at 0x1000 + 0x92B4 = 0xA2B4.
  put_word(0x1010, 0xBEEF);              // pointer of [$0010,X]
  put_word(uint16_t(0x1000 + 0x92B4), 0xCAFE);   // pointer of [D,X]
  // PC-relative forms count from the byte after the postbyte, even if more bytes follow: $10,PC is
  // 0x4001 + 0x10 = 0x4011, not 0x4013. The 9-bit form takes its sign from the postbyte, so 0xE1
  // with 0x00 is -256. $8000,SP is 0x9000 + 0x8000, cut to 0x1000.
  struct
  {
    std::initializer_list<uint8_t> bytes;
    t_addr ea;
    int cycle_class;
    t_addr pc_after;
    const char *what;
  } cases[] = {
    { { 0x10 }, 0x0FF0, 0, 0x4001, "-16,X" },
    { { 0x0F }, 0x100F, 0, 0x4001, "15,X" },
    { { 0x45 }, 0x2005, 0, 0x4001, "5,Y" },
    { { 0xDF }, 0x4000, 0, 0x4001, "-1,PC: the postbyte itself" },
    { { 0xE1, 0x00 }, 0x0F00, 0, 0x4002, "-256,X" },
    { { 0xE0, 0xFF }, 0x10FF, 0, 0x4002, "255,X" },
    { { 0xF2, 0x80, 0x00 }, 0x1000, 1, 0x4003, "$8000,SP wraps" },
    { { 0xFA, 0x00, 0x10 }, 0x4011, 1, 0x4003, "$10,PC: base after the postbyte" },
    { { 0xE4 }, 0x1092, 0, 0x4001, "A,X unsigned" },
    { { 0xE5 }, 0x10B4, 0, 0x4001, "B,X unsigned" },
    { { 0xE6 }, 0xA2B4, 0, 0x4001, "D,X" },
    { { 0xE3, 0x00, 0x10 }, 0xBEEF, 2, 0x4003, "[$10,X]" },
    { { 0xE7 }, 0xCAFE, 2, 0x4001, "[D,X]" },
  };
  for (const auto &c : cases) {
    // An impossible class, so that class 0 has to be stored and cannot be left over.
    uc.cycle_class = -1;
    EXPECT_EQ(ea_of(c.bytes), c.ea) << c.what;
    EXPECT_EQ(uc.cycle_class, c.cycle_class) << c.what;
    EXPECT_EQ(uc.PC, c.pc_after) << c.what;
    // None of these forms changes its index register; that is left to the auto forms.
    EXPECT_EQ(uc.IX, 0x1000) << c.what;
  }
}

TEST_F(Hc12IndexedTest, AutoIncrementAndDecrementWriteTheRegisterBack)
{
  // The low four bits hold the step as a signed count without zero: 0 and 7 add 1 and 8, while 0xF
  // and 8 take off 1 and 8. Bit 4 chooses the post form, which gives the old register as the
  // address; without it the address is the new value.
  struct
  {
    uint8_t pb;
    t_addr ea;
    uint16_t x_after;
  } cases[] = {
    { 0x3F, 0x1000, 0x0FFF },   // 1,X-: post-decrement by 1
    { 0x20, 0x1001, 0x1001 },   // 1,+X: pre-increment by 1
    { 0x37, 0x1000, 0x1008 },   // 8,X+
    { 0x28, 0x0FF8, 0x0FF8 },   // 8,-X
  };
  for (const auto &c : cases) {
    // Set again for each row, since the row before has changed it.
    uc.IX = 0x1000;
    EXPECT_EQ(ea_of({ c.pb }), c.ea) << int(c.pb);
    EXPECT_EQ(uc.IX, c.x_after) << int(c.pb);
    EXPECT_EQ(uc.cycle_class, 0);
  }
  uc.SP = 0x0000;
  EXPECT_EQ(ea_of({ 0xBF }), 0x0000u);   // 1,SP- wraps to 0xFFFF
  EXPECT_EQ(uc.SP, 0xFFFF);
}

TEST_F(Hc12IndexedTest, PositionModeWritesBackOnlyWhenAsked)
{
  put(0x5000, { 0x3F });
  // With a position the bytes come from there and the position moves on, here to 0x5001. The last
  // argument then decides whether X is really changed; the address is the same both times.
  t_addr position = 0x5000;
  EXPECT_EQ(uc.indexed_address(&position, nullptr, 0, 0), 0x1000u);
  EXPECT_EQ(uc.IX, 0x1000);
  EXPECT_EQ(position, 0x5001u);
  // The first call has moved the position, so it must be set back to the postbyte.
  position = 0x5000;
  EXPECT_EQ(uc.indexed_address(&position, nullptr, 0, 1), 0x1000u);
  EXPECT_EQ(uc.IX, 0x0FFF);
  EXPECT_EQ(uc.PC, 0x1000u);   // untouched by position mode
}

TEST_F(Hc12IndexedTest, PcBaseIsThePositionUnlessGiven)
{
  put(0x5000, { 0xC2 });   // 2,PC
  t_addr position = 0x5000;
  // A PC base of 0 means the position after the postbyte: 0x5001 + 2 = 0x5003. A given base is
  // taken as it stands: 0x1234 + 2 = 0x1236.
  EXPECT_EQ(uc.indexed_address(&position, nullptr, 0, 0), 0x5003u);
  position = 0x5000;
  EXPECT_EQ(uc.indexed_address(&position, nullptr, 0x1234, 0), 0x1236u);
}

TEST_F(Hc12IndexedTest, IndirectFormsGiveThePageByteAfterThePointer)
{
  const uint16_t pointer = uint16_t(0x1000 + 0x92B4);
  // Target 0x8000 with the high byte first, and the page as the third byte.
  put(pointer, { 0x80, 0x00, 0x31 });
  uint8_t page = 0;
  EXPECT_EQ(ea_of({ 0xE7 }, &page), 0x8000u);
  EXPECT_EQ(page, 0x31);
  // Cleared so that a leftover 0x31 from the indirect form cannot hide a write by the direct one.
  page = 0;
  EXPECT_EQ(ea_of({ 0x05 }, &page), 0x1005u);
  EXPECT_EQ(page, 0);   // no page from a direct form
}

TEST_F(Hc12IndexedTest, WordsAtTheTopOfMemoryTakeTheirLowByteFromZero)
{
  put(0xFFFF, { 0x12 });
  put(0x0000, { 0x34 });
  // With D at zero the pointer of [D,X] lies right at IX, in the last byte of memory. The same
  // word is then read in two more ways: as an indexed operand and through read_word.
  uc.acc = { 0x00, 0x00 };
  uc.IX = 0xFFFF;
  EXPECT_EQ(ea_of({ 0xE7 }), 0x1234u);   // pointer at 0xFFFF
  put(0x4000, { 0x00 });                 // 0,X
  uc.PC = 0x4000;
  EXPECT_EQ(uc.indexed_read16(), 0x1234u);
  EXPECT_EQ(uc.read_word(uc.rom(), 0xFFFF), 0x1234u);
}

TEST_F(Hc12IndexedTest, OperandHelpersCountOnlyTheWriteOfAWriteCell)
{
  put(0x1005, { 0x5A });
  put(0x4000, { 0x05 });
  // PC goes back to the postbyte before each helper, because each one fetches it anew. The three
  // fetches at the end are these.
  uc.PC = 0x4000;
  EXPECT_EQ(uc.indexed_read8(), 0x5Au);
  uc.PC = 0x4000;
  EXPECT_EQ(uc.indexed_ea_cell(), uc.rom()->get_cell(0x1005));
  EXPECT_EQ(uc.reads + uc.writes, 0u);
  uc.PC = 0x4000;
  // The write is counted when the cell is handed out, before a value is stored in it. The two
  // helpers above count neither a read nor a write, so that is left to others.
  EXPECT_EQ(uc.indexed_ea_cell_for_write(), uc.rom()->get_cell(0x1005));
  EXPECT_EQ(uc.writes, 1u);
  EXPECT_EQ(uc.reads, 0u);
  EXPECT_EQ(uc.fetches, 3u);
}

TEST_F(Hc12IndexedTest, PostbyteQueriesAndSignExtension)
{
  // This class is not the cycle class: [D,X] has mode class 6 here and counts its cycles by class
  // 2.
  EXPECT_EQ(uc.indexed_mode_class(0xE7), 6);
  EXPECT_TRUE(uc.indexed_is_indirect(0xE3));
  EXPECT_FALSE(uc.indexed_is_indirect(0xE2));
  EXPECT_TRUE(uc.indexed_is_pc_relative(0xDF));
  EXPECT_TRUE(uc.indexed_is_pc_relative(0xFF));    // [D,PC]
  EXPECT_FALSE(uc.indexed_is_pc_relative(0xB0));   // auto modification never uses PC
  EXPECT_EQ(uc.sign_extend8(0x80), 0xFF80);
  EXPECT_EQ(uc.sign_extend8(0x7F), 0x007F);
  // Bits above the low byte are dropped first: 0x1FF becomes 0xFF and then 0xFFFF.
  EXPECT_EQ(uc.sign_extend8(0x1FF), 0xFFFF);
}

// ------------------------------------------------------ trap, stacking

TEST_F(Hc12CoreTest, UnimplementedPage18OpcodeTrapsThroughFFF8)
{
  for (uint8_t second : { 0xFF, 0x1E, 0x3E }) {
    // Set again in each pass along with SP and the registers, as the trap before has changed SP
    // and CC.
    put_word(0xFFF8, 0x3000);
    uc.SP = 0x1000;
    uc.acc = { 0x34, 0x12 };
    uc.IX = 0x5678;
    uc.IY = 0x9ABC;
    uc.CC = CC_S | CC_X;
    const uint32_t writes = uc.writes;
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, { 0x18, second }, &cycles), resGO) << int(second);
    EXPECT_EQ(uc.PC, 0x3000u);
    EXPECT_EQ(uc.SP, 0x0FF7);
    EXPECT_EQ(uc.CC, CC_S | CC_X | CC_I);
    EXPECT_EQ(cycles, 11u);
    // The frame of a trap is written without being counted, while the same nine bytes stacked by
    // swi() count as nine writes.
    EXPECT_EQ(uc.writes, writes);
    const uint8_t frame[9] = { CC_S | CC_X, 0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC, 0x20, 0x02 };
    for (int i = 0; i < 9; i++)
      EXPECT_EQ(byte_at(0x0FF7 + t_addr(i)), frame[i]) << "frame byte " << i;
  }
}

TEST_F(Hc12CoreTest, PullAllRegistersReversesThePush)
{
  // Nine bytes below 0x0001 bring SP to 0xFFF8, so the wrap falls inside the frame.
  uc.SP = 0x0001;   // the frame wraps below 0x0000
  uc.acc = { 0x34, 0x12 };
  uc.IX = 0x5678;
  uc.IY = 0x9ABC;
  uc.CC = 0xC5;
  uc.PC = 0x2468;
  uc.push_all_registers(0);
  EXPECT_EQ(uc.SP, 0xFFF8);
  uc.acc = { 0, 0 };
  uc.IX = uc.IY = 0;
  uc.CC = 0;
  uc.PC = 0;
  uc.pull_all_registers(0);
  EXPECT_EQ(uc.SP, 0x0001);
  EXPECT_EQ(uc.D(), 0x1234);
  EXPECT_EQ(uc.IX, 0x5678);
  EXPECT_EQ(uc.IY, 0x9ABC);
  // X comes back although CC was zero before the pull. The rule that X cannot be set is not kept
  // by pull_all_registers itself, so a caller that needs it must see to it, as RTI does.
  EXPECT_EQ(uc.CC, 0xC5);
  EXPECT_EQ(uc.PC, 0x2468u);
  // Called with 0, neither the push nor the pull counts its accesses.
  EXPECT_EQ(uc.reads + uc.writes, 0u);
}

TEST_F(Hc12CoreTest, AcceptedInterruptStacksSetsIAndEntersTheVector)
{
  put_word(0xFFF2, 0x4000);
  // The test owns both sources; the core gets plain pointers for telling them apart. Both use the
  // same vector, so the rows differ only in source and stacking.
  std::unique_ptr<cl_it_src> irq(new cl_it_src(&uc, 1, nullptr, 0, nullptr, 0, 0xFFF2, false, false, "irq"));
  std::unique_ptr<cl_it_src> nmi(new cl_it_src(&uc, 2, nullptr, 0, nullptr, 0, 0xFFF2, false, false, "nmi"));
  uc.irq_source = irq.get();
  uc.nmi_source = nmi.get();
  struct
  {
    cl_it_src *source;
    bool stacked;
    uint16_t sp_after;
    uint8_t cc_after;
  } cases[] = {
    { irq.get(), false, 0x0FF7, CC_I },
    { nmi.get(), false, 0x0FF7, 0x00 },
    { irq.get(), true, 0x1000, CC_I },
  };
  for (const auto &c : cases) {
    uc.SP = 0x1000;
    uc.CC = 0x00;
    uc.PC = 0x2000;
    uc.registers_stacked = c.stacked;
    // The level goes into the core's own list and is found at its head afterwards, so the test
    // does not delete it.
    it_level *il = new it_level(1, 0xFFF2, uc.PC, c.source);
    EXPECT_EQ(uc.accept_interrupt(il), 0);
    EXPECT_EQ(uc.SP, c.sp_after);
    EXPECT_EQ(uc.CC, c.cc_after);
    EXPECT_EQ(uc.PC, 0x4000u);
    // The mark must be used up by the interrupt, or the next one would skip its stacking.
    EXPECT_FALSE(uc.registers_stacked);
    EXPECT_EQ(uc.it_levels->at(0), il);
  }
  // The core outlives the two sources, which end with this function, so its pointers to them are
  // cleared.
  uc.irq_source = uc.nmi_source = nullptr;
}

// ---------------------------------------------------- loop primitives

TEST_F(Hc12CoreTest, LoopPrimitivesCountTestAndBranch)
{
  // The top three bits of the postbyte choose the operation, bit 4 is the sign of the offset and
  // the low three bits are the register code. 0x35 is DBNE on X with a negative offset: 0xFD then
  // means -3, and 0x2003 - 3 = 0x2000. A wraps at 8 bits, from 0 to 0xFF, while D goes from 0xFFFF
  // to 0.
  struct
  {
    uint8_t postbyte, offset;
    int reg;            // loop register code
    uint16_t before, after;
    t_addr pc_after;
    const char *what;
  } cases[] = {
    { 0x20, 0x10, 0, 1, 0, 0x2003, "DBNE A from 1: no branch" },
    { 0x20, 0x10, 0, 0, 0xFF, 0x2013, "DBNE A from 0: wraps, branch" },
    { 0x01, 0x10, 1, 1, 0, 0x2013, "DBEQ B from 1: branch" },
    { 0x84, 0x10, 4, 0xFFFF, 0, 0x2013, "IBEQ D from 0xFFFF" },
    { 0xA6, 0x10, 6, 0xFFFE, 0xFFFF, 0x2013, "IBNE Y" },
    { 0x65, 0x10, 5, 5, 5, 0x2013, "TBNE X: unchanged" },
    { 0x47, 0x10, 7, 5, 5, 0x2003, "TBEQ SP: no branch" },
    { 0x35, 0xFD, 5, 2, 1, 0x2000, "DBNE X back to itself" },
  };
  for (const auto &c : cases) {
    cl_memory_cell *cell = uc.loop_registers[c.reg];
    cell->set(c.before);
    uc.CC = 0xC0;
    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, { 0x04, c.postbyte, c.offset }, &cycles), resGO) << c.what;
    EXPECT_EQ(cell->get(), c.after) << c.what;
    EXPECT_EQ(uc.PC, c.pc_after) << c.what;
    // Three cycles whether the branch is taken or not, and CC is left alone even when the counter
    // reaches zero.
    EXPECT_EQ(cycles, 3u) << c.what;
    EXPECT_EQ(uc.CC, 0xC0) << c.what;
  }
  // A counting branch back to itself is marked, so it is no jump to itself;
  // a test that branches to itself loops for ever and is not.
  uc.IX = 2;
  step_at(0x2000, { 0x04, 0x35, 0xFD });
  EXPECT_TRUE(uc.jump_mark);
  uc.IX = 2;
  // X is 2, so the test branches to itself. The step must also clear the mark that the DBNE before
  // it has set.
  step_at(0x2000, { 0x04, 0x75, 0xFD });   // TBNE X
  EXPECT_EQ(uc.PC, 0x2000u);
  EXPECT_FALSE(uc.jump_mark);
}

TEST_F(Hc12CoreTest, InvalidLoopPostbytesConsumeThreeBytesAndStop)
{
  // 0xC0 and 0xFF have an operation number beyond the last one, IBNE; 0x12 and 0x23 name register
  // codes 2 and 3, which have no loop register.
  for (uint8_t pb : { 0xC0, 0xFF, 0x12, 0x23 }) {
    uc.PC = 0x2000;
    put(0x2000, { 0x04, pb, 0x00 });
    uc.begin_instruction();
    EXPECT_EQ(uc.run_instruction(), resINV_INST) << int(pb);
    // Run alone, the instruction leaves PC after its three bytes; putting it back is the work of
    // the full step tried below.
    EXPECT_EQ(uc.PC, 0x2003u) << int(pb);
    EXPECT_EQ(uc.cycle_code, 3);
    uc.finish_instruction();

    uint32_t cycles = 0;
    EXPECT_EQ(step_at(0x2000, { 0x04, pb, 0x00 }, &cycles), resINV_INST);
    EXPECT_EQ(uc.PC, 0x2000u);   // put back by the instruction step
    // The three cycles are ticked although the instruction is refused, unlike an opcode that has
    // no instruction.
    EXPECT_EQ(cycles, 3u);
  }
}

// ------------------------------------------------ flag-setting operations

// Records what passes a cell's operator.
struct spy_operator : cl_memory_operator
{
  // Takes over the callback, which is then called with each value on its way into the cell.
  spy_operator(cl_memory_cell *cell, std::function<void(t_mem)> on_write)
    : cl_memory_operator(cell), seen(std::move(on_write))
  {
  }
  t_mem write(t_mem v) override
  {
    seen(v);
    // Hands the value back as it came, so watching a cell does not change what it stores.
    return v;
  }
  std::function<void(t_mem)> seen;
};

TEST_F(Hc12CoreTest, AddWithCarryTakesTheCarryInIntoH)
{
  uc.acc.A = 0x0F;
  uc.CC = CC_C;
  // 0x0F + 0 + carry = 0x10: the carry from bit 3 arises from the incoming C alone and must set H.
  // No carry leaves bit 7, so C ends clear.
  uc.adc8(&uc.cell_A, 0x00);
  EXPECT_EQ(uc.acc.A, 0x10);
  EXPECT_EQ(uc.CC, CC_H);
  uc.acc.A = 0x0F;
  uc.CC = CC_C;
  uc.add8(&uc.cell_A, 0x00);   // no carry in: no half carry
  EXPECT_EQ(uc.acc.A, 0x0F);
  EXPECT_EQ(uc.CC, 0x00);
}

TEST_F(Hc12CoreTest, FlagOperationsOnCells)
{
  // Each row runs one operation on A and compares the whole CC. sbc gives 0x10 - 1 - 1 = 0x0E and
  // clears the borrow it took; neg of 0x80 gives 0x80 again, with V and C; lsr of 1 sets V because
  // N and C differ; load8 stores the low byte of 0x180, so N is set by 0x80.
  struct
  {
    const char *what;
    uint8_t a, cc;
    // The operation is kept as a function so that forms with an operand, without one and without a
    // cell fit into one table.
    std::function<void(cl_m68hc12 &)> op;
    uint8_t a_after, cc_after;
  } cases[] = {
    { "add 0x7F + 1", 0x7F, 0x00, [](cl_m68hc12 &u) { u.add8(&u.cell_A, 1); }, 0x80, CC_H | CC_N | CC_V },
    { "sub 0 - 1 keeps H, I, S, X", 0x00, CC_S | CC_X | CC_H | CC_I,
      [](cl_m68hc12 &u) { u.sub8(&u.cell_A, 1); }, 0xFF, CC_S | CC_X | CC_H | CC_I | CC_N | CC_C },
    { "sbc takes the borrow", 0x10, CC_C, [](cl_m68hc12 &u) { u.sbc8(&u.cell_A, 1); }, 0x0E, 0x00 },
    { "cmp stores nothing", 0x10, 0x00, [](cl_m68hc12 &u) { u.cmp8(u.acc.A, 0x20); }, 0x10, CC_N | CC_C },
    { "neg 0x80", 0x80, 0x00, [](cl_m68hc12 &u) { u.neg8(&u.cell_A); }, 0x80, CC_N | CC_V | CC_C },
    { "lsr 1", 0x01, 0x00, [](cl_m68hc12 &u) { u.lsr8(&u.cell_A); }, 0x00, CC_Z | CC_V | CC_C },
    { "dec 0x80 keeps C", 0x80, CC_C, [](cl_m68hc12 &u) { u.dec8(&u.cell_A); }, 0x7F, CC_V | CC_C },
    { "inc 0x7F", 0x7F, 0x00, [](cl_m68hc12 &u) { u.inc8(&u.cell_A); }, 0x80, CC_N | CC_V },
    { "clr", 0x55, CC_N | CC_V | CC_C, [](cl_m68hc12 &u) { u.clr8(&u.cell_A); }, 0x00, CC_Z },
    { "and keeps C", 0xF0, CC_C | CC_V, [](cl_m68hc12 &u) { u.and8(&u.cell_A, 0x0F); }, 0x00, CC_Z | CC_C },
    { "load8 flags of the value", 0x00, CC_V, [](cl_m68hc12 &u) { u.load8(&u.cell_A, 0x180); }, 0x80, CC_N },
    { "tst clears C", 0x00, CC_C, [](cl_m68hc12 &u) { u.tst8(0); }, 0x00, CC_Z },
  };
  for (const auto &c : cases) {
    uc.acc.A = c.a;
    uc.CC = c.cc;
    c.op(uc);
    EXPECT_EQ(uc.acc.A, c.a_after) << c.what;
    EXPECT_EQ(uc.CC, c.cc_after) << c.what;
  }
}

TEST_F(Hc12CoreTest, OperandIsWrittenBeforeTheFlags)
{
  // -1 would remain if the CC write did not pass the operator at all.
  int a_when_cc_written = -1;
  uc.cell_CC.append_operator(new spy_operator(&uc.cell_CC, [&](t_mem) { a_when_cc_written = uc.acc.A; }));
  uc.acc.A = 1;
  uc.add8(&uc.cell_A, 1);
  // A was 1 and gains 1. Reading 2 inside the CC write means the sum was stored first; 1 would
  // mean that the flags went ahead.
  EXPECT_EQ(a_when_cc_written, 2);
}

TEST_F(Hc12CoreTest, ReadOnlyCellsKeepTheirValueButFlagsFollowTheOperation)
{
  uc.cell_CC.set_flag(RO, true);
  uc.CC = 0x00;
  uc.acc.A = 0x7F;
  uc.add8(&uc.cell_A, 1);
  // The read-only CC keeps its zero, but the addition itself is still carried out.
  EXPECT_EQ(uc.acc.A, 0x80);
  EXPECT_EQ(uc.CC, 0x00);
  uc.cell_CC.set_flag(RO, false);

  uc.cell_A.set_flag(RO, true);
  uc.acc.A = 0x00;
  uc.load8(&uc.cell_A, 0x80);
  EXPECT_EQ(uc.acc.A, 0x00);
  // A refuses the value and stays 0, yet N is set: the flags come from the loaded value and not
  // from what the cell holds afterwards.
  EXPECT_EQ(uc.CC, CC_N);
  uc.cell_A.set_flag(RO, false);
}

// The CC write's inline form holds only while the cell has no operator and
// is writable: read-only by its flag byte, an operator appended and removed
// again, each seen at the next flag-setting write.
TEST_F(Hc12CoreTest, TheInlineCcWriteFollowsEachChangeOfOperatorsAndReadOnly)
{
  uc.CC = 0x00;
  // Sets the bit in the whole flag byte and not through set_flag, so the write has to notice a
  // change made this way as well.
  uc.cell_CC.set_flag_byte(uint8_t(uc.cell_CC.get_flag_byte() | RO));
  uc.write_cc(CC_N);
  EXPECT_EQ(uc.CC, 0x00);
  uc.cell_CC.set_flag_byte(uint8_t(uc.cell_CC.get_flag_byte() & ~RO));
  uc.write_cc(CC_N);
  EXPECT_EQ(uc.CC, CC_N);

  std::vector<t_mem> seen;
  auto *spy = new spy_operator(&uc.cell_CC, [&](t_mem v) { seen.push_back(v); });
  uc.cell_CC.append_operator(spy);
  uc.write_cc(CC_X | 0x01);   // X cleared before the operator sees the value
  uc.cell_CC.remove_operator(spy);
  // Once removed, the operator belongs to the test again and is deleted here; the cell must not
  // have it in its list at that point.
  delete spy;
  uc.write_cc(0x02);
  // X was clear, so 0x41 reached the operator as 0x01. The later 0x02 is not in the list because
  // the operator was gone by then.
  EXPECT_EQ(seen, (std::vector<t_mem>{ 0x01 }));
  EXPECT_EQ(uc.CC, 0x02);
}

TEST_F(Hc12CoreTest, NegAsrAslHandTheCellTheSignExtendedByte)
{
  t_mem written = 0;
  uc.cell_A.append_operator(new spy_operator(&uc.cell_A, [&](t_mem v) { written = v; }));
  // neg, asl and asr pass the result extended to the width of t_mem: 0x40 shifted left is 0x80 and
  // arrives as 0xFFFFFF80. com and rol pass the plain byte, so the complement of 0x7F arrives as
  // 0x80.
  struct
  {
    uint8_t a;
    std::function<void(cl_m68hc12 &)> op;
    t_mem written;
  } cases[] = {
    { 0x01, [](cl_m68hc12 &u) { u.neg8(&u.cell_A); }, 0xFFFFFFFF },
    { 0x40, [](cl_m68hc12 &u) { u.asl8(&u.cell_A); }, 0xFFFFFF80 },
    { 0x80, [](cl_m68hc12 &u) { u.asr8(&u.cell_A); }, 0xFFFFFFC0 },
    { 0x7F, [](cl_m68hc12 &u) { u.com8(&u.cell_A); }, 0x80 },
    { 0x80, [](cl_m68hc12 &u) { u.rol8(&u.cell_A); }, 0x00 },
  };
  for (const auto &c : cases) {
    uc.acc.A = c.a;
    // A clear C makes ROL shift in a zero, which gives 0x00 for 0x80.
    uc.CC = 0;
    c.op(uc);
    EXPECT_EQ(written, c.written) << int(c.a);
    // The register keeps the low byte, so the extension is visible to operators but not in A.
    EXPECT_EQ(uc.acc.A, uint8_t(c.written)) << int(c.a);
  }
}

// A core whose general carry forms count their calls.
class counting_hc12 : public bare_hc12
{
public:
  int sub8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry) override
  {
    calls++;
    // The qualified call runs the base form and not this override again, so the results stay those
    // of the plain core.
    return bare_hc12::sub8_with_carry(cell, m, use_carry);
  }
  int add8_with_carry(cl_memory_cell *cell, t_mem m, int use_carry) override
  {
    calls++;
    return bare_hc12::add8_with_carry(cell, m, use_carry);
  }
  int calls = 0;
};

TEST(Hc12FlagOperations, ShortFormsGoThroughTheGeneralCarryForms)
{
  counting_hc12 u;
  u.init();
  u.sub8(&u.cell_A, 1);
  u.sbc8(&u.cell_A, 1);
  u.add8(&u.cell_A, 1);
  u.adc8(&u.cell_A, 1);
  // One call for each short form. A CPU that overrides the general forms therefore changes the
  // short ones too, with and without carry.
  EXPECT_EQ(u.calls, 4);
}

TEST_F(Hc12CoreTest, WordStoresAndCallsWrapAndCount)
{
  uc.CC = CC_C | CC_V;
  // The high byte goes to 0xFFFF and the low byte wraps to 0x0000. The store sets N from the word,
  // clears V and keeps C.
  uc.store16(0xFFFF, 0x8012);
  EXPECT_EQ(byte_at(0xFFFF), 0x80);
  EXPECT_EQ(byte_at(0x0000), 0x12);
  EXPECT_EQ(uc.writes, 2u);
  EXPECT_EQ(uc.CC, CC_N | CC_C);

  uc.SP = 0x1000;
  uc.PC = 0x1234;
  // Stacks in the M6800 way: the low byte goes to SP itself, the high byte below it, and SP ends
  // on the next free byte, 0x0FFE. The HC12's own bsr() and jsr() leave SP on the last byte they
  // wrote.
  uc.call_subroutine(0x5678);
  EXPECT_EQ(byte_at(0x1000), 0x34);
  EXPECT_EQ(byte_at(0x0FFF), 0x12);
  EXPECT_EQ(uc.SP, 0x0FFE);
  EXPECT_EQ(uc.PC, 0x5678u);
  EXPECT_EQ(uc.writes, 4u);

  uc.IX = 0x8000;
  uc.CC = 0;
  uc.cpx16(0x8000);
  EXPECT_EQ(uc.CC, CC_Z | CC_V);
}

TEST_F(Hc12CoreTest, M6800OperandCellsWrapAndCount)
{
  uc.IX = 0xFFFF;
  // One operand after the other: offset 0x02 for indexed, 0x1234 for extended and 0x56 for direct.
  // PC is not set again, so each call must consume exactly its own bytes.
  put(0x2000, { 0x02, 0x12, 0x34, 0x56 });
  uc.PC = 0x2000;
  // 0xFFFF + 2 = 0x10001 is cut to 0x0001.
  EXPECT_EQ(uc.indexed_cell(), uc.rom()->get_cell(0x0001));
  EXPECT_EQ(uc.extended_cell_rmw(), uc.rom()->get_cell(0x1234));
  EXPECT_EQ(uc.direct_cell(), uc.rom()->get_cell(0x0056));
  // Over the three calls together the counts are one read, one write and four fetched operand
  // bytes.
  EXPECT_EQ(uc.reads, 1u);
  EXPECT_EQ(uc.writes, 1u);
  EXPECT_EQ(uc.fetches, 4u);
}

// ----------------------------------------------- disassembly, registers

TEST_F(Hc12CoreTest, DisassemblyOperationsReadTheCodeSpace)
{
  put(0x2000, { 0x86, 0x12 });
  const char *comment = nullptr;
  char *text = uc.disassemble(0x2000, &comment);
  EXPECT_STREQ(text, "LDAA   #$12");
  // The text is allocated by disassemble() and has to be released by the caller.
  free(text);
  EXPECT_EQ(uc.instruction_length(0x2000), 2);
  put(0x2100, { 0x18, 0x20, 0xFF, 0xFC });
  EXPECT_EQ(uc.instruction_length(0x2100), 4);
  put(0x2200, { 0x18, 0x3E });
  // A page 0x18 opcode without an instruction still has a row of its own, with the second byte in
  // its text.
  EXPECT_STREQ(uc.dis_row_at(0x2200)->mnemonic, "TRAP $3e");
  EXPECT_EQ(uc.dis_table(), hc12_dis_rows);
  EXPECT_EQ(uc.longest_instruction(), 6);
}

// An operator that answers another value than the cell holds.
struct answering_operator : cl_memory_operator
{
  answering_operator(cl_memory_cell *cell, t_mem answer) : cl_memory_operator(cell), answer(answer) {}
  // Answers the fixed value without asking the cell, so a reader that goes through the operators
  // can be told from one that takes the stored byte.
  t_mem read() override { return answer; }
  t_mem answer;
};

// The values in comments come through the cells' operators, as the dump's
// do; only the row lookup takes the raw bytes.
TEST_F(Hc12CoreTest, DisassemblyCommentsShowWhatTheOperatorsAnswerAsTheDumpDoes)
{
  test_app app;
  put(0x2000, { 0x96, 0x40 });   // LDAA $0040
  put(0x0040, { 0x11 });
  cl_memory_cell *cell = uc.rom()->get_cell(0x0040);
  // The cell holds 0x11 and answers 0x99. The comment and the dump must both show 0x99.
  cell->append_operator(new answering_operator(cell, 0x99));
  const char *comment = nullptr;
  char *text = uc.disassemble(0x2000, &comment);
  EXPECT_STREQ(text, "LDAA   $0040");
  EXPECT_STREQ(comment, "; [$0040]=$99");
  free(text);
  cl_dump_ads range;
  range.set_range(0x0040, 0x0040);
  uc.rom()->dump(df_hex, &range, -1, -1, 8, &app.out.console);
  // Just the address and the first value are compared, so the rest of the dump line may change its
  // layout.
  EXPECT_EQ(app.text().substr(0, 9), "0x0040 99");
  // get() goes past the operator and still finds the stored byte, so the 0x99 was not written by
  // the display.
  EXPECT_EQ(uc.rom()->get(0x0040), 0x11u);
}

// An instruction across the top of memory shows its bytes from 0x0000 on,
// as its text takes them, and queues no error.
TEST_F(Hc12CoreTest, DisassemblyLineBytesWrapAtTheTopOfMemory)
{
  test_app app;
  // LDX immediate with its opcode at 0xFFFE, the high byte at 0xFFFF and the low byte at 0x0000.
  put(0xFFFE, { 0xCE, 0x12 });
  put(0x0000, { 0x34 });
  uc.print_disassembly_line(0xFFFE, &app.out.console);
  const std::string line = app.text();
  EXPECT_NE(line.find(" ce 12 34 "), std::string::npos) << line;
  EXPECT_NE(line.find("LDX    #$1234"), std::string::npos) << line;
  // Reading beyond 0xFFFF instead of wrapping would have been reported as an error.
  EXPECT_EQ(uc.errors->count, 0);
}

TEST_F(Hc12CoreTest, RegisterDisplay)
{
  test_app app;
  // One printable and one unprintable value show both forms of the character column, the letter
  // and the dot. Together they make D = 0x0741, which is 1857.
  uc.acc = { 0x41, 0x07 };   // A = 0x07 (not printable), B = 'A'
  uc.CC = 0xD5;
  // All bits set, so the unsigned and the signed column differ: 65535 and -1.
  uc.TMP2 = 0xFFFF;
  uc.IX = 0x0100;
  // The line for IX shows the eight bytes it points to, followed by their characters, with a dot
  // for the six that cannot be printed.
  put(0x0100, { 'H', 'i', 0x00, 0x01, 0x02, 0x03, 0x04, 0x05 });
  uc.print_registers(&app.out.console);
  const std::string text = app.text();
  EXPECT_NE(text.find("A= $07   7   +7 .  B= $41  65  +65 A     D= $0741  1857 +1857 \n"), std::string::npos)
    << text;
  EXPECT_NE(text.find("CC= 11010101                          TMP2= $ffff 65535    -1\n"), std::string::npos)
    << text;
  EXPECT_NE(text.find("    SXHINZVC                          TMP3= $0000     0    +0\n"), std::string::npos)
    << text;
  EXPECT_NE(text.find("IX= 0x0100 48 69 00 01 02 03 04 05 Hi......"), std::string::npos) << text;
}

}  // namespace

// Records the order in which cells are read through their operators.
class read_order_operator : public cl_memory_operator
{
public:
  // Keeps a reference to the caller's list, so several operators can write into one log and their
  // order can be compared.
  read_order_operator(cl_memory_cell *c, std::vector<t_addr> &log, t_addr a)
    : cl_memory_operator(c), log(log), addr(a) {}
  t_mem read() override
  {
    log.push_back(addr);
    // Goes on to the base read, so the cell's value is still the one returned and the word comes
    // out right.
    return cl_memory_operator::read();
  }
  std::vector<t_addr> &log;
  t_addr addr;
};

TEST_F(Hc12CoreTest, WordReadsTakeTheHighByteFirst)
{
  std::vector<t_addr> log;
  put_word(0x2000, 0x1234);
  for (t_addr a : { 0x2000u, 0x2001u })
    uc.rom()->get_cell(a)->append_operator(new read_order_operator(uc.rom()->get_cell(a), log, a));
  EXPECT_EQ(uc.read_word(uc.rom(), 0x2000), 0x1234u);
  // The order matters once a cell's operator does something when it is read; the value alone would
  // not show which byte came first.
  EXPECT_EQ(log, (std::vector<t_addr>{ 0x2000, 0x2001 }));
}
