// The texts of the model's reports, character for character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcu/reports.h"

namespace {

// Checks the report table against a hand-written copy, going through each kind's numeric value, so
// reordering the enum or the table without the other shows up as a wrong text or register.
TEST(Reports, UnmodelledTextsAndTheirRegisters)
{
  struct report
  {
    xt_unmodelled kind;
    const char *text;
    // Signed and wider than 16 bits, so 0xFFFF stays an ordinary positive value here.
    int32_t reg;
  };
  // Marks reports with no fixed register: SCI framing, for instance, is reported at 00d2 or 00ca,
  // depending on which control register was written.
  const int32_t own = xt_unmodelled_register_of_access;
  const std::vector<report> expected = {
    { xt_unmodelled::read, "read", own },
    { xt_unmodelled::write, "write", own },
    { xt_unmodelled::alternate_calram_mapping, "alternate CALRAM mapping", 0x12 },
    { xt_unmodelled::pwm_channel_enable, "PWM channel enable", 0xC4 },
    { xt_unmodelled::cop_invalid_service, "COP reset request (invalid service)", 0x3F },
    { xt_unmodelled::cop_timeout, "COP timeout reset request", 0x3F },
    { xt_unmodelled::external_atd_trigger, "external ATD trigger configuration", 0x82 },
    { xt_unmodelled::sci_framing, "SCI parity/9-bit/loop framing", own },
    { xt_unmodelled::sci_transmit_break, "SCI transmit break", own },
    { xt_unmodelled::sci_zero_divisor, "SCI transmit with zero divisor", own },
    { xt_unmodelled::zero_peer_divisor, "zero external serial divisor", own },
    { xt_unmodelled::spi_slave_mode, "SPI slave mode", 0xD8 },
    { xt_unmodelled::spi_mode_configuration, "SPI mode configuration", 0xD9 },
    { xt_unmodelled::storage_write_busy, "storage write while busy", 0xDD },
    { xt_unmodelled::unsupported_storage_command, "unsupported storage command", 0xDD },
    { xt_unmodelled::flash_irq_key_access, "flash IRQ/key-access mode", 0x103 },
    { xt_unmodelled::cpu_flash_write, "CPU flash write", own },
    { xt_unmodelled::busy_flash_read, "read from busy flash bank", own },
    { xt_unmodelled::event_trace_limit, "event trace limit", 0xFFFF },
  };
  // Fatal on mismatch, because the loop below indexes the table by kind; an entry added to the
  // table alone also stops here.
  ASSERT_EQ(xt_unmodelled_reports.size(), expected.size());
  for (const report &e : expected) {
    const xt_unmodelled_report &r = xt_unmodelled_reports[std::size_t(e.kind)];
    EXPECT_STREQ(r.text, e.text);
    // The lookup function must agree with the table entry; STREQ compares characters, not
    // pointers.
    EXPECT_STREQ(xt_unmodelled_text(e.kind), e.text);
    EXPECT_EQ(r.reg, e.reg) << e.text;
  }
}

TEST(Reports, LineFormats)
{
  // Both numbers print as four lowercase hex digits, zero-padded: 0x04 gives 0004. The view
  // includes the closing newline.
  EXPECT_EQ(xt_unmodelled_line("read", 0x04, 0x4802).view(), "DA660 unmodelled read at register 0004, instruction 4802\n");
  EXPECT_EQ(xt_unmodelled_line("CPU flash write", 0xC000, 0xF7A0).view(),
            "DA660 unmodelled CPU flash write at register c000, instruction f7a0\n");
  EXPECT_EQ(xt_unmodelled_line("alternate CALRAM mapping", 0x12, 0).view(),
            "DA660 unmodelled alternate CALRAM mapping at register 0012, instruction 0000\n");
  EXPECT_EQ(xt_banked_call_line(0x5000).view(), "DA660 unsupported banked CALL/RTC at 5000\n");
}

TEST(Reports, AnOverlongLineIsCutAndStillEndsTheLine)
{
  const std::string text(400, 'x');
  const xt_line line = xt_unmodelled_line(text.c_str(), 0, 0);
  // A full buffer holds one character less than its size, leaving the last byte for the
  // terminator.
  EXPECT_EQ(line.length, int(sizeof line.text) - 1);
  // The cut falls on the text, so the newline keeps the last counted place.
  EXPECT_EQ(line.view().back(), '\n');
  // Scanning for the terminator must give the same length, so no zero byte comes early or late.
  EXPECT_EQ(std::string(line.c_str()).size(), std::size_t(line.length));
}

}  // namespace
