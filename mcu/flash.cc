// The flash command module of the two flash blocks.
//
// A command is a sequence per block: a word written into the block's window
// (high byte at the even address, then the low byte), the command in FCMD,
// and the launch by writing CBEIF to FSTAT. Every step out of order is an
// access error (ACCERR), a write into a protected address a protection
// violation (PVIOL); neither stops the model. A launched command keeps its
// block busy for a self-timed count of bus cycles and then changes the image
// in memory: an erase fills its 512-byte sector with 0xFF, a program can only
// clear bits.
#include "framework/memory.h"
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t fdivld = 0x80;  // FCLKDIV: divider loaded
constexpr uint8_t bksel = 0x01;   // FCNFG: block select
constexpr uint8_t fcnfg_unmodelled = 0xE0;  // CBEIE, CCIE, KEYACC
// FSTAT
constexpr uint8_t cbeif = 0x80;
constexpr uint8_t ccif = 0x40;
constexpr uint8_t pviol = 0x20;
constexpr uint8_t accerr = 0x10;
constexpr uint8_t fstat_errors = pviol | accerr;
// FPROT
constexpr uint8_t fpopen = 0x80;
constexpr uint8_t fphdis = 0x20;
constexpr uint8_t fphs = 0x18;
constexpr uint8_t fpldis = 0x04;
constexpr uint8_t fpls = 0x03;

constexpr uint8_t sequence_idle = 0;
constexpr uint8_t sequence_high_byte = 1;
constexpr uint8_t sequence_word = 2;

constexpr uint32_t block_offset_mask = 0x7FFF;
constexpr uint32_t block_size = 0x8000;

void access_error(xt_flash_block_state &b)
{
  b.fstat |= accerr;
  b.sequence = sequence_idle;
}

// Register writes abort a sequence that has begun.
void abort_sequence(xt_flash_block_state &b)
{
  if (b.sequence != sequence_idle)
    access_error(b);
}

void reset_sequence(xt_flash_block_state &b)
{
  b.sequence = sequence_idle;
  b.command = 0;
}

// Protection of an address by its block's FPROT image: everything without
// FPOPEN, otherwise the high region at the block's top and the low region at
// its bottom unless disabled.
bool writable(uint8_t fprot, uint32_t address)
{
  const uint32_t a = address & block_offset_mask;
  if (!(fprot & fpopen))
    return false;
  if (!(fprot & fphdis) && a >= block_size - (2048u << ((fprot & fphs) >> 3)))
    return false;
  if (!(fprot & fpldis) && a < (512u << (fprot & fpls)))
    return false;
  return true;
}

// Protection can only grow: the enables can be cleared but not set, and a
// region's size changes only while the region is disabled.
uint8_t new_protection(uint8_t old, uint8_t v)
{
  if (!(old & fphdis))
    v = uint8_t((v & ~fphs) | (old & fphs));
  if (!(old & fpldis))
    v = uint8_t((v & ~fpls) | (old & fpls));
  return uint8_t((v & (fphs | fpls)) | (old & 0x40) | (old & v & (fpopen | fphdis | fpldis)));
}

void launch(xt_boot_hw &hw, xt_flash_block_state &b)
{
  const bool errors = (hw.flash[0].fstat | hw.flash[1].fstat) & fstat_errors;
  if (errors || b.sequence != sequence_word || b.command == 0 || b.busy_countdown) {
    b.fstat |= accerr;
    reset_sequence(b);
    return;
  }
  b.fstat &= uint8_t(~(cbeif | ccif));
  b.busy_countdown = b.command == xt_flash_sector_erase ? xt_flash_erase_cycles : xt_flash_program_cycles;
  read_guard_raised();   // the block's window reads take the hook from now
}

// The launched command of block number k takes effect.
void complete(xt_boot_hw &hw, unsigned k)
{
  xt_flash_block_state &b = hw.flash[k];
  cl_address_space *rom = hw.rom;
  if (b.command == xt_flash_sector_erase) {
    const uint32_t first = b.latched_address & ~(xt_flash_sector_size - 1);
    for (uint32_t i = 0; i < xt_flash_sector_size; i++)
      rom->set(first + i, 0xFF);
    b.erases++;
    hw.emit_event(xt_event_flash_erase, k, first);
  } else if (b.command == xt_flash_word_program) {
    const t_addr a = b.latched_address;
    const uint16_t word = uint16_t(rom->get(a) << 8 | rom->get(a + 1));
    const uint16_t programmed = uint16_t(b.latched_data & word);
    rom->set(a, programmed >> 8);
    rom->set(a + 1, programmed & 0xFF);
    b.programs++;
  }
  b.fstat |= cbeif | ccif;
  reset_sequence(b);
}

}  // namespace

// Both blocks idle with CBEIF and CCIF; each block's protection and the
// security byte come from the image in memory.
void xt_boot_hw::flash_reset()
{
  for (unsigned b = 0; b < xt_flash_block_count; b++) {
    flash[b] = {};
    flash[b].fstat = xt_flash_fstat_reset;
    flash[b].fprot = uint8_t(rom->get(xt_flash_fprot_image_address[b]));
  }
  reg(xt_reg::FSEC) = uint8_t(rom->get(xt_flash_fsec_image_address));
  flash_show_selected();
}

// FCLKDIV loads once; FCNFG selects the block; FPROT, FSTAT and FCMD act on
// the selected block and then show its images.
uint8_t xt_boot_hw::flash_write(unsigned offset, uint8_t value)
{
  xt_flash_block_state &b = flash[reg(xt_reg::FCNFG) & bksel];
  switch (offset) {
  case xt_reg::FCLKDIV:
    return (reg(offset) & fdivld) ? reg(offset) : uint8_t(value | fdivld);
  case xt_reg::FCNFG:
    abort_sequence(b);
    if (value & fcnfg_unmodelled) {
      report_unmodelled(offset, xt_unmodelled::flash_irq_key_access);
    } else {
      reg(offset) = value & bksel;
    }
    break;
  case xt_reg::FPROT:
    abort_sequence(b);
    b.fprot = new_protection(b.fprot, value);
    break;
  case xt_reg::FSTAT:
    if (b.sequence != sequence_idle && b.command == 0)
      access_error(b);
    if (value & fstat_errors) {
      b.fstat &= uint8_t(~(value & fstat_errors));
      reset_sequence(b);
    }
    if (value & cbeif)
      launch(*this, b);
    if (value == 0) {
      b.fstat |= accerr;
      reset_sequence(b);
    }
    break;
  case xt_reg::FCMD:
    if (b.sequence == sequence_word && b.command == 0 &&
        (value == xt_flash_word_program || value == xt_flash_sector_erase)) {
      b.command = value;
    } else {
      access_error(b);
    }
    break;
  default:
    return xt_register_write(xt_register_map[offset], reg(offset), value);
  }
  flash_show_selected();
  return reg(offset);
}

// A word of the selected block latched byte by byte, or an access error or
// protection violation in its status.
void xt_boot_hw::flash_cpu_write(uint32_t address, uint8_t value)
{
  if (!cell(xt_cell::flash_commands)) {
    report_unmodelled(address, xt_unmodelled::cpu_flash_write);
    return;
  }
  const unsigned selected = reg(xt_reg::FCNFG) & bksel;
  xt_flash_block_state &b = flash[selected];
  const bool out_of_order = !(reg(xt_reg::FCLKDIV) & fdivld) || unsigned(xt_flash_block(address)) != selected ||
                            !(b.fstat & cbeif) || b.command != 0 ||
                            (b.sequence == sequence_idle && (address & 1)) ||
                            (b.sequence == sequence_high_byte && address != b.latched_address + 1u) ||
                            b.sequence == sequence_word;
  if (out_of_order) {
    access_error(b);
  } else if (!writable(flash[xt_flash_block(address)].fprot, address)) {
    b.fstat |= pviol;
  } else if (b.sequence == sequence_idle) {
    b.latched_address = uint16_t(address);
    b.latched_data = uint16_t(value << 8);
    b.sequence = sequence_high_byte;
  } else {
    b.latched_data = uint16_t(b.latched_data | value);
    b.sequence = sequence_word;
  }
  flash_show_selected();
}

void xt_boot_hw::flash_advance(uint32_t n)
{
  for (unsigned k = 0; k < xt_flash_block_count; k++) {
    xt_flash_block_state &b = flash[k];
    if (!b.busy_countdown)
      continue;
    if (n < b.busy_countdown) {
      b.busy_countdown -= n;
      continue;
    }
    b.busy_countdown = 0;
    complete(*this, k);
  }
}
