// Control flow of the HC12 core: software interrupt and trap frames, return
// from interrupt, subroutine calls and returns, CALL and RTC with the page
// registers, long branches, ANDCC/ORCC and the interrupt hold-off, LEA, the
// page-register element, and the opcodes that stop or trap.
//
// The operations are run the way their handlers run them, right after the
// opcode bytes; the assembled programs run the same instructions from their
// handlers through hc12run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/hc12_page_register.h"
#include "cpu/tests/asm_run.h"
#include "cpu/tests/core_fixture.h"
#include "framework/tests/test_support.h"
#include "framework/vars.h"

namespace {

using hc12_test::run_program;

// Condition code bits as the cases combine them. H, bit 5, gets no name here, but whole-byte
// values such as 0xFF and 0xBF still carry it.
constexpr uint8_t CC_S = 0x80, CC_X = 0x40, CC_I = 0x10, CC_N = 0x08, CC_Z = 0x04, CC_V = 0x02, CC_C = 0x01;

// Calls one operation of the core directly instead of running a step. place() builds the state a
// handler finds after its opcode was fetched; the test then looks at PC, SP, memory and the access
// counters, from which it takes differences.
class Hc12ControlTest : public Hc12CoreTest
{
protected:
  // Puts the instruction at `at` and leaves PC after its opcode bytes, where
  // its handler starts.
  void place(t_addr at, const std::vector<uint8_t> &bytes, int opcode_bytes)
  {
    // The mask lets an instruction run across 0xFFFF and go on at 0x0000.
    for (size_t i = 0; i < bytes.size(); i++)
      uc.rom()->set((at + t_addr(i)) & 0xFFFF, bytes[i]);
    // Follows the order of a step: begin, note the start, move past the opcode. The start has to
    // be set by hand, since neither the framework's step nor run_instruction, which would note it,
    // is called here.
    uc.begin_instruction();
    uc.instPC = at;
    // This sum is not masked, so a caller must keep the end of the opcode bytes within 0xFFFF. The
    // highest start in use is 0xFFF0 with two opcode bytes, which gives 0xFFF2.
    uc.PC = at + t_addr(opcode_bytes);
  }

  // Takes PPAGE from its memory address and not through the page-register element, so a page
  // switch shows up here only if it reached memory.
  uint8_t ppage() { return byte_at(0x35); }
};

// ------------------------------------------------------- SWI and RTI

TEST_F(Hc12ControlTest, SwiStacksTheNineByteFrameAndRtiRestoresIt)
{
  // The vector can be set once for both passes: the frames lie at 0x0FF7-0x0FFF and at
  // 0xFFFB-0x0003, so neither one overwrites 0xFFF6.
  put_word(0xFFF6, 0x3000);
  for (uint16_t sp : { 0x1000, 0x0004 }) {   // the second frame wraps below 0x0000
    uc.SP = sp;
    uc.acc = { 0x34, 0x12 };   // B, A
    uc.IX = 0x5678;
    uc.IY = 0x9ABC;
    uc.CC = CC_S | CC_X | CC_N | CC_C;
    place(0x2000, { 0x3F }, 1);
    // Both snapshots stay in use until after RTI. SWI must add nine writes and no read, so the
    // taking of the vector is not counted; RTI must then add nine reads and no write.
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(uc.swi(), resGO);
    // The cast wraps as the stack pointer does: 0x0004 - 9 is -5, which becomes 0xFFFB.
    const uint16_t frame_at = uint16_t(sp - 9);
    EXPECT_EQ(uc.SP, frame_at);
    EXPECT_EQ(uc.CC, CC_S | CC_X | CC_I | CC_N | CC_C);
    EXPECT_EQ(uc.PC, 0x3000u);
    EXPECT_EQ(uc.writes - writes, 9u);
    EXPECT_EQ(uc.reads, reads);
    const uint8_t frame[9] = { CC_S | CC_X | CC_N | CC_C, 0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC, 0x20, 0x01 };
    // In the second pass the sum leaves 16 bits from i = 5 on: 0xFFFB + 5 is 0x10000, and the byte
    // expected there is the one stored at 0x0000.
    for (int i = 0; i < 9; i++)
      EXPECT_EQ(byte_at(frame_at + t_addr(i)), frame[i]) << "SP " << sp << ", frame byte " << i;

    // Clears the registers so that the values checked after RTI can have come from the frame
    // alone.
    uc.acc = { 0, 0 };
    uc.IX = uc.IY = 0;
    place(0x3000, { 0x0B }, 1);
    EXPECT_EQ(uc.return_from_interrupt(), resGO);
    EXPECT_EQ(uc.SP, sp);
    EXPECT_EQ(uc.D(), 0x1234);
    EXPECT_EQ(uc.IX, 0x5678);
    EXPECT_EQ(uc.IY, 0x9ABC);
    EXPECT_EQ(uc.CC, CC_S | CC_X | CC_N | CC_C);
    EXPECT_EQ(uc.PC, 0x2001u);
    EXPECT_EQ(uc.reads - reads, 9u);
    EXPECT_EQ(uc.writes - writes, 9u);
  }
}

TEST_F(Hc12ControlTest, RtiCanClearXButNeverSetIt)
{
  // The expected value is the stacked byte, with bit 6 taken out when X was clear before. With CC
  // 0x00, a stacked 0xFF gives 0xFF & 0xBF = 0xBF; with CC 0xC0, a stacked 0xD0 comes back whole.
  struct
  {
    uint8_t cc, stacked, after;
  } cases[] = {
    { 0x00, 0xFF, 0xBF },   // X clear stays clear
    { 0xC0, 0x80, 0x80 },   // X set is cleared
    { 0xC0, 0xD0, 0xD0 },
  };
  for (const auto &c : cases) {
    uc.SP = 0x1000;
    // A frame written by hand: CC at the lowest address, six zero bytes for B, A, IX and IY, and
    // 0x2000 as the return address.
    put(0x1000, { c.stacked, 0, 0, 0, 0, 0, 0, 0x20, 0x00 });
    uc.CC = c.cc;
    place(0x3000, { 0x0B }, 1);
    uc.return_from_interrupt();
    EXPECT_EQ(uc.CC, c.after) << int(c.cc) << " " << int(c.stacked);
  }
}

// ----------------------------------------------- subroutines, returns

TEST_F(Hc12ControlTest, BsrStacksTheAddressAfterItAndBranches)
{
  // The target is the address after the two-byte instruction plus the signed offset: 0x2002 - 2 =
  // 0x2000 for 0xFE, and 0xFFF2 + 0x20 = 0x10012, cut to 0x0012, in the last row.
  struct
  {
    t_addr at;
    uint8_t offset;
    uint16_t sp;
    t_addr target;
  } cases[] = {
    { 0x2000, 0xFE, 0x1000, 0x2000 },   // to itself
    { 0x2000, 0x10, 0x1000, 0x2012 },
    { 0xFFF0, 0x20, 0x0001, 0x0012 },   // target and stack wrap
  };
  for (const auto &c : cases) {
    uc.SP = c.sp;
    // One opcode byte is skipped, so bsr() still has to fetch its offset. That fetch must not
    // appear among the reads, which are expected not to move.
    place(c.at, { 0x07, c.offset }, 1);
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(uc.bsr(), resGO);
    EXPECT_EQ(uc.PC, c.target);
    EXPECT_EQ(uc.SP, uint16_t(c.sp - 2));
    // In the last row this is 0xFFF2. With SP at 0x0001 its high byte goes to 0xFFFF and its low
    // byte to 0x0000, and SP ends at 0xFFFF.
    const t_addr ret = c.at + 2;
    EXPECT_EQ(byte_at(c.sp - 2), ret >> 8);
    EXPECT_EQ(byte_at(c.sp - 1), ret & 0xFF);
    EXPECT_EQ(uc.writes - writes, 2u);
    EXPECT_EQ(uc.reads, reads);
  }
}

TEST_F(Hc12ControlTest, JsrAndRtsPairUpOnTheStack)
{
  for (uint16_t sp : { 0x1000, 0x0001 }) {   // 0x0001: the return address straddles 0xFFFF
    uc.SP = sp;
    // jsr() gets its target as an argument, so PC must already be past all three bytes; the
    // address it stacks is then 0x2003.
    place(0x2000, { 0x16, 0x41, 0x23 }, 3);   // JSR 0x4123, fetched by its handler
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(uc.jsr(0x14123), resGO);   // the target wraps to 16 bits
    EXPECT_EQ(uc.PC, 0x4123u);
    EXPECT_EQ(uc.SP, uint16_t(sp - 2));
    EXPECT_EQ(byte_at(sp - 2), 0x20);
    EXPECT_EQ(byte_at(sp - 1), 0x03);
    EXPECT_EQ(uc.writes - writes, 2u);

    // Only code is placed here. The stack still holds what jsr() wrote, so RTS is checked against
    // a real return address, and SP must come back to its starting value.
    place(0x4123, { 0x3D }, 1);
    EXPECT_EQ(uc.rts(), resGO);
    EXPECT_EQ(uc.PC, 0x2003u);
    EXPECT_EQ(uc.SP, sp);
    EXPECT_EQ(uc.reads - reads, 2u);
    EXPECT_EQ(uc.writes - writes, 2u);
  }
}

// ------------------------------------------------------ long branches

TEST_F(Hc12ControlTest, LongBranchesFetchTheirOffsetAndSetTwoExtraCycles)
{
  // Each row fixes the flags that decide its condition. LBRN gets N, Z, V and C all set and still
  // must not branch; LBGE gets N and V both set, which counts as equal; LBHI is stopped by C
  // alone.
  struct
  {
    uint8_t second, cc;
    bool taken;
    const char *what;
  } cases[] = {
    { 0x20, 0x00, true, "LBRA" },
    { 0x21, 0x0F, false, "LBRN" },
    { 0x26, 0x00, true, "LBNE, Z clear" },
    { 0x26, CC_Z, false, "LBNE, Z set" },
    { 0x22, CC_C, false, "LBHI, C set" },
    { 0x2C, CC_N | CC_V, true, "LBGE, N = V" },
    { 0x2E, CC_N, false, "LBGT, N differs from V" },
    { 0x2F, CC_Z, true, "LBLE, Z set" },
  };
  for (const auto &c : cases) {
    uc.CC = c.cc;
    place(0x2000, { 0x18, c.second, 0xFF, 0xFC }, 2);   // 4 back from 0x2004: to itself
    // The 5 tells three outcomes apart: a taken branch leaves 2, adding would leave 7, and a
    // branch not taken must leave the 5 as it is.
    uc.extra_cycles = 5;   // set, not added
    EXPECT_EQ(uc.long_branch(c.second), resGO) << c.what;
    EXPECT_EQ(uc.PC, c.taken ? 0x2000u : 0x2004u) << c.what;
    EXPECT_EQ(uc.extra_cycles, c.taken ? 2 : 5) << c.what;
    EXPECT_EQ(uc.CC, c.cc) << c.what;
  }
  uc.CC = 0;
  // The branch ends at 0xFFF4, and 0xFFF4 + 0x20 = 0x10014 wraps to 0x0014.
  place(0xFFF0, { 0x18, 0x20, 0x00, 0x20 }, 2);   // forward across the top of memory
  uc.long_branch(0x20);
  EXPECT_EQ(uc.PC, 0x0014u);
}

// ------------------------------------------------ ANDCC, ORCC, hold-off

TEST_F(Hc12ControlTest, AndccThatClearsIHoldsInterruptsOffForOneInstruction)
{
  struct
  {
    uint8_t cc, mask, after;
    bool hold_off;
  } cases[] = {
    { 0xD0, 0xEF, 0xC0, true },    // CLI
    { 0xD0, 0xFF, 0xD0, false },   // I stays set
    { 0xC0, 0xEF, 0xC0, false },   // I was clear already
    { 0xFF, 0x00, 0x00, true },    // ANDCC may clear X
  };
  for (const auto &c : cases) {
    uc.CC = c.cc;
    // Both bytes are skipped because the mask is handed to andcc() as an argument.
    place(0x2000, { 0x10, c.mask }, 2);
    EXPECT_EQ(uc.andcc(c.mask), resGO);
    EXPECT_EQ(uc.CC, c.after) << int(c.cc) << " & " << int(c.mask);
    EXPECT_EQ(uc.interrupt_hold_off, c.hold_off ? 1 : 0) << int(c.cc) << " & " << int(c.mask);
  }
  // The next instruction starts without it.
  step_at(0x2000, { 0xA7 });
  // The last row left the hold-off at 1, so the zero here must come from the step of the NOP.
  EXPECT_EQ(uc.interrupt_hold_off, 0);
}

TEST_F(Hc12ControlTest, OrccNeverSetsX)
{
  // The result is cc | mask, except that X stays clear if it was clear: 0x00 | 0xFF would be 0xFF
  // and becomes 0xBF. The last row sets I, and it asks for no hold-off either.
  struct
  {
    uint8_t cc, mask, after;
  } cases[] = {
    { 0x80, 0x40, 0x80 },
    { 0xC0, 0x40, 0xC0 },
    { 0x00, 0xFF, 0xBF },
    { 0xC0, 0x10, 0xD0 },   // SEI
  };
  for (const auto &c : cases) {
    uc.CC = c.cc;
    place(0x2000, { 0x14, c.mask }, 2);
    EXPECT_EQ(uc.orcc(c.mask), resGO);
    EXPECT_EQ(uc.CC, c.after) << int(c.cc) << " | " << int(c.mask);
    EXPECT_EQ(uc.interrupt_hold_off, 0);
  }
}

// ---------------------------------------------------------------- LEA

TEST_F(Hc12ControlTest, LeaLoadsTheEffectiveAddressOfEveryForm)
{
  // 0x5555 is no expected result in the table, so a form that loaded its pointer would show at
  // once. The pointers lie where the two indirect rows lead: 0x1000 + 16 and 0x1000 + 0x8000.
  put_word(0x1010, 0x5555);   // pointers of the indirect forms
  put_word(0x9000, 0x5555);
  // An auto form writes its index register before the destination is loaded. For leay 3,x- Y gets
  // the old X, 0x1000, and X drops to 0x0FFD; for leax 2,x+ both writes hit X and the old value
  // wins. The two indirect rows expect X to keep its 0x1000. For b,sp the offset 0xFF counts as
  // 255, not as -1.
  struct
  {
    const char *source;
    uint16_t x, y, sp, d;          // before
    uint16_t x_after, y_after, sp_after;
  } cases[] = {
    { "leax 5,x", 0x1000, 0, 0, 0, 0x1005, 0, 0 },
    { "leay -16,x", 0x1000, 7, 0, 0, 0x1000, 0x0FF0, 0 },
    { "leas 255,y", 0, 0x1000, 0, 0, 0, 0x1000, 0x10FF },
    { "leas -256,y", 0, 0x1000, 0, 0, 0, 0x1000, 0x0F00 },
    { "leax 0x8000,x", 0x9000, 0, 0, 0, 0x1000, 0, 0 },   // wraps at 16 bits
    { "leay d,x", 0x1000, 0, 0, 0x8001, 0x1000, 0x9001, 0 },
    { "leax b,sp", 0, 0, 0x2000, 0x00FF, 0x20FF, 0, 0x2000 },
    { "leax 2,+x", 0x1000, 0, 0, 0, 0x1002, 0, 0 },
    { "leax 2,x+", 0x1000, 0, 0, 0, 0x1000, 0, 0 },   // the increment is overwritten by the old X
    { "leay 3,x-", 0x1000, 0, 0, 0, 0x0FFD, 0x1000, 0 },
    { ".byte 0x1a, 0xe7", 0x1000, 0, 0, 0x8000, 0x1000, 0, 0 },    // LEAX [D,X]: nothing loaded
    { ".byte 0x1a, 0xe3, 0x00, 0x10", 0x1000, 0, 0, 0, 0x1000, 0, 0 },   // LEAX [16,X]
    { ".byte 0x19, 0xc2", 0, 0, 0, 0, 0, 0x2004, 0 },   // LEAY 2,PC: from after the postbyte
  };
  for (const auto &c : cases) {
    const std::vector<uint8_t> bytes = hc12_test::assemble(c.source, 0x2000);
    // The first byte picks the destination below, so an empty result has to end the test here.
    ASSERT_FALSE(bytes.empty()) << c.source;
    uc.IX = c.x;
    uc.IY = c.y;
    uc.SP = c.sp;
    // The pair is listed with B first, so the low byte of D comes first.
    uc.acc = { uint8_t(c.d), uint8_t(c.d >> 8) };
    uc.CC = 0xC0;
    place(0x2000, bytes, 1);
    // Indexed by opcode - 0x19: 0x19 loads IY, 0x1A loads IX and 0x1B loads SP. The order of this
    // array must follow the opcodes.
    cl_memory_cell *const destination[3] = { &uc.cell_IY, &uc.cell_IX, &uc.cell_SP };   // 0x19-0x1B
    EXPECT_EQ(uc.lea(destination[bytes[0] - 0x19]), resGO) << c.source;
    EXPECT_EQ(uc.IX, c.x_after) << c.source;
    EXPECT_EQ(uc.IY, c.y_after) << c.source;
    EXPECT_EQ(uc.SP, c.sp_after) << c.source;
    EXPECT_EQ(uc.PC, 0x2000 + bytes.size()) << c.source << ": the whole operand is consumed";
    EXPECT_EQ(uc.CC, 0xC0) << c.source;
  }
}

// ------------------------------------------------------- CALL and RTC

TEST_F(Hc12ControlTest, CallExtendedStacksThePageAndTheReturnAddress)
{
  // The frame is three bytes, so SP goes from 0x2000 to 0x1FFD. From there up it holds the old
  // page 0x30 and the return address 0x4004, which lies after the page byte at the end of the
  // instruction.
  uc.SP = 0x2000;
  put(0x35, { 0x30 });
  place(0x4000, { 0x4A, 0x80, 0x00, 0x31 }, 1);
  const uint32_t reads = uc.reads, writes = uc.writes;
  EXPECT_EQ(uc.call_extended(), resGO);
  EXPECT_EQ(byte_at(0x1FFD), 0x30);
  EXPECT_EQ(byte_at(0x1FFE), 0x40);
  EXPECT_EQ(byte_at(0x1FFF), 0x04);
  EXPECT_EQ(uc.SP, 0x1FFD);
  EXPECT_EQ(ppage(), 0x31);
  EXPECT_EQ(uc.PC, 0x8000u);
  // Unlike the frames of SWI, BSR and JSR, the one of CALL is not counted as writes. RTC below
  // does count its three reads.
  EXPECT_EQ(uc.reads, reads);
  EXPECT_EQ(uc.writes, writes);

  // RTC takes the frame back.
  place(0x8000, { 0x0A }, 1);
  EXPECT_EQ(uc.rtc(), resGO);
  EXPECT_EQ(ppage(), 0x30);
  EXPECT_EQ(uc.PC, 0x4004u);
  EXPECT_EQ(uc.SP, 0x2000);
  EXPECT_EQ(uc.reads - reads, 3u);
  EXPECT_EQ(uc.writes, writes);
}

TEST_F(Hc12ControlTest, CallIndexedTakesThePageAfterThePostbyteOrFromThePointer)
{
  uc.IX = 0x7000;
  // An indirect CALL takes three bytes from its pointer: the target with the high byte first, then
  // the new page.
  put(0x7100, { 0x90, 0x00, 0x3A });   // [D,X] with D = 0x100: target 0x9000, page 0x3A
  put(0x7010, { 0xA0, 0x00, 0x3B });   // [16,X]
  struct
  {
    const char *source;
    uint16_t d;
    t_addr target;
    uint8_t page;
  } cases[] = {
    { "call 5,x, 0x22", 0, 0x7005, 0x22 },
    { "call 0x300,x, 0x07", 0, 0x7300, 0x07 },
    { "call [d,x]", 0x0100, 0x9000, 0x3A },
    { "call [0x10,x]", 0, 0xA000, 0x3B },
  };
  for (const auto &c : cases) {
    // The length gives the return address. call 5,x is opcode, postbyte and page byte and returns
    // to 0x4003; call [d,x] has no page byte in the code and returns to 0x4002.
    const std::vector<uint8_t> bytes = hc12_test::assemble(c.source, 0x4000);
    ASSERT_FALSE(bytes.empty()) << c.source;
    uc.SP = 0x2000;
    uc.acc = { uint8_t(c.d), uint8_t(c.d >> 8) };
    // Needed in each pass, because no RTC runs here and the call before has left its own page in
    // PPAGE.
    put(0x35, { 0x30 });
    place(0x4000, bytes, 1);
    const uint32_t reads = uc.reads, writes = uc.writes;
    EXPECT_EQ(uc.call_indexed(), resGO) << c.source;
    EXPECT_EQ(uc.PC, c.target) << c.source;
    EXPECT_EQ(ppage(), c.page) << c.source;
    const t_addr ret = 0x4000 + t_addr(bytes.size());
    EXPECT_EQ(uc.SP, 0x1FFD) << c.source;
    EXPECT_EQ(byte_at(0x1FFD), 0x30) << c.source;
    EXPECT_EQ(byte_at(0x1FFE), ret >> 8) << c.source;
    EXPECT_EQ(byte_at(0x1FFF), ret & 0xFF) << c.source;
    // Holds for the indirect rows too: the pointer and the page byte they load are not counted as
    // reads.
    EXPECT_EQ(uc.reads, reads) << c.source;
    EXPECT_EQ(uc.writes, writes) << c.source;
  }
}

// A controller without page registers, as the DA660 controller is.
class no_pages_hc12 : public bare_hc12
{
public:
  // With nothing created here the core ends up without a page-register element; the cores of the
  // tests above do have one.
  void make_cpu_hw() override {}
};

TEST(Hc12ControlWithoutPageRegisters, CallAndRtcAreRefusedBeforeTheyRun)
{
  no_pages_hc12 uc;
  uc.init();
  ASSERT_EQ(uc.page_registers, nullptr);
  ASSERT_EQ(uc.find_hw_by_name("cpu", nullptr), nullptr);
  uc.rom()->set(0x4000, 0x4A);
  uc.rom()->set(0x4001, 0x80);
  uc.SP = 0x2000;
  // The three operations share one signature, so a single loop can call them through a member
  // pointer.
  for (auto op : { &cl_m68hc12::call_extended, &cl_m68hc12::call_indexed, &cl_m68hc12::rtc }) {
    uc.PC = 0x4001;
    const uint32_t fetches = uc.fetches, reads = uc.reads, writes = uc.writes;
    EXPECT_EQ((uc.*op)(), resINV_INST);
    EXPECT_EQ(uc.PC, 0x4001u);
    EXPECT_EQ(uc.SP, 0x2000);
    // The sum covers the three kinds of access at once. Together with the unchanged PC and SP it
    // shows that the refusal comes before an operand is fetched or the stack is touched.
    EXPECT_EQ(uc.fetches + uc.reads + uc.writes, fetches + reads + writes);
  }
}

// ------------------------------------------------ page-register element

TEST_F(Hc12ControlTest, PageRegisterElementIsTheControllersCpuElement)
{
  cl_hc12_cpu *pages = uc.page_registers;
  ASSERT_NE(pages, nullptr);
  // The pointer the core keeps, the lookup by name and the walk through the hardware list must
  // lead to one and the same object.
  EXPECT_EQ(uc.find_hw_by_name("cpu", nullptr), pages);
  EXPECT_EQ(pages->id, 4096);
  EXPECT_EQ(pages->number, 0);
  EXPECT_STREQ(pages->get_hw_name(), "cpu");
  bool listed = false;
  for (int i = 0; i < uc.hw_count(); i++)
    listed = listed || uc.hw_at(i) == pages;
  EXPECT_TRUE(listed);

  struct
  {
    const char *name, *description;
    t_addr address;
  } registers[] = {
    { "PPAGE", "Program page register", 0x35 },
    { "DPAGE", "Data page register", 0x34 },
    { "EPAGE", "Extra page register", 0x36 },
    { "WINDEF", "Window definition register", 0x37 },
  };
  // The value moves on by 0x10 for each register, so a variable tied to a neighbour's address
  // would not match.
  uint8_t value = 0x51;
  for (const auto &r : registers) {
    cl_cvar *v = uc.vars->find(r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_STREQ(v->desc.c_str(), r.description);
    // Variable and memory share one cell. That is why a write through either side, tried in turn
    // below, is seen on the other.
    EXPECT_EQ(v->get_cell(), uc.rom()->get_cell(r.address)) << r.name;
    v->write(value);
    EXPECT_EQ(byte_at(r.address), value) << r.name;
    uc.rom()->write(r.address, value + 1);
    EXPECT_EQ(v->read(), value + 1u) << r.name;
    value += 0x10;
  }
  // Only the low byte is kept: 0x1A5 becomes 0xA5.
  pages->write_ppage(0x1A5);
  EXPECT_EQ(ppage(), 0xA5);
  EXPECT_EQ(pages->read_ppage(), 0xA5u);
}

TEST_F(Hc12ControlTest, PageRegistersResetToZeroAndPrintTheWindowBits)
{
  // Fills 0x34 to 0x37 with nonzero bytes, so that the zeros found afterwards are the work of
  // reset().
  put(0x34, { 0x11, 0x22, 0x33, 0xFF });
  uc.reset();
  for (t_addr a = 0x34; a <= 0x37; a++)
    EXPECT_EQ(byte_at(a), 0) << a;

  // WINDEF 0xC0 turns PWEN and DWEN on together and 0x20 turns on EWEN, while the page values are
  // printed whatever these bits say.
  struct
  {
    uint8_t ppage, windef;
    const char *text;
  } cases[] = {
    { 0x00, 0x00, "PPAGE= $00\nDPAGE= $00\nEPAGE= $00\nPWEN= 0\nDWEN= 0\nEWEN= 0\n" },
    { 0x3C, 0xC0, "PPAGE= $3c\nDPAGE= $00\nEPAGE= $00\nPWEN= 1\nDWEN= 1\nEWEN= 0\n" },
    { 0x00, 0x20, "PPAGE= $00\nDPAGE= $00\nEPAGE= $00\nPWEN= 0\nDWEN= 0\nEWEN= 1\n" },
  };
  for (const auto &c : cases) {
    uc.rom()->write(0x35, c.ppage);
    uc.rom()->write(0x37, c.windef);
    // A new console for each row, so the text compared holds one printout.
    test_app app;
    uc.page_registers->print_info(&app.out.console);
    EXPECT_EQ(app.text(), c.text);
  }
}

// ------------------------------------------------- assembled programs

TEST(Hc12ControlPrograms, SwiAndRtiRoundTrip)
{
  // SWI stands at 0x1000 and the closing branch at 0x1001, where RTI has to return. The handler
  // spoils X and A on purpose. The nine dumped bytes are the frame, which pulling leaves in
  // memory.
  auto r = run_program(R"(
        swi
        bra     .
        .org    0x2000-ORIGIN
handler:
        ldx     #0              ; RTI brings back what the handler changes
        clra
        rti
        .org    0xFFF6-ORIGIN
        .word   handler
  )",
                       { "--reg", "SP=0x1000", "--reg", "D=0x1234", "--reg", "X=0x5678", "--reg", "Y=0x9ABC",
                         "--reg", "CC=0xC5", "--dump", "0x0FF7:9" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x1001);
  EXPECT_EQ(r.sp, 0x1000);
  EXPECT_EQ(r.d(), 0x1234);
  EXPECT_EQ(r.x, 0x5678);
  EXPECT_EQ(r.y, 0x9ABC);
  EXPECT_EQ(r.cc, 0xC5);
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0xC5, 0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC, 0x10, 0x01 }));
  // SWI, LDX, CLRA, RTI and the closing BRA, which counts once although it branches to itself.
  EXPECT_EQ(r.instructions, 5u);
  // SWI 9, LDX # 2, CLRA 1, RTI 8, BRA taken 3.
  EXPECT_EQ(r.cycles, 9u + 2u + 1u + 8u + 3u);
}

TEST(Hc12ControlPrograms, OpcodesOutsideTheCoreTrapAfterTheirTwoOpcodeBytes)
{
  for (const char *instruction : { "trap #0x30", "revw", "wav", "stop", "emaxm 0,x", "eminm 0,x" }) {
    auto r = run_program(std::string("        ") + instruction + R"(
        .org    0x2000-ORIGIN
handler:
        bra     .
        .org    0xFFF8-ORIGIN
        .word   handler
  )",
                         { "--reg", "SP=0x1000", "--reg", "CC=0xC0", "--dump", "0x0FF7:9" });
    EXPECT_EQ(r.exit_status, 0) << instruction;
    EXPECT_EQ(r.pc, 0x2000) << instruction;
    EXPECT_EQ(r.sp, 0x0FF7) << instruction;
    EXPECT_EQ(r.cc, 0xD0) << instruction;
    EXPECT_EQ(r.cycles, 11u + 3u) << instruction;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0xC0, 0, 0, 0, 0, 0, 0, 0x10, 0x02 })) << instruction;
  }
}

TEST(Hc12ControlPrograms, BgndAndWaiStopAtTheInstruction)
{
  for (const char *instruction : { "bgnd", "wai" }) {
    auto r = run_program(std::string("        nop\n        ") + instruction + "\n        bra .\n");
    EXPECT_EQ(r.exit_status, 1) << instruction;
    EXPECT_EQ(r.stop, 106) << instruction;
    EXPECT_EQ(r.pc, 0x1001) << instruction;
    // This one cycle is the NOP's. The instruction that stops adds none, and PC stays on it at
    // 0x1001.
    EXPECT_EQ(r.cycles, 1u) << instruction;
  }
}

// Four calls are open at once when sub4 runs, so the SP it stores in deepest is 0x0F00 - 4 * 2 =
// 0x0EF8. The later returns do not erase the stack, and the dump can still show the four
// addresses.
TEST(Hc12ControlPrograms, NestedSubroutinesThroughEveryCallForm)
{
  // Starts in page 0 so that a direct JSR has a target.
  auto r = run_program(R"(
start:  bsr     sub1            ; 0x0040
        bra     .               ; 0x0042
sub1:   jsr     sub2            ; 0x0044, extended
        rts                     ; 0x0047
        .org    0x0080-ORIGIN
sub3:   ldx     #sub4           ; 0x0080
        jsr     0,x             ; 0x0083, indexed
        rts                     ; 0x0085
        .org    0x1000-ORIGIN
sub2:   jsr     *sub3           ; 0x1000, direct
        rts                     ; 0x1002
sub4:   sts     deepest         ; 0x1003
        rts
deepest:
        .word   0               ; 0x1007
  )",
                       { "--reg", "SP=0x0F00", "--dump", "0x0EF8:8", "--dump", "0x1007:2" }, 0x0040);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x0042);
  EXPECT_EQ(r.sp, 0x0F00);
  EXPECT_EQ(r.x, 0x1003);
  ASSERT_EQ(r.dumps.size(), 2u);
  // Return addresses, the deepest first: after JSR 0,X, JSR *sub3, JSR sub2, BSR.
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x00, 0x85, 0x10, 0x02, 0x00, 0x47, 0x00, 0x42 }));
  EXPECT_EQ(r.dumps[1], (std::vector<uint8_t>{ 0x0E, 0xF8 }));
  // Five ways down (BSR, three JSR and the LDX between them), STS, four RTS and the final BRA.
  EXPECT_EQ(r.instructions, 11u);
  // BSR 4, three JSR 4 each, LDX # 2, STS ext 3, four RTS 5 each, BRA 3.
  EXPECT_EQ(r.cycles, 4u + 12u + 2u + 3u + 20u + 3u);
}

// The 300 bytes of space put forward and back out of reach of an 8-bit offset, so the long forms
// have to carry 16 bits in both directions.
TEST(Hc12ControlPrograms, BranchesCountThreeCyclesTakenAndOneNot)
{
  // Z set; every wrongly taken branch lands on 0x00 and stops with 106.
  auto r = run_program(R"(
        lbrn    wrong           ; never: 1
        lbne    wrong           ; Z set: 1
        lbeq    forward         ; taken: 3
        .space  300
back:   beq     done            ; taken: 3
wrong:  .byte   0
forward:
        bne     wrong           ; not taken: 1
        lbra    back            ; backward: 3
done:   bra     .               ; 3
  )",
                       { "--reg", "CC=0xC4" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.stop, 0);
  // The sum walks the code up to done: three long branches, the space, BEQ, the byte at wrong, BNE
  // and LBRA. It comes to 0x1141.
  EXPECT_EQ(r.pc, 0x1000 + 12 + 300 + 2 + 1 + 2 + 4);
  EXPECT_EQ(r.instructions, 7u);
  EXPECT_EQ(r.cycles, 1u + 1u + 3u + 1u + 3u + 3u + 3u);
}

TEST(Hc12ControlPrograms, CallAndRtcSwitchTheProgramPage)
{
  // The LDD after the first call is needed: far leaves its page number in B, and CALL [D,X] finds
  // table only with D at zero. Each routine stores the PPAGE it sees, while the dump of 0x0035
  // shows the page after both returns.
  auto r = run_program(R"(
        ldaa    #0x30
        staa    *0x35           ; PPAGE, direct
        call    far, 0x31       ; 0x1004
        ldx     #table
        ldd     #0
        call    [d,x]           ; 0x100E
        bra     .               ; 0x1010
table:  .word   far2
        .byte   0x32
        .org    0x8000-ORIGIN
far:    ldab    *0x35
        stab    0x0E00
        rtc
far2:   ldab    *0x35
        stab    0x0E01
        rtc
  )",
                       { "--reg", "SP=0x0F00", "--dump", "0x0035:1", "--dump", "0x0E00:2", "--dump", "0x0EFD:3" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.pc, 0x1010);
  EXPECT_EQ(r.sp, 0x0F00);
  ASSERT_EQ(r.dumps.size(), 3u);
  EXPECT_EQ(r.dumps[0], std::vector<uint8_t>{ 0x30 });                  // PPAGE back
  EXPECT_EQ(r.dumps[1], (std::vector<uint8_t>{ 0x31, 0x32 }));          // PPAGE inside each call
  // Both calls start from SP 0x0F00 and use the same three bytes, so the second frame has replaced
  // the first. Its return address is 0x1010.
  EXPECT_EQ(r.dumps[2], (std::vector<uint8_t>{ 0x30, 0x10, 0x10 }));    // the frame of CALL [D,X]
  EXPECT_EQ(r.instructions, 13u);
  // LDAA # 1, STAA dir 2, CALL ext 7, LDX # 2, LDD # 2, CALL [D,X] 10, BRA 3,
  // and twice LDAB dir 3, STAB ext 3, RTC 7.
  EXPECT_EQ(r.cycles, 1u + 2u + 7u + 2u + 2u + 10u + 3u + 2u * (3u + 3u + 7u));
}

TEST(Hc12ControlPrograms, PulcCanClearXButNeverSetIt)
{
  // The flags LDAA sets on the way do not matter, as PULC replaces the whole register; what counts
  // is X at the start. If it is clear, a pulled 0xFF becomes 0xBF.
  struct
  {
    const char *cc;
    uint8_t pulled, after;
  } cases[] = {
    { "CC=0x80", 0xFF, 0xBF },
    { "CC=0xC0", 0x00, 0x00 },
    { "CC=0xC0", 0xFF, 0xFF },
  };
  for (const auto &c : cases) {
    auto r = run_program("        ldaa #" + std::to_string(c.pulled) + "\n        psha\n        pulc\n        bra .\n",
                         { "--reg", c.cc, "--reg", "SP=0x0F00" });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.cc, c.after) << c.cc << ", pulled " << int(c.pulled);
    EXPECT_EQ(r.sp, 0x0F00);
  }
}

TEST(Hc12ControlPrograms, WordPullsTakeTheHighByteFirst)
{
  // The pulls come in another order of registers than the pushes, so each value lands in a
  // different register and a pull that did nothing would be noticed.
  auto r = run_program(R"(
        pshx
        pshy
        pshd
        pulx                    ; the old D
        puld                    ; the old Y
        puly                    ; the old X
        bra     .
  )",
                       { "--reg", "SP=0x0F00", "--reg", "X=0x1234", "--reg", "Y=0x5678", "--reg", "D=0x9ABC",
                         "--dump", "0x0EFA:6" });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.x, 0x9ABC);
  EXPECT_EQ(r.d(), 0x5678);
  EXPECT_EQ(r.y, 0x1234);
  EXPECT_EQ(r.sp, 0x0F00);
  ASSERT_EQ(r.dumps.size(), 1u);
  // D was pushed last and lies lowest. Within each word the high byte has the lower address.
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x9A, 0xBC, 0x56, 0x78, 0x12, 0x34 }));
  // Three pushes 2 each, three pulls 3 each, BRA 3.
  EXPECT_EQ(r.cycles, 6u + 9u + 3u);
}

}  // namespace
