// The SPI master and what fixture cell 18 puts on its bus: a constant byte
// (cell 17), a loopback, or the external 512-byte serial storage chip.
//
// The storage answers the commands of a Microwire serial EEPROM in its
// 512 x 8 organisation, sent as a 16-bit command word in two SPI bytes:
// READ streams successive cells, WRITE takes its data byte and writes it when
// the chip is deselected (PTP bit 3 falls), then stays busy for a self-timed
// 1024 cycles, shown as 0 on its data output PS4. Bytes sent while the chip
// is busy never reach it.
#include "framework/memory.h"
#include "mcu/peripheral_block.h"

namespace {

// SPI0CR1
constexpr uint8_t spe = 0x40;
constexpr uint8_t mstr = 0x10;
// SPI0SR
constexpr uint8_t spif = 0x80;
constexpr uint8_t sptef = 0x20;
constexpr uint8_t sr_stopped = sptef;

// Fixture cell 18.
constexpr uint32_t bus_constant = 0;
constexpr uint32_t bus_loopback = 1;
constexpr uint32_t bus_storage = 2;

// Storage command words: bits 15:9 give the command, bits 8:0 the address.
constexpr uint16_t command_read = 6;
constexpr uint16_t command_write = 5;
constexpr uint16_t command_write_enable = 0x0980;
constexpr uint16_t command_write_disable = 0x0800;
constexpr uint16_t address_mask = xt_storage_size - 1;

constexpr uint8_t idle_bus = 0xFF;

uint16_t command_of(uint16_t word) { return uint16_t(word >> 9); }

// (SPPR + 1) x (2 << SPR) x 8 bus cycles.
uint32_t byte_time(uint8_t br) { return (((br >> 4) & 7) + 1u) * (2u << (br & 7)) * 8; }

void start_transfer(xt_boot_hw &hw, uint8_t byte)
{
  hw.spi.in_flight = byte;
  hw.spi.countdown = byte_time(hw.reg(xt_reg::SPI0BR));
  hw.reg(xt_reg::SPI0SR) |= sptef;
}

// One byte to the selected, ready storage chip; answers the byte it sends back.
uint8_t storage_byte(xt_boot_hw &hw, uint8_t sent)
{
  xt_storage_state &st = hw.storage;
  st.byte_count++;
  if (st.byte_count <= 2) {
    st.command = uint16_t(st.command << 8 | sent);
    if (st.byte_count == 2) {
      const uint16_t c = command_of(st.command);
      if (st.command == command_write_enable)
        st.write_enabled = 1;
      else if (st.command == command_write_disable)
        st.write_enabled = 0;
      else if (c != command_read && c != command_write)
        hw.report_unmodelled(xt_reg::SPI0DR, xt_unmodelled::unsupported_storage_command);
    }
    return idle_bus;
  }
  if (command_of(st.command) == command_read) {
    st.reads++;
    const t_addr a = (st.command + st.byte_count - 3) & address_mask;
    return uint8_t(hw.eeprom->get(a));
  }
  st.data = sent;
  return idle_bus;
}

// storage_busy: the storage's busy countdown in the byte's last cycle.
uint8_t received_byte(xt_boot_hw &hw, uint8_t sent, uint32_t storage_busy)
{
  switch (hw.cell(xt_cell::spi_mode)) {
  case bus_loopback:
    return sent;
  case bus_storage:
    if (hw.storage.selected && storage_busy == 0)
      return storage_byte(hw, sent);
    return idle_bus;
  case bus_constant:
  default:
    return uint8_t(hw.cell(xt_cell::spi_miso));
  }
}

void complete_transfer(xt_boot_hw &hw, uint32_t storage_busy)
{
  xt_spi_state &spi = hw.spi;
  const uint8_t received = received_byte(hw, spi.in_flight, storage_busy);
  spi.bytes++;
  if (hw.reg(xt_reg::SPI0SR) & spif) {
    spi.dropped++;
  } else {
    hw.reg(xt_reg::SPI0DR) = received;
    hw.reg(xt_reg::SPI0SR) |= spif;
  }
  if (spi.pending_full) {
    spi.pending_full = 0;
    start_transfer(hw, spi.pending);
  }
}

}  // namespace

void xt_boot_hw::spi_reset()
{
  spi = {};
  storage = {};
}

// SPI0SR remembers its bits read as set; SPI0DR then clears SPIF if seen.
uint8_t xt_boot_hw::spi_read(unsigned offset)
{
  if (offset == xt_reg::SPI0SR) {
    spi.seen_sr |= reg(offset);
  } else if (offset == xt_reg::SPI0DR && (spi.seen_sr & spif)) {
    reg(xt_reg::SPI0SR) &= uint8_t(~spif);
    spi.seen_sr &= uint8_t(~spif);
  }
  return reg(offset);
}

uint8_t xt_boot_hw::spi_write(unsigned offset, uint8_t value)
{
  const uint8_t old = reg(offset);
  switch (offset) {
  case xt_reg::SPI0CR1:
    if ((value & spe) && !(value & mstr)) {
      report_unmodelled(offset, xt_unmodelled::spi_slave_mode);
      return old;
    }
    if (!(value & spe)) {
      spi.pending_full = 0;
      spi.countdown = 0;
      spi.seen_sr = 0;
      reg(xt_reg::SPI0SR) = sr_stopped;
    }
    return value;
  case xt_reg::SPI0CR2:
    if (value) {
      report_unmodelled(offset, xt_unmodelled::spi_mode_configuration);
      return old;
    }
    return 0;
  case xt_reg::SPI0DR: {
    const uint8_t cr1 = reg(xt_reg::SPI0CR1);
    const bool ready = (cr1 & spe) && (cr1 & mstr) && (reg(xt_reg::SPI0SR) & spi.seen_sr & sptef);
    if (!ready)
      return old;
    spi.seen_sr &= uint8_t(~sptef);
    reg(xt_reg::SPI0SR) &= uint8_t(~sptef);
    if (spi.countdown) {
      spi.pending = value;
      spi.pending_full = 1;
    } else {
      start_transfer(*this, value);
    }
    return old;
  }
  default:
    return xt_register_write(xt_register_map[offset], old, value);
  }
}

// The storage's busy countdown has already fallen by the whole advance; a
// byte that completes inside it sees the countdown of its own last cycle, as
// it would stepped cycle by cycle.
void xt_boot_hw::spi_advance(uint32_t n, uint32_t storage_busy)
{
  uint32_t elapsed = 0;
  while (n > 0 && spi.countdown) {
    const uint32_t d = n < spi.countdown ? n : spi.countdown;
    n -= d;
    elapsed += d;
    spi.countdown -= d;
    if (spi.countdown == 0)
      complete_transfer(*this, storage_busy > elapsed ? storage_busy - elapsed : 0);
  }
}

// Chip select on PTP bit 3 while the storage is on the bus. The write of a
// WRITE command happens at the deselect.
void xt_boot_hw::storage_chip_select(bool selected)
{
  xt_storage_state &st = storage;
  if (selected) {
    st.selected = 1;
    st.command = 0;
    st.byte_count = 0;
    st.data = 0;
    return;
  }
  // A falling select line with no selection (it rose while the storage was
  // off the bus) writes nothing.
  if (!st.selected)
    return;
  const bool write = st.byte_count >= 3 && command_of(st.command) == command_write;
  if (write && st.write_enabled) {
    if (st.busy_countdown) {
      report_unmodelled(xt_reg::SPI0DR, xt_unmodelled::storage_write_busy);
      return;
    }
    const uint16_t address = st.command & address_mask;
    eeprom->set(address, st.data);
    st.writes++;
    st.busy_countdown = xt_storage_write_cycles;
    emit_event(xt_event_storage_write, address, st.data);
  }
  st.selected = 0;
}
