// The ACIA through the bus: registers, character timing, interrupts,
// moving, the request mode and the off state.
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "cpu/tests/asm_run.h"

#include "console/stream.h"
#include "m6800/tests/machine_fixture.h"
#include "console/tests/test_console.h"

namespace {

class AciaTest : public MachineTest
{
protected:
  // A character arrives from the host and a whole frame passes.
  void receive(cl_cia *u, uint8_t c)
  {
    u->input_char = c;
    u->input_pending = true;
    // One bit time more than the frame: with 16 ticks per bit and 9 frame bits this is 160 ticks
    // against 144.
    tick(u->ticks_per_bit * (u->frame_bits + 1));
  }
};

// The expected 0x15 has divider bits 01 for 16 ticks per bit and word select 101 for 9 frame bits.
// Status 0x02 means that the transmit register is empty and nothing has been received.
TEST_F(AciaTest, AfterInitialisation)
{
  cl_cia *u = uart(0);
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->get_name(), "6850");
  EXPECT_EQ(u->cr_cell->get(), 0x15u);
  EXPECT_EQ(u->sr_cell->get(), 0x02u);
  EXPECT_EQ(u->ticks_per_bit, 16);
  EXPECT_EQ(u->frame_bits, 9);
  EXPECT_EQ(bus_read(0x8000), 0x02u);
  EXPECT_EQ(uart(1)->register_base, 0x8008u);
  EXPECT_EQ(bus_read(0x8008), 0x02u);
}

// One frame bit into sending 'a', worked out by hand.
TEST_F(AciaTest, InformationText)
{
  bus_write(0x8001, 'a');
  // 20 ticks are one bit time of 16 and 4 left over, hence "mcnt=4" and 1 of 9 bits. TDRE still
  // shows 1 because the byte has already gone to the shift register.
  tick(20);
  file_console con(&app);
  uart(0)->print_info(con.console);
  EXPECT_EQ(con.text(), "uart[0] at 0x008000 on \n"
                        "Input: Output: \n"
                        "mcnt=4\n"
                        "Sending: yes, en ,  1/ 9 bits\n"
                        "Receiving: no , en ,  1/ 9 bits\n"
                        "CR: 00010101 0x15 cpb=      16 bits= 9\n"
                        "SR: 00000010 0x02 RDRF=0 TDRE=1\n");
}

// Divider by CR bits 1..0 and frame bits by word select.
TEST_F(AciaTest, ControlRegisterSetsDividerAndFormat)
{
  struct row
  {
    t_mem cr;
    int ticks_per_bit, frame_bits;
  };
  // The rows run through the eight word selects in bits 4 to 2 and the four divider values in bits
  // 1 to 0. For example 0x1E is select 111 with divider 10, giving 10 frame bits and 64 ticks.
  const row rows[] = {
    { 0x00, 1, 10 }, { 0x01, 16, 10 }, { 0x02, 64, 10 }, { 0x03, 1, 10 },
    { 0x05, 16, 10 }, { 0x09, 16, 9 }, { 0x0D, 16, 9 }, { 0x11, 16, 10 },
    { 0x15, 16, 9 }, { 0x17, 1, 9 }, { 0x19, 16, 10 }, { 0x1E, 64, 10 },
  };
  cl_cia *u = uart(0);
  for (const row &r : rows) {
    bus_write(0x8000, r.cr);
    EXPECT_EQ(u->ticks_per_bit, r.ticks_per_bit) << "CR " << r.cr;
    EXPECT_EQ(u->frame_bits, r.frame_bits) << "CR " << r.cr;
    // Configuration cell 9 has to show the same control value that went in through the bus.
    EXPECT_EQ(u->cfg_get(9), r.cr);
  }
}

TEST_F(AciaTest, ReceiveInterruptReachesTheCpuRequest)
{
  cl_cia *u = uart(0);
  // 0x95 is the initial 0x15 with bit 7, the receive interrupt enable, added.
  bus_write(0x8000, 0x95);
  EXPECT_EQ(bus_read(0x8000), 0x02u);
  receive(u, 'A');
  // 0x83 is the interrupt bit 0x80, the empty transmitter 0x02 and the received character 0x01.
  EXPECT_EQ(bus_read(0x8000), 0x83u);
  EXPECT_EQ(u->cfg_get(4), t_mem('A'));
  EXPECT_TRUE(u->rx_source->enabled() && u->rx_source->requested());
  EXPECT_EQ(u->rx_source->get_chained(), uc->irq_source);
  // The request sits in the element's own source until propagate passes it to the chained CPU
  // source.
  u->rx_source->propagate();
  EXPECT_TRUE(uc->irq_source->requested());
  // Reading the data register takes the character and with it the interrupt, so the status drops
  // back to 0x02.
  EXPECT_EQ(bus_read(0x8001), t_mem('A'));
  EXPECT_EQ(bus_read(0x8000), 0x02u);
  EXPECT_EQ(u->cfg_get(6), 1u);
}

TEST_F(AciaTest, TransmitInterruptEnableWithEmptyRegisterSetsIrqAtOnce)
{
  // 0x35 adds bits 6 and 5 at 01, the transmit interrupt enable. The register is already empty, so
  // the status is 0x82 without a tick; writing 0x15 withdraws the interrupt again.
  bus_write(0x8000, 0x35);
  EXPECT_EQ(bus_read(0x8000), 0x82u);
  EXPECT_TRUE(uart(0)->tx_source->enabled() && uart(0)->tx_source->requested());
  bus_write(0x8000, 0x15);
  EXPECT_EQ(bus_read(0x8000), 0x02u);
}

// The first byte moves to the shift register at once, the second waits in
// the data register and follows one frame later; the host gets both.
TEST_F(AciaTest, TwoWritesInARowLeaveInOrder)
{
  char path[] = "/tmp/acia_out_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  cl_cia *u = uart(0);
  u->new_o(new_file_io(path, "w"));
  bus_write(0x8001, 'a');
  EXPECT_EQ(bus_read(0x8000) & 2, 2u);
  bus_write(0x8001, 'b');
  EXPECT_EQ(bus_read(0x8000) & 2, 0u);
  // Exactly one frame, 16 * 9 = 144 ticks, without the spare bit that receive allows, so the
  // hand-over from 'a' to 'b' is checked at the frame's end.
  const int frame = u->ticks_per_bit * u->frame_bits;
  tick(frame);
  EXPECT_EQ(bus_read(0x8000) & 2, 2u) << "b moved to the shift register";
  EXPECT_TRUE(u->transmitting);
  tick(frame);
  EXPECT_FALSE(u->transmitting);
  // The output is taken away from the element before the file is read back.
  u->new_o(nullptr);
  FILE *f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  // Zeroed and larger than the two expected bytes: a third byte would show in the count, and the
  // rest ends the string for the comparison.
  char got[8] = {};
  EXPECT_EQ(fread(got, 1, sizeof got, f), 2u);
  fclose(f);
  unlink(path);
  EXPECT_STREQ(got, "ab");
}

// A full socket holds the character with the frame counted out; it leaves
// once the peer has read.
TEST_F(AciaTest, UnwritableOutputHoldsTheTransmitter)
{
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  const std::string filler(4096, 'f');
  // The socket is non-blocking, so the loop ends when the buffer is full and write fails instead
  // of waiting.
  while (write(sv[0], filler.data(), filler.size()) > 0)
    ;
  cl_cia *u = uart(0);
  u->new_o(new_fd_io(sv[0], "w"));
  u->display()->output()->set_raw_output(true);
  bus_write(0x8001, 'Z');
  const int frame = u->ticks_per_bit * u->frame_bits;
  tick(3 * frame);
  EXPECT_TRUE(u->transmitting);
  // After three frame times the bit count stands at the full frame and goes no further, so only
  // the delivery is outstanding.
  EXPECT_EQ(u->send_bits, u->frame_bits);
  char buf[4096];
  std::string got;
  // Emptying the peer's side makes room for the held character.
  for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;)
    got.append(buf, size_t(n));
  // Two bit times are enough because the frame has already been counted out; a restarted frame
  // would need nine.
  tick(2 * u->ticks_per_bit);
  EXPECT_FALSE(u->transmitting);
  for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;)
    got.append(buf, size_t(n));
  ASSERT_FALSE(got.empty());
  // Everything before it is filler, so the held character must come last.
  EXPECT_EQ(got.back(), 'Z');
  u->new_o(nullptr);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(AciaTest, BaseCellMovesTheRegisters)
{
  cl_cia *u = uart(0);
  u->cfg_put(8, 0x9000);
  EXPECT_EQ(u->register_base, 0x9000u);
  EXPECT_EQ(bus_read(0x9000), 0x02u);
  // 0x5A at the old data address must be stored as it is and start no transmission.
  bus_write(0x8001, 0x5A);
  EXPECT_EQ(bus_read(0x8001), 0x5Au) << "the old address is plain memory";
  EXPECT_FALSE(u->transmitting);
  // 0x12345 lies beyond the 64K address space, so the element stays at 0x9000 and the cell shows
  // that base again.
  u->cfg_put(8, 0x12345);
  EXPECT_EQ(u->register_base, 0x9000u);
  EXPECT_EQ(u->cfg_peek(8), 0x9000u);
}

TEST_F(AciaTest, RequestModeChainsBothSources)
{
  cl_cia *u = uart(0);
  struct row
  {
    t_mem letter;
    cl_it_src *to;
  };
  // The CPU has no source for 'f', so that row expects no chain at all. It follows a row with a
  // real target, which shows that the earlier link is dropped.
  const row rows[] = { { 'n', uc->nmi_source }, { 'S', uc->swi_source }, { 'f', nullptr }, { 'i', uc->irq_source } };
  for (const row &r : rows) {
    u->cfg_put(11, r.letter);
    EXPECT_EQ(u->tx_source->get_chained(), r.to) << char(r.letter);
    EXPECT_EQ(u->rx_source->get_chained(), r.to) << char(r.letter);
  }
}

TEST_F(AciaTest, OffRegistersArePlainMemory)
{
  cl_cia *u = uart(0);
  u->cfg_put(0, 0);
  bus_write(0x8001, 0x77);
  bus_write(0x8000, 0x95);
  EXPECT_EQ(bus_read(0x8001), 0x77u);
  EXPECT_EQ(bus_read(0x8000), 0x95u);
  EXPECT_FALSE(u->transmitting);
  // The element's own control value stays 0x15 although the memory cell at 0x8000 now holds 0x95.
  EXPECT_EQ(u->cfg_get(9), 0x15u);
}

// With flow control a file gives one byte, then nothing until the program
// reads the data register.
TEST_F(AciaTest, FlowControlHoldsTheFileUntilTheDataRegisterIsRead)
{
  char path[] = "/tmp/acia_in_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "ABC", 3), 3);
  close(fd);
  cl_cia *u = uart(0);
  u->cfg_put(5, 1);
  u->cfg_put(1, 1);
  u->new_i(new_file_io(path, "r"));
  // The open file stays readable after its name is removed, so nothing is left behind if a check
  // fails.
  unlink(path);
  const int frame = u->ticks_per_bit * (u->frame_bits + 1);
  for (char expected : { 'A', 'B', 'C' }) {
    // Four frame times would be enough for all three bytes, yet only one may arrive. Cell 6 is 0
    // while the element waits and turns 1 when the data register is read.
    tick(4 * frame);
    EXPECT_EQ(bus_read(0x8000) & 1, 1u) << expected;
    EXPECT_FALSE(u->input_pending) << expected;
    EXPECT_EQ(u->cfg_get(6), 0u) << expected;
    EXPECT_EQ(u->cfg_get(4), t_mem(expected));
    EXPECT_EQ(bus_read(0x8001), t_mem(expected));
    EXPECT_EQ(u->cfg_get(6), 1u);
  }
  u->new_i(nullptr);
}

// An interrupt-driven receive program: its IRQ handler stores each byte
// from the socket in RAM from 0x0100 on.
TEST_F(AciaTest, InterruptDrivenReceiveProgram)
{
  // The handler stores the byte before it advances the pointer at 0x80, so the pointer never
  // covers a byte that isn't there yet.
  const std::vector<uint8_t> image = hc12_test::assemble_m6800(R"(
start:  lds   #0x01FF
        ldx   #0x0100
        stx   0x80
        ldaa  #0x95
        staa  0x8000
        cli
loop:   bra   loop
isr:    ldaa  0x8000
        bita  #1
        beq   done
        ldaa  0x8001
        ldx   0x80
        staa  0,x
        inx
        stx   0x80
done:   rti
        .org  0xFFF2-ORIGIN
        .word isr
        .org  0xFFFE-ORIGIN
        .word start
)");
  // The image starts at 0x1000 and its last word is the reset vector at 0xFFFE, so it must reach
  // exactly to the end of memory.
  ASSERT_EQ(image.size(), 0x10000u - 0x1000u);
  for (size_t i = 0; i < image.size(); i++)
    uc->rom()->set(0x1000 + t_addr(i), image[i]);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  cl_cia *u = uart(0);
  u->cfg_put(2, 0);
  u->cfg_put(1, 1);
  u->new_i(new_fd_io(sv[0], "r"));
  uc->reset();
  const std::string text = "hello, \r\n\x01~";
  ASSERT_EQ(write(sv[1], text.data(), text.size()), ssize_t(text.size()));
  // The line's new-line rule (cell 7: 10) turns 13 into 10 and drops the
  // 10 after it.
  const std::string expected("hello, \n\x01~");
  std::string got;
  // The instruction limit ends the test if bytes go missing. Ten bytes are expected for the eleven
  // sent.
  for (int n = 0; n < 2000000 && got.size() < expected.size(); n++) {
    uc->do_instruction();
    // The pointer is stored high byte first: 0x01 and 0x03 give 0x0103, three characters. Until
    // the program sets it up it is 0 and the text stays empty.
    const uint16_t ptr = uint16_t(uc->rom()->get(0x80) << 8 | uc->rom()->get(0x81));
    got.clear();
    for (t_addr a = 0x0100; a < ptr; a++)
      got += char(uc->rom()->get(a));
  }
  u->new_i(nullptr);
  close(sv[0]);
  close(sv[1]);
  EXPECT_EQ(got, expected);
}

}  // namespace
