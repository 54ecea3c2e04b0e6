// Texts of the DA660 model's reports. Every message goes to standard error and
// begins "DA660 "; the formatters build the line in a fixed buffer, so a report
// allocates nothing and never takes a format from outside.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

// One formatted line, terminated by a new line (cut short if it overflows).
struct xt_line
{
  char text[160];
  int length;

  const char *c_str() const { return text; }
  std::string_view view() const { return { text, std::size_t(length) }; }
  void print(FILE *to = stderr) const { fwrite(text, 1, std::size_t(length), to); }
};

// What an unmodelled access or feature is reported as.
enum class xt_unmodelled : uint8_t
{
  read,
  write,
  alternate_calram_mapping,
  pwm_channel_enable,
  cop_invalid_service,
  cop_timeout,
  external_atd_trigger,
  sci_framing,
  sci_transmit_break,
  sci_zero_divisor,
  zero_peer_divisor,
  spi_slave_mode,
  spi_mode_configuration,
  storage_write_busy,
  unsupported_storage_command,
  flash_irq_key_access,
  cpu_flash_write,
  busy_flash_read,
  event_trace_limit,
};

inline constexpr int xt_unmodelled_register_of_access = -1;

struct xt_unmodelled_report
{
  xt_unmodelled kind;
  const char *text;
  int32_t reg;  // register the report names, or xt_unmodelled_register_of_access
};

// The register is the access's own where it varies: the offset of an unmapped
// access, the SCI register written, the SCI's BDH for a zero peer divisor, the
// flash address.
inline constexpr std::array<xt_unmodelled_report, 19> xt_unmodelled_reports = { {
    { xt_unmodelled::read, "read", xt_unmodelled_register_of_access },
    { xt_unmodelled::write, "write", xt_unmodelled_register_of_access },
    { xt_unmodelled::alternate_calram_mapping, "alternate CALRAM mapping", 0x12 },
    { xt_unmodelled::pwm_channel_enable, "PWM channel enable", 0xC4 },
    { xt_unmodelled::cop_invalid_service, "COP reset request (invalid service)", 0x3F },
    { xt_unmodelled::cop_timeout, "COP timeout reset request", 0x3F },
    { xt_unmodelled::external_atd_trigger, "external ATD trigger configuration", 0x82 },
    { xt_unmodelled::sci_framing, "SCI parity/9-bit/loop framing", xt_unmodelled_register_of_access },
    { xt_unmodelled::sci_transmit_break, "SCI transmit break", xt_unmodelled_register_of_access },
    { xt_unmodelled::sci_zero_divisor, "SCI transmit with zero divisor", xt_unmodelled_register_of_access },
    { xt_unmodelled::zero_peer_divisor, "zero external serial divisor", xt_unmodelled_register_of_access },
    { xt_unmodelled::spi_slave_mode, "SPI slave mode", 0xD8 },
    { xt_unmodelled::spi_mode_configuration, "SPI mode configuration", 0xD9 },
    { xt_unmodelled::storage_write_busy, "storage write while busy", 0xDD },
    { xt_unmodelled::unsupported_storage_command, "unsupported storage command", 0xDD },
    { xt_unmodelled::flash_irq_key_access, "flash IRQ/key-access mode", 0x103 },
    { xt_unmodelled::cpu_flash_write, "CPU flash write", xt_unmodelled_register_of_access },
    { xt_unmodelled::busy_flash_read, "read from busy flash bank", xt_unmodelled_register_of_access },
    { xt_unmodelled::event_trace_limit, "event trace limit", 0xFFFF },
} };

static_assert([] {
  for (std::size_t i = 0; i < xt_unmodelled_reports.size(); i++)
    if (std::size_t(xt_unmodelled_reports[i].kind) != i)
      return false;
  return true;
}());

constexpr const char *xt_unmodelled_text(xt_unmodelled kind)
{
  return xt_unmodelled_reports[std::size_t(kind)].text;
}

// "DA660 unmodelled <text> at register <reg>, instruction <pc>\n"; reg and pc
// in at least four lower-case hex digits.
xt_line xt_unmodelled_line(const char *text, uint32_t reg, uint32_t pc);

// "DA660 unsupported banked CALL/RTC at <pc>\n", the controller's refusal.
xt_line xt_banked_call_line(uint32_t pc);
