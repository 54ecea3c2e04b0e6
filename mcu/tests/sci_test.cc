// The serial interfaces: frame times from SBR, the two-step transmit and
// receive flag rules, overrun, framing errors against the peer's divisor,
// IDLE, wake-up, dropped bytes and the unmodelled modes.
#include <gtest/gtest.h>

#include <vector>

#include "mcu/tests/periph_fixture.h"

namespace {

constexpr uint8_t tdre = 0x80, tc = 0x40, rdrf = 0x20, idle = 0x10, overrun = 0x08, fe = 0x02;
constexpr uint8_t te = 0x08, re = 0x04, rwu = 0x02;

class SciTest : public PeriphTest
{
protected:
  static uint16_t reg_of(unsigned n, unsigned r) { return uint16_t(xt_reg::SCI0BDH + 8 * n + r); }
  uint8_t sr1(unsigned n) { return stored(reg_of(n, 4)); }

  void configure(unsigned n, uint16_t sbr, uint8_t cr2)
  {
    write_inside(reg_of(n, 0), uint8_t(sbr >> 8));
    write_inside(reg_of(n, 1), uint8_t(sbr));
    write_inside(reg_of(n, 3), cr2);
  }
  // The firmware's send: SR1 read, then DRL.
  void send(unsigned n, uint8_t byte)
  {
    read_inside(reg_of(n, 4));
    write_inside(reg_of(n, 7), byte);
  }
  // The firmware's receive: SR1 read, then DRL.
  uint8_t receive(unsigned n)
  {
    read_inside(reg_of(n, 4));
    return read_inside(reg_of(n, 7));
  }
};

// A frame lasts SBR x 160 bus cycles.
TEST_F(SciTest, TransmittedByteAppearsAfterTheFrameTime)
{
  struct frame_case
  {
    unsigned n;
    uint16_t sbr;
    uint32_t cycles;
  };
  const std::vector<frame_case> cases = {
    { 1, 64, 10240 }, { 0, 104, 16640 }, { 1, 1, 160 }, { 0, 0x1FFF, 8191 * 160 },
  };
  for (const frame_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "SCI" << c.n << " SBR " << c.sbr);
    uc->reset();
    events.clear();
    configure(c.n, c.sbr, te);
    send(c.n, 0xA5);
    EXPECT_EQ(sr1(c.n), tdre);                 // straight into the shifter
    advance(c.cycles - 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_count + c.n), 0u);
    advance(1);
    EXPECT_EQ(events, (std::vector<event>{ { "serial_tx", c.n, 0xA5, c.cycles } }));
    EXPECT_EQ(sr1(c.n), tdre | tc);
    EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_count + c.n), 1u);
    EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_last + c.n), 0xA5u);
    EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_count + (1 - c.n)), 0u);
  }
}

// DRL takes a byte only after an SR1 read saw TDRE; each accepted byte
// forgets that read.
TEST_F(SciTest, DrlIsAcceptedOnlyAfterAnSr1ReadThatSawTdre)
{
  configure(1, 64, te);
  write_inside(xt_reg::SCI1DRL, 0x01);          // no SR1 read: ignored
  EXPECT_EQ(sr1(1), tdre | tc);
  read_inside(xt_reg::SCI1SR1);
  write_inside(xt_reg::SCI1DRL, 0x02);          // into the shifter, TDRE again
  write_inside(xt_reg::SCI1DRL, 0x03);          // the read was used: ignored
  EXPECT_EQ(sr1(1), tdre);
  read_inside(xt_reg::SCI1SR1);
  write_inside(xt_reg::SCI1DRL, 0x04);          // waits in the holding register
  EXPECT_EQ(sr1(1), 0);
  read_inside(xt_reg::SCI1SR1);                 // sees TDRE clear
  write_inside(xt_reg::SCI1DRL, 0x05);
  for (int frame = 0; frame < 3; frame++)
    advance(10240);
  EXPECT_EQ(events, (std::vector<event>{ { "serial_tx", 1, 0x02, 10240 }, { "serial_tx", 1, 0x04, 20480 } }));
  EXPECT_EQ(hw->sci[1].tx_count, 2u);
  EXPECT_EQ(stored(xt_reg::SCI1DRL), 0x00);     // DRL keeps the received byte
}

// With TE clear a byte waits in the holding register until TE is set.
TEST_F(SciTest, HoldingByteWaitsForTe)
{
  configure(0, 10, 0x00);
  send(0, 0x77);
  advance(5000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(sr1(0), 0);
  write_inside(xt_reg::SCI0CR2, te);
  advance(1);
  EXPECT_EQ(sr1(0), tdre);
  advance(1599);
  EXPECT_EQ(events, (std::vector<event>{ { "serial_tx", 0, 0x77, 6600 } }));
}

TEST_F(SciTest, QueuedByteSetsRdrfOneFrameLaterAndASecondOneOverruns)
{
  configure(1, 64, re | te);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x5A);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0xC3);
  advance(10239);
  EXPECT_EQ(sr1(1) & rdrf, 0);
  advance(1);
  EXPECT_EQ(sr1(1), tdre | tc | rdrf);
  EXPECT_EQ(stored(xt_reg::SCI1DRL), 0x5A);
  EXPECT_EQ(events, (std::vector<event>{ { "serial_rx", 1, 0x5A, 10240 } }));
  advance(10240);
  EXPECT_EQ(sr1(1), tdre | tc | rdrf | overrun);
  EXPECT_EQ(stored(xt_reg::SCI1DRL), 0x5A);
  EXPECT_EQ(hw->sci[1].rx_count, 1u);
  EXPECT_EQ(hw->sci[1].dropped, 1u);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(receive(1), 0x5A);
  EXPECT_EQ(sr1(1), tdre | tc);                 // RDRF and OR seen, both cleared
}

// The receive flags clear only by an SR1 read that saw them, then a DRL read.
TEST_F(SciTest, OnlySr1ThenDrlClearsRdrf)
{
  configure(1, 64, re);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x11);
  advance(10240);
  read_inside(xt_reg::SCI1DRL);
  EXPECT_EQ(sr1(1) & rdrf, rdrf);
  read_inside(xt_reg::SCI1SR1);
  EXPECT_EQ(sr1(1) & rdrf, rdrf);
  EXPECT_EQ(read_inside(xt_reg::SCI1DRL), 0x11);
  EXPECT_EQ(sr1(1) & rdrf, 0);

  // A flag raised after the SR1 read survives the DRL read.
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x22);
  read_inside(xt_reg::SCI1SR1);
  advance(10240);
  read_inside(xt_reg::SCI1DRL);
  EXPECT_EQ(sr1(1) & rdrf, rdrf);
  EXPECT_EQ(receive(1), 0x22);
  EXPECT_EQ(sr1(1) & rdrf, 0);
}

TEST_F(SciTest, PeerDivisorDifferentFromSbrGivesFramingError)
{
  configure(0, 103, re);
  hw->cfg_put(xt_cell::sci0_rx_byte, 0x42);     // the peer sends at 104
  advance(16640);
  EXPECT_EQ(sr1(0), tdre | tc | rdrf | fe);
  EXPECT_EQ(stored(xt_reg::SCI0DRL), 0x42);

  read_inside(xt_reg::SCI0DRL);                 // not seen: both flags stay
  EXPECT_EQ(sr1(0), tdre | tc | rdrf | fe);

  uc->reset();
  configure(0, 104, re);
  hw->cfg_put(xt_cell::sci0_rx_byte, 0x42);
  advance(16640);
  EXPECT_EQ(sr1(0), tdre | tc | rdrf);
}

// Bytes arriving while the receiver is off or asleep are counted as dropped.
TEST_F(SciTest, BytesWhileReceiverOffOrAsleepAreDropped)
{
  for (const uint8_t cr2 : { uint8_t(0x00), uint8_t(re | rwu) }) {
    SCOPED_TRACE(int(cr2));
    uc->reset();
    events.clear();
    configure(1, 64, cr2);
    hw->cfg_put(xt_cell::sci1_rx_byte, 0x99);
    advance(10240);
    EXPECT_EQ(sr1(1), tdre | tc);
    EXPECT_EQ(hw->sci[1].dropped, 1u);
    EXPECT_EQ(hw->sci[1].rx_count, 0u);
    EXPECT_TRUE(events.empty());
  }
}

// Enabling RE starts one character of idle line; IDLE needs a byte received
// since the last IDLE, one character after that byte.
TEST_F(SciTest, IdleAfterAReceivedByte)
{
  configure(1, 64, re);
  advance(3 * 10240);
  EXPECT_EQ(sr1(1) & idle, 0);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x01);
  advance(10240);
  EXPECT_EQ(sr1(1) & (rdrf | idle), rdrf);
  advance(10239);
  EXPECT_EQ(sr1(1) & idle, 0);
  advance(1);
  EXPECT_EQ(sr1(1) & idle, idle);
  EXPECT_EQ(receive(1), 0x01);
  EXPECT_EQ(sr1(1) & (rdrf | idle), 0);
  advance(5 * 10240);
  EXPECT_EQ(sr1(1) & idle, 0);
}

// In wake-up mode (RWU) with idle-line wake (WAKE clear), an idle line clears
// RWU; a byte sent after that is received.
TEST_F(SciTest, IdleLineWakesTheReceiver)
{
  configure(1, 64, re);
  write_inside(xt_reg::SCI1CR2, re | rwu);
  advance(10239);
  EXPECT_EQ(stored(xt_reg::SCI1CR2), re | rwu);
  advance(1);
  EXPECT_EQ(stored(xt_reg::SCI1CR2), re);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x31);
  advance(10240);
  EXPECT_EQ(stored(xt_reg::SCI1DRL), 0x31);

  // Address-mark wake (WAKE set) stays asleep.
  uc->reset();
  write_inside(xt_reg::SCI1CR1, 0x08);
  configure(1, 64, re | rwu);
  advance(5 * 10240);
  EXPECT_EQ(stored(xt_reg::SCI1CR2), re | rwu);
}

TEST_F(SciTest, UnmodelledModesHalt)
{
  struct unmodelled_case
  {
    const char *what;
    uint16_t sbr;
    uint16_t offset;
    uint8_t value;
    uint8_t kept;
    const char *report;
  };
  const std::vector<unmodelled_case> cases = {
    { "loop mode", 64, xt_reg::SCI1CR1, 0x80, 0x00, "SCI parity/9-bit/loop framing at register 00d2" },
    { "9-bit frames", 64, xt_reg::SCI0CR1, 0x10, 0x00, "SCI parity/9-bit/loop framing at register 00ca" },
    { "parity", 64, xt_reg::SCI1CR1, 0x02, 0x00, "SCI parity/9-bit/loop framing at register 00d2" },
    { "break", 64, xt_reg::SCI0CR2, 0x0D, te, "SCI transmit break at register 00cb" },  // whole write refused
    { "zero divisor", 0, xt_reg::SCI1DRL, 0x55, 0x00, "SCI transmit with zero divisor at register 00d7" },
  };
  for (const unmodelled_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    configure(c.offset >= xt_reg::SCI1BDH ? 1 : 0, c.sbr, te);
    read_inside(uint16_t(c.offset >= xt_reg::SCI1BDH ? xt_reg::SCI1SR1 : xt_reg::SCI0SR1));
    uc->instPC = 0x1000;
    const output o = capture([&] { write_inside(c.offset, c.value); });
    EXPECT_EQ(o.err, std::string("DA660 unmodelled ") + c.report + ", instruction 1000\n");
    EXPECT_TRUE(hw->model_fault);
    EXPECT_EQ(stored(c.offset), c.kept);
  }
  // A peer byte at divisor 0 halts when its frame would start.
  uc->reset();
  hw->cfg_put(xt_cell::sci1_peer_divisor, 0);
  hw->cfg_put(xt_cell::sci1_rx_byte, 0x10);
  uc->instPC = 0x2000;
  const output o = capture([&] { advance(10); });
  EXPECT_EQ(o.err, "DA660 unmodelled zero external serial divisor at register 00d0, instruction 2000\n");
  EXPECT_TRUE(hw->model_fault);
}

TEST_F(SciTest, CellsThirtyToThirtyThreeCountTransmissions)
{
  configure(0, 2, te);
  configure(1, 1, te);
  for (uint8_t b = 1; b <= 3; b++) {
    send(0, uint8_t(0x10 + b));
    send(1, uint8_t(0x20 + b));
    advance(320);
  }
  EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_count), 3u);
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_tx_count), 3u);
  EXPECT_EQ(hw->cfg_get(xt_cell::sci0_tx_last), 0x13u);
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_tx_last), 0x23u);
  // Cells written by the model stay read-only from outside.
  const output o = capture([&] { hw->cfg_put(xt_cell::sci1_tx_count, 9); });
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_tx_count), 3u);
}

}  // namespace
