// The SPI master and what sits on its bus: the constant byte, the loopback
// and the external storage chip with its commands, self-timed write and
// ready/busy output on PS4.
#include <gtest/gtest.h>

#include <vector>

#include "mcu/tests/periph_fixture.h"

namespace {

constexpr uint8_t spif = 0x80, sptef = 0x20;
constexpr uint8_t master = 0x50;   // SPE, MSTR
constexpr uint8_t select_line = 0x08;
constexpr uint8_t ps4 = 0x10;

class SpiTest : public PeriphTest
{
protected:
  void SetUp() override
  {
    PeriphTest::SetUp();
    enable();
  }
  void enable(uint8_t br = 0)
  {
    write_inside(xt_reg::SPI0CR1, master);
    write_inside(xt_reg::SPI0BR, br);
    write_inside(xt_reg::DDRP, select_line);
  }
  // The firmware's byte transfer: SPTEF seen, SPI0DR written, the byte time
  // passes, SPIF seen, SPI0DR read.
  uint8_t transfer(uint8_t byte, uint32_t byte_time = 16)
  {
    read_inside(xt_reg::SPI0SR);
    write_inside(xt_reg::SPI0DR, byte);
    advance(byte_time);
    read_inside(xt_reg::SPI0SR);
    return read_inside(xt_reg::SPI0DR);
  }
  void select() { write_inside(xt_reg::PTP, select_line); }
  void deselect() { write_inside(xt_reg::PTP, 0); }
  std::vector<uint8_t> sequence(std::initializer_list<uint8_t> bytes)
  {
    select();
    std::vector<uint8_t> received;
    for (uint8_t b : bytes)
      received.push_back(transfer(b));
    deselect();
    return received;
  }
  bool ps4_pin() { return read_inside(xt_reg::PTS) & ps4; }
};

// (SPPR + 1) x (2 << SPR) x 8 bus cycles per byte.
TEST_F(SpiTest, ByteTimeFromTheBaudRegister)
{
  struct baud_case
  {
    uint8_t br;
    uint32_t cycles;
  };
  const std::vector<baud_case> cases = { { 0x00, 16 }, { 0x03, 128 }, { 0x12, 128 }, { 0x40, 80 }, { 0x77, 16384 } };
  for (const baud_case &c : cases) {
    SCOPED_TRACE(int(c.br));
    uc->reset();
    enable(c.br);
    hw->cfg_put(xt_cell::spi_mode, 1);
    read_inside(xt_reg::SPI0SR);
    write_inside(xt_reg::SPI0DR, 0x3C);
    EXPECT_EQ(stored(xt_reg::SPI0SR), sptef);   // free again at once
    advance(c.cycles - 1);
    EXPECT_EQ(stored(xt_reg::SPI0SR), sptef);
    advance(1);
    EXPECT_EQ(stored(xt_reg::SPI0SR), spif | sptef);
    EXPECT_EQ(stored(xt_reg::SPI0DR), 0x3C);
  }
}

TEST_F(SpiTest, BusModesGiveTheReceivedByte)
{
  EXPECT_EQ(transfer(0x12), 0xFF);              // cell 18 = 0, cell 17 = 255
  hw->cfg_put(xt_cell::spi_miso, 0x5A);
  EXPECT_EQ(transfer(0x12), 0x5A);
  hw->cfg_put(xt_cell::spi_mode, 1);
  EXPECT_EQ(transfer(0x12), 0x12);
  EXPECT_EQ(transfer(0xE7), 0xE7);
  hw->cfg_put(xt_cell::spi_mode, 2);
  EXPECT_EQ(transfer(0x12), 0xFF);              // storage not selected
  EXPECT_EQ(hw->spi.bytes, 5u);
}

// SPI0DR takes a byte only after an SPI0SR read saw SPTEF; a byte written
// while one is in flight waits; a byte completing while SPIF stands is
// dropped, SPI0DR keeping the older one.
TEST_F(SpiTest, TransmitAcceptanceQueueingAndDrops)
{
  hw->cfg_put(xt_cell::spi_mode, 1);
  write_inside(xt_reg::SPI0DR, 0x01);           // no status read: ignored
  advance(100);
  EXPECT_EQ(hw->spi.bytes, 0u);

  read_inside(xt_reg::SPI0SR);
  write_inside(xt_reg::SPI0DR, 0x02);           // in flight
  write_inside(xt_reg::SPI0DR, 0x03);           // the read was used: ignored
  read_inside(xt_reg::SPI0SR);
  write_inside(xt_reg::SPI0DR, 0x04);           // pending
  EXPECT_EQ(stored(xt_reg::SPI0SR), 0x00);
  read_inside(xt_reg::SPI0SR);
  write_inside(xt_reg::SPI0DR, 0x05);           // SPTEF clear: ignored
  advance(16);
  EXPECT_EQ(stored(xt_reg::SPI0DR), 0x02);
  EXPECT_EQ(stored(xt_reg::SPI0SR), spif | sptef);
  advance(16);
  EXPECT_EQ(stored(xt_reg::SPI0DR), 0x02);      // SPIF stood: 0x04 dropped
  EXPECT_EQ(hw->spi.bytes, 2u);
  EXPECT_EQ(hw->spi.dropped, 1u);

  // SPIF clears only by an SPI0SR read that saw it, then SPI0DR.
  read_inside(xt_reg::SPI0DR);
  EXPECT_EQ(stored(xt_reg::SPI0SR), spif | sptef);
  read_inside(xt_reg::SPI0SR);
  read_inside(xt_reg::SPI0DR);
  EXPECT_EQ(stored(xt_reg::SPI0SR), sptef);
}

TEST_F(SpiTest, ClearingSpeStopsTheTransfer)
{
  hw->cfg_put(xt_cell::spi_mode, 1);
  read_inside(xt_reg::SPI0SR);
  write_inside(xt_reg::SPI0DR, 0x02);
  read_inside(xt_reg::SPI0SR);
  write_inside(xt_reg::SPI0DR, 0x04);
  write_inside(xt_reg::SPI0CR1, 0x10);
  EXPECT_EQ(stored(xt_reg::SPI0SR), sptef);
  advance(100);
  EXPECT_EQ(hw->spi.bytes, 0u);
  write_inside(xt_reg::SPI0CR1, master);
  write_inside(xt_reg::SPI0DR, 0x06);           // the seen bits went too
  advance(100);
  EXPECT_EQ(hw->spi.bytes, 0u);
}

// Write enable, then a WRITE: the cell changes at the deselect, with its
// event, and the chip is busy for 1024 cycles, PS4 reading 0 while it is
// selected and the fixture byte while it is not.
TEST_F(SpiTest, StorageWriteWithItsBusyTime)
{
  hw->cfg_put(xt_cell::spi_mode, 2);
  hw->cfg_put(xt_cell::input_ps, 0x10);
  EXPECT_EQ(sequence({ 0x09, 0x80 }), (std::vector<uint8_t>{ 0xFF, 0xFF }));
  EXPECT_EQ(hw->storage.write_enabled, 1);
  select();
  EXPECT_EQ(transfer(0x0A), 0xFF);
  EXPECT_EQ(transfer(0x05), 0xFF);
  EXPECT_EQ(transfer(0x5A), 0xFF);
  EXPECT_EQ(hw->eeprom->get(5), 0xFFu);
  const unsigned long long at = hw->bus_cycles;
  deselect();
  EXPECT_EQ(hw->eeprom->get(5), 0x5Au);
  EXPECT_EQ(events, (std::vector<event>{ { "storage_write", 5, 0x5A, at } }));
  EXPECT_EQ(hw->storage.writes, 1u);

  hw->cfg_put(xt_cell::input_ps, 0x00);
  EXPECT_FALSE(ps4_pin());                      // deselected: the fixture byte
  hw->cfg_put(xt_cell::input_ps, 0x10);
  EXPECT_TRUE(ps4_pin());
  select();
  EXPECT_FALSE(ps4_pin());                      // selected and busy
  advance(1023);
  EXPECT_FALSE(ps4_pin());
  advance(1);
  EXPECT_TRUE(ps4_pin());                       // ready
  hw->cfg_put(xt_cell::input_ps, 0x00);
  EXPECT_TRUE(ps4_pin());
  deselect();
  EXPECT_FALSE(hw->model_fault);
}

// Bytes sent while the chip is busy never reach it: the WRITE is lost
// without a fault; so is a WRITE without the enable, and one after EWDS.
TEST_F(SpiTest, LostWrites)
{
  hw->cfg_put(xt_cell::spi_mode, 2);
  sequence({ 0x09, 0x80 });
  sequence({ 0x0A, 0x05, 0x5A });
  advance(100);
  sequence({ 0x0A, 0x06, 0x66 });               // while busy
  EXPECT_EQ(hw->eeprom->get(6), 0xFFu);
  advance(1024);
  sequence({ 0x0A, 0x06 });                     // no data byte
  EXPECT_EQ(hw->eeprom->get(6), 0xFFu);
  sequence({ 0x08, 0x00 });                     // write disable
  EXPECT_EQ(hw->storage.write_enabled, 0);
  sequence({ 0x0A, 0x07, 0x77 });
  EXPECT_EQ(hw->eeprom->get(7), 0xFFu);
  EXPECT_EQ(hw->storage.writes, 1u);
  EXPECT_EQ(events_of("storage_write").size(), 1u);
  EXPECT_FALSE(hw->model_fault);

  // Without the storage on the bus the select line does nothing.
  hw->cfg_put(xt_cell::spi_mode, 0);
  sequence({ 0x09, 0x80 });
  sequence({ 0x0A, 0x08, 0x88 });
  EXPECT_EQ(hw->eeprom->get(8), 0xFFu);
  EXPECT_EQ(hw->storage.write_enabled, 0);
}

// A select line that rose while the storage was off the bus and falls
// after it came on writes nothing, even after an earlier WRITE.
TEST_F(SpiTest, DeselectWithoutSelectionWritesNothing)
{
  hw->cfg_put(xt_cell::spi_mode, 2);
  sequence({ 0x09, 0x80 });
  sequence({ 0x0A, 0x05, 0x5A });
  advance(1024);
  hw->cfg_put(xt_cell::spi_mode, 0);
  select();
  hw->cfg_put(xt_cell::spi_mode, 2);
  deselect();
  EXPECT_EQ(hw->storage.writes, 1u);
  EXPECT_FALSE(hw->model_fault);
}

// A byte that completes inside one advance sees the storage as it stood in
// the byte's own last cycle, whatever the advance's length: busy (0xFF, not
// counted) while the self-timed write still runs then, ready once it ended.
TEST_F(SpiTest, AByteCompletingInsideAnAdvanceSeesTheBusyTimeOfItsCycle)
{
  struct advance_case
  {
    uint32_t busy_left;   // busy cycles left when the byte starts (16 cycles)
    uint32_t advance;     // cycles given in one piece from the start
    bool taken;
  };
  const std::vector<advance_case> cases = {
    { 20, 30, false }, { 17, 17, false }, { 17, 64, false },
    { 16, 30, true },  { 15, 16, true },  { 1, 30, true },
  };
  for (const advance_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.busy_left) + " busy cycles, advance " + std::to_string(c.advance));
    for (const bool stepped : { false, true }) {
      uc->reset();
      enable();
      hw->cfg_put(xt_cell::spi_mode, 2);
      sequence({ 0x09, 0x80 });
      sequence({ 0x0A, 0x05, 0x5A });
      advance(xt_storage_write_cycles - c.busy_left);
      ASSERT_EQ(hw->storage.busy_countdown, c.busy_left);
      select();
      const uint32_t bytes = hw->spi.bytes;
      read_inside(xt_reg::SPI0SR);
      write_inside(xt_reg::SPI0DR, 0x0C);
      if (stepped)
        for (uint32_t i = 0; i < c.advance; i++)
          advance(1);
      else
        advance(c.advance);
      EXPECT_EQ(hw->storage.byte_count, c.taken ? 1u : 0u) << (stepped ? "stepped" : "in one advance");
      EXPECT_EQ(hw->spi.bytes, bytes + 1);
    }
  }
}

TEST_F(SpiTest, ReadReturnsSuccessiveCellsWrappingAt512)
{
  hw->cfg_put(xt_cell::spi_mode, 2);
  for (t_addr a = 0; a < 512; a++)
    hw->eeprom->set(a, uint8_t(a * 7 + 1));
  EXPECT_EQ(sequence({ 0x0C, 0x05, 0x00, 0x00 }), (std::vector<uint8_t>{ 0xFF, 0xFF, 36, 43 }));
  EXPECT_EQ(sequence({ 0x0D, 0xFE, 0x00, 0x00, 0x00 }),
            (std::vector<uint8_t>{ 0xFF, 0xFF, uint8_t(510 * 7 + 1), uint8_t(511 * 7 + 1), 1 }));
  EXPECT_EQ(hw->storage.reads, 5u);
  EXPECT_FALSE(hw->model_fault);
}

TEST_F(SpiTest, UnmodelledModesAndCommandsHalt)
{
  struct unmodelled_case
  {
    const char *what;
    uint16_t offset;
    uint8_t value;
    const char *report;
  };
  const std::vector<unmodelled_case> cases = {
    { "slave mode", xt_reg::SPI0CR1, 0x40, "SPI slave mode at register 00d8" },
    { "mode configuration", xt_reg::SPI0CR2, 0x01, "SPI mode configuration at register 00d9" },
  };
  for (const unmodelled_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    enable();
    const uint8_t old = stored(c.offset);
    uc->instPC = 0x1000;
    const output o = capture([&] { write_inside(c.offset, c.value); });
    EXPECT_EQ(o.err, std::string("DA660 unmodelled ") + c.report + ", instruction 1000\n");
    EXPECT_EQ(stored(c.offset), old);
  }
  // The erase commands (ERASE, ERAL, WRAL) and other words are unsupported.
  for (const uint8_t first : { uint8_t(0x0E), uint8_t(0x09), uint8_t(0x02), uint8_t(0x04) }) {
    SCOPED_TRACE(int(first));
    uc->reset();
    enable();
    hw->cfg_put(xt_cell::spi_mode, 2);
    select();
    transfer(first);
    EXPECT_FALSE(hw->model_fault);
    uc->instPC = 0x2000;
    const output o = capture([&] { transfer(0x00); });
    EXPECT_EQ(o.err, "DA660 unmodelled unsupported storage command at register 00dd, instruction 2000\n");
  }
}

}  // namespace
