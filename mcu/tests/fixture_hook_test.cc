// The fixture cells written through the block's hook: what each write keeps,
// what it prints, and the receive queues it fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcu/tests/da660_fixture.h"

namespace {

// Drives the same write rules through the running block, where an accepted value is really stored
// and a refusal is really printed. Most writes go through cfg_put, and the last test goes through
// the configuration memory to show that both ways meet the same limits and messages. Each table
// case resets the controller, places its starting values, captures the output of one write and
// then reads the cell back. The queue test follows serial bytes from the cell into the receive
// queue, up to the full queue and the reset that empties it.
const std::string outside(unsigned index, unsigned limit)
{
  return "DA660 fixture input " + std::to_string(index) + " outside 0.." + std::to_string(limit) + "; unchanged\n";
}

const std::string pt1_running = "DA660 stop the PT1 fixture before changing its timing\n";
const std::string pt1_invalid = "DA660 invalid PT1 pulse fixture; not started\n";

TEST_F(Da660Test, FixtureWritesKeepRefuseAndReport)
{
  struct cell_case
  {
    const char *what;
    std::vector<std::pair<unsigned, uint32_t>> before;  // stored unchecked first
    unsigned index;
    uint32_t value;
    uint32_t kept;
    std::string err;
  };
  // A case with no starting values begins at the reset values, so a refused write to cell 3 leaves
  // 512 and one to cell 28 leaves 104. An empty err does not mean success: cells 35 to 41 refuse
  // silently, and there only the kept value tells the outcome.
  const std::vector<cell_case> cases = {
    { "adc above its range", {}, 3, 1024, 512, outside(3, 1023) },
    { "adc at its limit", {}, 3, 1023, 1023, "" },
    { "port byte above its range", {}, 12, 256, 0, outside(12, 255) },
    { "spi mode 3", {}, 18, 3, 0, outside(18, 2) },
    { "peer divisor above its range", {}, 28, 8192, 104, outside(28, 8191) },
    { "flash commands 2", {}, 34, 2, 0, outside(34, 1) },
    { "event trace 2", {}, 25, 2, 0, outside(25, 1) },
    { "pt1 timing while the train runs", { { 24, 1 } }, 20, 100, 25600, pt1_running },
    { "pt1 timing out of range while it runs", { { 24, 1 } }, 21, 65, 11, outside(21, 64) + pt1_running },
    { "pt1 timing while stopped", {}, 23, 7, 7, "" },
    { "pt1 start with low width equal to the interval", { { 20, 51200 } }, 24, 1, 0, pt1_invalid },
    { "pt1 start with every-Nth 1", { { 21, 1 } }, 24, 1, 0, pt1_invalid },
    { "pt1 start with interval 31", { { 19, 31 }, { 20, 10 } }, 24, 1, 0, pt1_invalid },
    { "pt1 start valid", {}, 24, 1, 1, "" },
    { "pt1 start while it runs", { { 24, 1 } }, 24, 1, 1, "" },
    { "pt1 run 2", {}, 24, 2, 0, outside(24, 1) },
    { "sci byte above its range", {}, 26, 300, 0, outside(26, 255) },
    { "read-only transmit count", {}, 31, 5, 0, "" },
    { "read-only transmit byte", { { 32, 9 } }, 32, 5, 9, "" },
    { "read-only pt2 edges", {}, 38, 5, 0, "" },
    { "pending interval below 1024", {}, 35, 1023, 0, "" },
    { "pending interval 1024", {}, 35, 1024, 1024, "" },
    { "pending interval 0", { { 35, 2048 } }, 35, 0, 0, "" },
    { "pt2 period 999", {}, 36, 999, 0, "" },
    { "pt2 period 1000", {}, 36, 1000, 1000, "" },
    { "pt2 period above 16000000", {}, 36, 16000001, 0, "" },
    { "continuous 2", {}, 37, 2, 0, "" },
    { "ripple 256", {}, 39, 256, 0, "" },
    { "relay 1", {}, 40, 1, 1, "" },
    { "coil ack 2", {}, 41, 2, 0, "" },
    { "cell 0 takes anything", {}, 0, 12345, 12345, "" },
  };
  for (const cell_case &c : cases) {
    SCOPED_TRACE(c.what);
    uc->reset();
    // cfg_set gets round the refusals that cfg_put applies; without it the read-only cell 32 could
    // not be given the 9 that its case expects to survive.
    for (const auto &[index, value] : c.before)
      hw->cfg_set(index, value);
    // Only the write under test is captured, so the reset and the starting values cannot add to
    // the compared text.
    const output o = capture([&] { hw->cfg_put(c.index, c.value); });
    EXPECT_EQ(hw->cfg_get(c.index), c.kept);
    EXPECT_EQ(hw->cfg_peek(c.index), c.kept);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    // A refused write is an ordinary outcome and must not count as a model fault; the block also
    // stays on, even when cell 0 takes 12345.
    EXPECT_FALSE(hw->model_fault);
    EXPECT_TRUE(hw->on);
  }
}

TEST_F(Da660Test, SciBytesQueueUpTo4096)
{
  hw->cfg_put(xt_cell::sci0_rx_byte, 0x41);
  EXPECT_EQ(hw->sci[0].rx_queue.size(), 1u);
  EXPECT_EQ(hw->sci[0].rx_queue.front(), 0x41);
  EXPECT_TRUE(hw->sci[1].rx_queue.empty());

  // The values run through 0 to 255 sixteen times, so the oldest byte is 0x00 and the newest 0xFF.
  // That makes it visible below that the 4097th byte, 0x99, neither pushes out the front nor
  // replaces the cell's value.
  output o = capture([&] {
    for (unsigned i = 0; i < 4096; i++)
      hw->cfg_put(xt_cell::sci1_rx_byte, i & 0xFF);
  });
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(hw->sci[1].rx_queue.size(), 4096u);
  o = capture([&] { hw->cfg_put(xt_cell::sci1_rx_byte, 0x99); });
  EXPECT_EQ(o.err, "DA660 serial input queue full\n");
  EXPECT_EQ(hw->sci[1].rx_queue.size(), 4096u);
  EXPECT_EQ(hw->cfg_get(xt_cell::sci1_rx_byte), 0xFFu);   // the last byte queued
  EXPECT_EQ(hw->sci[1].rx_queue.front(), 0x00);

  uc->reset();
  EXPECT_TRUE(hw->sci[0].rx_queue.empty());
  EXPECT_TRUE(hw->sci[1].rx_queue.empty());
}

TEST_F(Da660Test, FixtureWritesThroughTheConfigurationSpace)
{
  // The console reaches the same hook through the configuration memory.
  const output o = capture([&] { hw->cfg->write(xt_cell::adc7, 2000); });
  // The ADC cells start at index 1, so adc7 is cell 8, and that index is the one printed.
  EXPECT_EQ(o.err, outside(8, 1023));
  EXPECT_EQ(hw->cfg->read(xt_cell::adc7), 512u);
  // An accepted value written this way must be visible through the block's own cfg_get.
  hw->cfg->write(xt_cell::adc7, 100);
  EXPECT_EQ(hw->cfg_get(xt_cell::adc7), 100u);
  EXPECT_STREQ(hw->cfg_help(xt_cell::pt1_run), "PT1 fixture: 1 starts, 0 stops; no firmware/RAM edits");
  EXPECT_STREQ(hw->cfg_help(99), "Driven GPIO input byte: PA, PB, PE, PT, PS, PP, PK7, PTAD");
}

}  // namespace
