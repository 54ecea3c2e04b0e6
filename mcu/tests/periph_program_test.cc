// The AD converter, the serial interfaces, the SPI storage and the flash
// module as firmware sees them: small programs assembled by the GNU HC12
// assembler, run on the DA660 controller in this process (so the fixture
// cells and the events can be inspected) or by hc12run --model da660.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "mcu/tests/periph_fixture.h"

namespace {

class PeriphProgramTest : public PeriphTest
{
protected:
  // Assembles the program at 0x1000 and runs it from there until an
  // instruction jumps to itself (0 then) or a stop code above 99 ends it.
  int run(const std::string &source, uint64_t max_instructions = 1000000)
  {
    const std::vector<uint8_t> bytes = hc12_test::assemble(source);
    EXPECT_FALSE(bytes.empty());
    for (size_t i = 0; i < bytes.size(); i++)
      rom->set(t_addr(0x1000 + i), bytes[i]);
    uc->PC = 0x1000;
    for (instructions = 0; instructions < max_instructions;) {
      const int r = uc->do_instruction();
      instructions++;
      if (r > 99)
        return r;
      if (r == resGO && uc->PC == uc->instPC && !uc->jump_mark)
        return 0;
    }
    ADD_FAILURE() << "the program did not finish";
    return -1;
  }
  uint16_t d() const { return uint16_t(uc->acc.A << 8 | uc->acc.B); }

  uint64_t instructions = 0;
};

TEST_F(PeriphProgramTest, ConversionIn10BitLeftJustifiedSignedMode)
{
  hw->cfg_put(xt_cell::adc0, 1023);
  hw->cfg_put(xt_cell::adc5, 341);
  EXPECT_EQ(run(R"(
        movb    #0x80, 0x0082   ; ATDCTL2: power up
        movb    #0x10, 0x0083   ; ATDCTL3: 2 conversions
        movb    #0x05, 0x0084   ; ATDCTL4: 168 cycles each
        movb    #0x40, 0x0085   ; ATDCTL5: left-justified, signed, channel 0
wait:   brclr   *0x86, #0x80, wait
        ldx     0x0090          ; ATDDR0
        movb    #0x45, 0x0085   ; the same on channel 5
wait5:  brclr   *0x86, #0x80, wait5
        ldy     0x0090
        ldd     0x0092
        bra     .
  )"),
            0);
  EXPECT_EQ(uc->IX, 0x7FC0);
  EXPECT_EQ(uc->IY, 0xD540);
  EXPECT_EQ(d(), 0xD540);
  EXPECT_EQ(hw->adc_conversions, 4u);
}

// Five bytes written as fast as TDRE allows leave one frame (64 x 160
// cycles) apart; the transmit cells count them.
TEST_F(PeriphProgramTest, FiveBytesBackToBack)
{
  hw->cfg_put(xt_cell::event_trace, 1);  // exact event times
  EXPECT_EQ(run(R"(
        movb    #0x00, 0x003C   ; COP off
        movb    #0x00, 0x00D0   ; SCI1BDH
        movb    #64, 0x00D1     ; SCI1BDL
        movb    #0x08, 0x00D3   ; SCI1CR2: TE
        ldx     #bytes
        ldab    #5
next:   brclr   *0xD4, #0x80, next   ; TDRE, seen by this read
        movb    1,x+, 0x00D7
        dbne    b, next
done:   brclr   *0xD4, #0x40, done   ; TC: the last frame is out
        bra     .
bytes:  .byte   0x10, 0x21, 0x32, 0x43, 0x54
  )"),
            0);
  const std::vector<event> sent = events_of("serial_tx");
  ASSERT_EQ(sent.size(), 5u);
  const uint8_t bytes[] = { 0x10, 0x21, 0x32, 0x43, 0x54 };
  for (unsigned i = 0; i < 5; i++) {
    EXPECT_EQ(sent[i].channel, 1u);
    EXPECT_EQ(sent[i].value, bytes[i]);
    if (i > 0) {
      EXPECT_EQ(sent[i].cycle - sent[i - 1].cycle, 10240u) << i;
    }
  }
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_tx_count), 5u);
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_tx_last), 0x54u);
  EXPECT_FALSE(hw->model_fault);
}

TEST_F(PeriphProgramTest, DrlNeedsAnSr1ReadThatSawTdre)
{
  EXPECT_EQ(run(R"(
        movb    #64, 0x00D1
        movb    #0x08, 0x00D3
        movb    #0x41, 0x00D7   ; no SR1 read yet: ignored
        ldaa    0x00D4          ; sees TDRE
        movb    #0x42, 0x00D7
        movb    #0x43, 0x00D7   ; that read is used up: ignored
done:   brclr   *0xD4, #0x40, done
        bra     .
  )"),
            0);
  const std::vector<event> sent = events_of("serial_tx");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value, 0x42u);
}

// The receive loop every driver has: wait for RDRF (the SR1 read sees it),
// then read DRL, which clears it.
TEST_F(PeriphProgramTest, ReceiveLoopGetsEveryQueuedByte)
{
  for (const uint32_t b : { 0x11u, 0x22u, 0x33u })
    hw->cfg_put(xt_cell::sci1_rx_byte, b);
  EXPECT_EQ(run(R"(
        movb    #64, 0x00D1
        movb    #0x04, 0x00D3   ; RE
        ldx     #0x1200
        ldab    #3
rx:     brclr   *0xD4, #0x20, rx
        movb    0x00D7, 1,x+
        dbne    b, rx
        ldaa    0x00D4
        bra     .
  )"),
            0);
  EXPECT_EQ(stored(0x1200), 0x11);
  EXPECT_EQ(stored(0x1201), 0x22);
  EXPECT_EQ(stored(0x1202), 0x33);
  EXPECT_EQ(uc->acc.A & 0x28, 0);  // neither RDRF nor OR
  EXPECT_EQ(hw->sci[1].dropped, 0u);
  EXPECT_EQ(events_of("serial_rx").size(), 3u);
}

// Word program and sector erase driven from RAM, with STD latching the word
// high byte first.
TEST_F(PeriphProgramTest, FlashProgramAndEraseFromRam)
{
  put(0xFF0C, { 0xFF, 0xFF });
  put(0x8000, { 0xF0, 0x0F });
  put(0xC1FE, { 0x00, 0x00, 0x00 });
  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  hw->cfg_put(xt_cell::event_trace, 1);
  EXPECT_EQ(run(R"(
        movb    #0x49, 0x0100   ; FCLKDIV
        movb    #0x30, 0x0105   ; clear PVIOL and ACCERR
        ldd     #0x1234
        std     0x8000
        movb    #0x20, 0x0106   ; word program
        movb    #0x80, 0x0105   ; launch
prog:   brclr   0x0105, #0x40, prog
        ldx     0x8000
        std     0xC010          ; any word of the sector
        movb    #0x40, 0x0106   ; sector erase
        movb    #0x80, 0x0105
erase:  brclr   0x0105, #0x40, erase
        ldaa    0x0105
        bra     .
  )"),
            0);
  EXPECT_EQ(uc->IX, 0x1004);       // 0x1234 AND 0xF00F
  EXPECT_EQ(uc->acc.A, 0xC0);      // no error
  EXPECT_EQ(stored(0xC000), 0xFF);
  EXPECT_EQ(stored(0xC1FF), 0xFF);
  EXPECT_EQ(stored(0xC200), 0x00);
  const std::vector<event> erased = events_of("flash_erase");
  ASSERT_EQ(erased.size(), 1u);
  EXPECT_EQ(erased[0].channel, 0u);
  EXPECT_EQ(erased[0].value, 0xC000u);
  EXPECT_EQ(hw->flash[0].programs, 1u);
}

TEST_F(PeriphProgramTest, FlashErrorsAsTheFirmwareReadsThem)
{
  struct error_case
  {
    const char *what;
    uint8_t fprot;
    const char *write;
    uint8_t fstat;
  };
  const std::vector<error_case> cases = {
    { "odd first byte", 0xFF, "movb #0x12, 0x8001", 0xD0 },
    { "protected", 0x7F, "movb #0x12, 0x8000", 0xE0 },
    { "protected word", 0x7F, "std 0x8000", 0xF0 },  // the low byte finds no sequence begun
    { "word of the other block", 0xFF, "std 0x4000", 0xD0 },
    { "word accepted", 0xFF, "std 0x8000", 0xC0 },
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.what);
    put(0xFF0C, { 0xFF, c.fprot });
    uc->reset();
    hw->cfg_put(xt_cell::flash_commands, 1);
    EXPECT_EQ(run(std::string(R"(
        movb    #0x49, 0x0100
        )") + c.write + R"(
        ldaa    0x0105
        bra     .
    )"),
              0);
    EXPECT_EQ(uc->acc.A, c.fstat);
    EXPECT_FALSE(hw->model_fault);
  }
}

// During an erase of block 0 the code in RAM may read block 1, but a read of
// block 0 halts.
TEST_F(PeriphProgramTest, ReadingTheErasingBlockHalts)
{
  put(0xFF0C, { 0xFF, 0xFF });
  put(0x4000, { 0x5A });
  uc->reset();
  hw->cfg_put(xt_cell::flash_commands, 1);
  const output o = capture([&] {
    EXPECT_EQ(run(R"(
        movb    #0x49, 0x0100
        std     0xC100
        movb    #0x40, 0x0106
        movb    #0x80, 0x0105
        ldaa    0x4000          ; block 1
        ldab    0xC000          ; block 0, busy
        nop
        bra     .
    )"),
              101);
  });
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register c000, instruction 1015\n");
  EXPECT_EQ(uc->acc.A, 0x5A);
  EXPECT_EQ(instructions, 6u);
}

// The storage driver's parts: write enable and a WRITE of 0xA7 to cell
// 0x105, the chip selected again after it; the byte exchange of A.
const std::string storage_write_105 = R"(
        movb    #0x00, 0x003C   ; COP off
        movb    #0x08, 0x00F2   ; DDRP: PP3 selects the storage
        movb    #0x50, 0x00D8   ; SPI0CR1: SPE, MSTR
        lds     #0x1400
        bset    *0xF0, #0x08
        ldaa    #0x09           ; write enable
        bsr     xfer
        ldaa    #0x80
        bsr     xfer
        bclr    *0xF0, #0x08
        bset    *0xF0, #0x08
        ldaa    #0x0B           ; WRITE 0x105
        bsr     xfer
        ldaa    #0x05
        bsr     xfer
        ldaa    #0xA7
        bsr     xfer
        bclr    *0xF0, #0x08    ; the write happens here, busy for 1024 cycles
        bset    *0xF0, #0x08
)";
const std::string storage_read_104 = R"(
        ldaa    #0x0D           ; READ 0x104
        bsr     xfer
        ldaa    #0x04
        bsr     xfer
        bsr     xfer
        staa    0x1200
        bsr     xfer
        staa    0x1201
        bclr    *0xF0, #0x08
        bra     .
xfer:   brclr   *0xDB, #0x20, xfer   ; SPTEF
        staa    *0xDD
recv:   brclr   *0xDB, #0x80, recv   ; SPIF
        ldaa    *0xDD
        rts
)";

// The storage driver through hc12run: enable, write one cell, wait for
// ready on PS4, read two cells back.
const std::string storage_driver = storage_write_105 + R"(
busy:   brclr   *0xE8, #0x10, busy
        bclr    *0xF0, #0x08
        bset    *0xF0, #0x08
)" + storage_read_104;

TEST(Da660StorageProgram, WriteWaitReadThroughHc12run)
{
  std::vector<uint8_t> image(0x106, 0x00);
  image[0x104] = 0x3C;
  image[0x105] = 0x11;
  const auto r = hc12_test::run_program(
    storage_driver, { "--model", "da660", "--fixture", "18=2", "--fixture", "25=1", "--load",
                      "eeprom:" + hc12_test::temporary_file(image), "--dump", "0x1200:2", "--dump", "eeprom:0x104:3" });
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.dumps.size(), 2u);
  EXPECT_EQ(r.dumps[0], (std::vector<uint8_t>{ 0x3C, 0xA7 }));
  EXPECT_EQ(r.dumps[1], (std::vector<uint8_t>{ 0x3C, 0xA7, 0xFF }));  // the file ends at 0x105
  EXPECT_NE(r.output.find(" kind=storage_write channel=261 value=167 "), std::string::npos) << r.output;
}

// A WRITE, then a READ after a fixed delay (Y turns of a DBNE loop and 2 - B
// NOPs, so every cycle can be reached) without waiting for ready on PS4. A
// READ whose first byte completes while the self-timed write still runs
// loses that byte and halts on the garbled command; one just after it reads
// the cells back. Around that edge the three paths (one advance per
// instruction, the exact steps of the event trace, the reference path) end
// alike: a byte that completes inside the instruction in which the busy time
// ends sees the storage as in its own cycle.
const std::string storage_read_after_delay = storage_write_105 + R"(
delay:  dbne    y, delay
        ldx     #sled
        jmp     b,x             ; 2 - B more NOPs
sled:   nop
        nop
)" + storage_read_104;

TEST(Da660StorageProgram, AReadRightAfterTheBusyTimeEndsAlikeOnEveryPath)
{
  const std::string image = hc12_test::temporary_file(hc12_test::assemble(storage_read_after_delay));
  const std::vector<std::vector<std::string>> paths = {
    {}, { "--fixture", "25=1" }, { "--reference", "--fixture", "25=1" }
  };
  bool halted = false, read_back = false;
  for (uint32_t delay = 3 * 325; delay < 3 * 331; delay++) {
    const std::string turns = std::to_string(delay / 3), skipped = std::to_string(2 - delay % 3);
    SCOPED_TRACE("delay of " + turns + " turns, B=" + skipped);
    std::vector<hc12_test::run_result> runs;
    for (const std::vector<std::string> &path : paths) {
      std::vector<std::string> args = { "--model", "da660", "--fixture", "18=2", "--load", image + "@0x1000",
                                        "--pc", "0x1000", "--reg", "Y=" + turns, "--reg", "B=" + skipped, "--dump",
                                        "0x1200:2", "--dump", "0x13F0:16", "--dump", "eeprom:0x100:8" };
      args.insert(args.end(), path.begin(), path.end());
      runs.push_back(hc12_test::hc12run(args));
    }
    for (size_t p = 1; p < runs.size(); p++) {
      SCOPED_TRACE("path " + std::to_string(p));
      EXPECT_EQ(runs[p].exit_status, runs[0].exit_status);
      EXPECT_EQ(runs[p].stop, runs[0].stop);
      EXPECT_EQ(runs[p].errors, runs[0].errors);
      EXPECT_EQ(runs[p].pc, runs[0].pc);
      EXPECT_EQ(runs[p].a, runs[0].a);
      EXPECT_EQ(runs[p].cycles, runs[0].cycles);
      EXPECT_EQ(runs[p].instructions, runs[0].instructions);
      EXPECT_EQ(runs[p].dumps, runs[0].dumps);
    }
    ASSERT_EQ(runs[0].dumps.size(), 3u);
    EXPECT_EQ(runs[0].dumps[2][5], 0xA7);
    if (runs[0].stop == 101)
      halted = true;
    else if (runs[0].exit_status == 0 && runs[0].dumps[0] == std::vector<uint8_t>{ 0xFF, 0xA7 })
      read_back = true;
  }
  EXPECT_TRUE(halted);
  EXPECT_TRUE(read_back);
}

TEST(Da660StorageProgram, UnsupportedStorageCommandHalts)
{
  const auto r = hc12_test::run_program(R"(
        movb    #0x08, 0x00F2
        movb    #0x50, 0x00D8
        bset    *0xF0, #0x08
        ldaa    0x00DB
        movb    #0x0E, 0x00DD   ; erase: not modelled
first:  brclr   *0xDB, #0x80, first
        ldaa    0x00DD
        movb    #0x00, 0x00DD   ; SPTEF seen by the brclr
second: brclr   *0xDB, #0x80, second
        bra     .
  )",
                                        { "--model", "da660", "--fixture", "18=2" });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.stop, 101);
  EXPECT_EQ(r.errors.rfind("DA660 unmodelled unsupported storage command at register 00dd, instruction ", 0), 0u)
    << r.errors;
}

}  // namespace
