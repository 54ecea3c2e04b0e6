// The register map against a transcription of the modelled register list, kept
// in the shapes the list comes in: the modelled ranges, the reset values, the
// read and write rules, the registers each module names. A slip in the map or
// in the transcription shows as a difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mcu/register_map.h"

namespace {

// Both ends are included, so a single register has first equal to last.
struct range
{
  int first;
  int last;
};

// A plain scan that needs no sorted list and tolerates adjoining ranges. An empty list contains
// nothing.
bool in_ranges(const std::vector<range> &ranges, int offset)
{
  for (const range &r : ranges)
    if (offset >= r.first && offset <= r.last)
      return true;
  return false;
}

TEST(RegisterMap, ModelledOffsetsAreExactlyTheListed152)
{
  // The gaps matter as much as the ranges: 0x8C and 0x8E are unmodelled between modelled
  // neighbours, and so is 0xDC between SPI0SR and SPI0DR.
  const std::vector<range> modelled = {
    { 0x00, 0x03 }, { 0x08, 0x09 }, { 0x12, 0x12 }, { 0x1E, 0x27 }, { 0x32, 0x35 }, { 0x37, 0x3C },
    { 0x3F, 0x5F }, { 0x66, 0x67 }, { 0x76, 0x77 }, { 0x82, 0x86 }, { 0x8B, 0x8B }, { 0x8D, 0x8D },
    { 0x8F, 0x9F }, { 0xAC, 0xC4 }, { 0xC8, 0xDB }, { 0xDD, 0xDD }, { 0xE0, 0xE2 }, { 0xE8, 0xEA },
    { 0xEE, 0xEE }, { 0xF0, 0xF2 }, { 0xF8, 0xF8 }, { 0x100, 0x106 },
  };
  int count = 0;
  for (int offset = 0; offset < 0x200; offset++) {
    const bool expected = in_ranges(modelled, offset);
    count += expected;
    EXPECT_EQ(xt_is_modelled_register(offset), expected) << std::hex << "offset 0x" << offset;
    // The predicate and the table's module field must agree: an unmodelled entry has module none,
    // and a modelled one has an owner.
    EXPECT_EQ(xt_register_map[offset].module != xt_module::none, expected) << std::hex << "offset 0x" << offset;
  }
  EXPECT_EQ(count, 152);
  EXPECT_EQ(xt_modelled_register_count, 152);
  // The predicate also has to answer for offsets beyond the 0x200 walked above, up to the top of
  // the 16-bit address space.
  EXPECT_FALSE(xt_is_modelled_register(0x200));
  EXPECT_FALSE(xt_is_modelled_register(0xFFFF));
}

TEST(RegisterMap, UnmodelledOffsetsRefuseEveryWrite)
{
  for (int offset = 0; offset < 0x200; offset++) {
    if (xt_is_modelled_register(offset))
      continue;
    const xt_register &r = xt_register_map[offset];
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(r.reset, 0);
    // 0x5A and 0xA5 differ in every bit, so even one bit taken from the new value would show.
    EXPECT_EQ(xt_register_write(r, 0x5A, 0xA5), 0x5A);
  }
}

// Register names by offset. Registers known only by a description (CALRAM
// mapping, no function, PWM enable, 0x102) stay out.
TEST(RegisterMap, NamesSitAtTheirOffsets)
{
  // One row is a run of equally wide registers without a gap. A change of width or a hole in the
  // offsets starts a new row, as TCNT does between OC7D and TSCR1.
  struct named
  {
    int first;
    std::vector<const char *> names;  // consecutive registers
    int width;
  };
  const std::vector<named> rows = {
    { 0x00, { "PORTA", "PORTB", "DDRA", "DDRB" }, 1 },
    { 0x08, { "PORTE", "DDRE" }, 1 },
    { 0x1E, { "INTCR", "HPRIO" }, 1 },
    { 0x32, { "PORTK", "DDRK", "SYNR", "REFDV" }, 1 },
    { 0x37, { "CRGFLG", "CRGINT", "CLKSEL", "PLLCTL", "RTICTL", "COPCTL" }, 1 },
    { 0x3F, { "ARMCOP", "TIOS", "CFORC", "OC7M", "OC7D" }, 1 },
    { 0x44, { "TCNT" }, 2 },
    { 0x46, { "TSCR1", "TTOV", "TCTL1", "TCTL2", "TCTL3", "TCTL4", "TIE", "TSCR2", "TFLG1", "TFLG2" }, 1 },
    { 0x50, { "TC0", "TC1", "TC2", "TC3", "TC4", "TC5", "TC6", "TC7" }, 2 },
    { 0x66, { "MCCTL", "MCFLG" }, 1 },
    { 0x76, { "MCCNT" }, 2 },
    { 0x82, { "ATDCTL2", "ATDCTL3", "ATDCTL4", "ATDCTL5", "ATDSTAT0" }, 1 },
    { 0x8B, { "ATDSTAT1" }, 1 },
    { 0x8D, { "ATDDIEN" }, 1 },
    { 0x8F, { "PORTAD" }, 1 },
    { 0x90, { "ATDDR0", "ATDDR1", "ATDDR2", "ATDDR3", "ATDDR4", "ATDDR5", "ATDDR6", "ATDDR7" }, 2 },
    { 0xAC, { "PWMCNT0", "PWMCNT1", "PWMCNT2", "PWMCNT3", "PWMCNT4", "PWMCNT5", "PWMCNT6", "PWMCNT7" }, 1 },
    { 0xB4, { "PWMPER0", "PWMPER1", "PWMPER2", "PWMPER3", "PWMPER4", "PWMPER5", "PWMPER6", "PWMPER7" }, 1 },
    { 0xBC, { "PWMDTY0", "PWMDTY1", "PWMDTY2", "PWMDTY3", "PWMDTY4", "PWMDTY5", "PWMDTY6", "PWMDTY7" }, 1 },
    { 0xC8, { "SCI0BDH", "SCI0BDL", "SCI0CR1", "SCI0CR2", "SCI0SR1", "SCI0SR2", "SCI0DRH", "SCI0DRL" }, 1 },
    { 0xD0, { "SCI1BDH", "SCI1BDL", "SCI1CR1", "SCI1CR2", "SCI1SR1", "SCI1SR2", "SCI1DRH", "SCI1DRL" }, 1 },
    { 0xD8, { "SPI0CR1", "SPI0CR2", "SPI0BR", "SPI0SR" }, 1 },
    { 0xDD, { "SPI0DR" }, 1 },
    { 0xE0, { "PTT", "PTIT", "DDRT" }, 1 },
    { 0xE8, { "PTS", "PTIS", "DDRS" }, 1 },
    { 0xF0, { "PTP", "PTIP", "DDRP" }, 1 },
    { 0x100, { "FCLKDIV", "FSEC" }, 1 },
    { 0x103, { "FCNFG", "FPROT", "FSTAT", "FCMD" }, 1 },
  };
  for (const named &row : rows) {
    for (std::size_t i = 0; i < row.names.size(); i++) {
      // Every byte of a wide register carries the name, width and first offset of the whole. TC3
      // has i = 3 and width 2, so its base is 0x50 + 6 = 0x56, and the entries at 0x56 and 0x57
      // must both say TC3 with base 0x56.
      const int base = row.first + int(i) * row.width;
      for (int b = 0; b < row.width; b++) {
        const xt_register &r = xt_register_map[base + b];
        EXPECT_STREQ(r.name, row.names[i]) << std::hex << "offset 0x" << base + b;
        EXPECT_EQ(r.base, base) << row.names[i];
        EXPECT_EQ(r.width, row.width) << row.names[i];
      }
    }
  }
  // Ties a few named constants to the same offsets. TFLG1 is the ninth name of the row at 0x46, so
  // 0x46 + 8 = 0x4E; TC7 is the eighth two-byte register from 0x50, so 0x50 + 14 = 0x5E.
  EXPECT_EQ(xt_reg::TFLG1, 0x4E);
  EXPECT_EQ(xt_reg::TC7, 0x5E);
  EXPECT_EQ(xt_reg::SPI0DR, 0xDD);
  EXPECT_EQ(xt_reg::FCMD, 0x106);
}

TEST(RegisterMap, ResetValuesAreTheListedOnesAndOtherwiseZero)
{
  // CRGFLG 0x40, PLLCTL 0xF1, COPCTL 0x43, HPRIO 0xF2, MCCNT 0xFFFF, ATDCTL3
  // 0x20, ATDCTL4 0x05, PWMPER0-7 and PWMDTY0-7 0xFF, SCI0SR1 and SCI1SR1
  // 0xC0, SPI0SR 0x20.
  std::map<int, int> reset = {
    { 0x37, 0x40 }, { 0x3A, 0xF1 }, { 0x3C, 0x43 }, { 0x1F, 0xF2 }, { 0x76, 0xFF }, { 0x77, 0xFF },
    { 0x83, 0x20 }, { 0x84, 0x05 }, { 0xCC, 0xC0 }, { 0xD4, 0xC0 }, { 0xDB, 0x20 },
  };
  // These 16 bytes are the eight periods followed directly by the eight duties.
  for (int offset = 0xB4; offset <= 0xC3; offset++)
    reset[offset] = 0xFF;
  for (int offset = 0; offset < 0x200; offset++) {
    const auto it = reset.find(offset);
    // An offset absent from the list must reset to 0 in the map, unmodelled ones included. That
    // holds for FSTAT and FPROT too: the FSTAT value 0xC0 and the image addresses for FPROT are
    // separate constants, checked in the last test.
    EXPECT_EQ(xt_register_map[offset].reset, it == reset.end() ? 0 : it->second)
        << std::hex << "offset 0x" << offset << " " << xt_register_map[offset].name;
  }
}

TEST(RegisterMap, ReadsComeFromStorePinsZeroOrModule)
{
  // pins: the ports; 0: ARMCOP and CFORC; a module's read action: counters,
  // fast flag clears and the two-step flag clears.
  const std::vector<range> pins = { { 0x00, 0x01 }, { 0x08, 0x08 }, { 0x32, 0x32 }, { 0x8F, 0x8F },
                                    { 0xE0, 0xE1 }, { 0xE8, 0xE9 }, { 0xF0, 0xF1 } };
  // Both have write actions but hold nothing to read back.
  const std::vector<range> zero = { { 0x3F, 0x3F }, { 0x41, 0x41 } };
  // Listed by byte, so both halves of a 16-bit counter or result register need the module's
  // action. ATDSTAT0 at 0x86 is absent: it reads as stored, unlike ATDSTAT1 at 0x8B.
  const std::vector<range> module = {
    { 0x44, 0x45 }, { 0x50, 0x5F }, { 0x76, 0x77 }, { 0x8B, 0x8B }, { 0x90, 0x9F },
    { 0xCC, 0xCC }, { 0xCF, 0xCF }, { 0xD4, 0xD4 }, { 0xD7, 0xD7 }, { 0xDB, 0xDB }, { 0xDD, 0xDD },
  };
  for (int offset = 0; offset < 0x200; offset++) {
    if (!xt_is_modelled_register(offset))
      continue;
    // The three lists do not overlap, so the order of the tests does not matter. A modelled
    // register in none of them must read straight from the store.
    const xt_read expected = in_ranges(pins, offset)     ? xt_read::pins
                             : in_ranges(zero, offset)   ? xt_read::zero
                             : in_ranges(module, offset) ? xt_read::module
                                                         : xt_read::stored;
    EXPECT_EQ(xt_register_map[offset].read, expected) << std::hex << "offset 0x" << offset;
  }
}

// What an accepted write stores, as the register list words it.
enum class rule
{
  stored,   // the value
  ignored,  // the old value
  zero,     // 0
  masked,   // value AND bits
  w1c,      // the old value with the bits written 1 of `bits` cleared
  unstated, // the module alone decides; no byte rule to check
};

// The byte rule and the module action are separate columns: a register can need its module and
// still have a stored value to check. The bits column counts only for masked and w1c rows and is 0
// elsewhere.
struct write_row
{
  int first;
  int last;
  bool module;  // a module action takes part
  rule kind;
  int bits;
};

// Works out the expected byte independently of the map's own xt_register_write, so the two can be
// compared. For w1c at CRGFLG with bits 0xD2, old 0xFF and value 0x55: 0x55 & 0xD2 is 0x50, and
// clearing those bits leaves 0xAF. Bits outside 0xD2 keep their old state whatever is written.
uint8_t apply(const write_row &row, uint8_t old, uint8_t value)
{
  switch (row.kind) {
  case rule::stored:
    return value;
  case rule::ignored:
    return old;
  case rule::zero:
    return 0;
  case rule::masked:
    return uint8_t(value & row.bits);
  case rule::w1c:
    return uint8_t(old & ~(value & row.bits));
  // The caller skips these rows, so the 0 returned below is never compared.
  case rule::unstated:
    break;
  }
  return 0;
}

TEST(RegisterMap, WritesStoreWhatTheRegisterListSays)
{
  const bool P = false, M = true;
  const std::vector<write_row> rows = {
    { 0x00, 0x03, P, rule::stored, 0 },
    { 0x08, 0x09, P, rule::stored, 0 },
    { 0x12, 0x12, M, rule::stored, 0 },    // 0x01 and 0x11 stored
    { 0x1E, 0x1E, P, rule::stored, 0 },
    { 0x1F, 0x1F, M, rule::masked, 0xFE }, // bit 0 cleared, only while I is set
    { 0x20, 0x27, P, rule::stored, 0 },
    { 0x32, 0x33, P, rule::masked, 0x80 }, // only bit 7 stored
    { 0x34, 0x35, M, rule::stored, 0 },
    { 0x37, 0x37, P, rule::w1c, 0xD2 },    // bits 7, 6, 4, 1
    { 0x38, 0x39, P, rule::stored, 0 },
    { 0x3A, 0x3A, M, rule::stored, 0 },
    { 0x3B, 0x3B, M, rule::masked, 0x7F }, // bit 7 cleared
    { 0x3C, 0x3C, M, rule::masked, 0xC7 }, // first write after reset
    { 0x3F, 0x3F, M, rule::zero, 0 },
    { 0x40, 0x40, P, rule::stored, 0 },
    { 0x41, 0x41, M, rule::zero, 0 },
    { 0x42, 0x43, P, rule::stored, 0 },
    { 0x44, 0x45, M, rule::ignored, 0 },
    { 0x46, 0x46, P, rule::masked, 0xF0 },
    { 0x47, 0x4C, P, rule::stored, 0 },
    { 0x4D, 0x4D, P, rule::masked, 0x8F },
    { 0x4E, 0x4E, P, rule::w1c, 0xFF },
    { 0x4F, 0x4F, P, rule::w1c, 0x80 },
    { 0x50, 0x5F, M, rule::stored, 0 },    // output-compare channels
    { 0x66, 0x66, M, rule::masked, 0xE7 }, // ICLAT and FLMC cleared
    { 0x67, 0x67, P, rule::w1c, 0x80 },
    { 0x76, 0x77, M, rule::unstated, 0 },
    { 0x82, 0x82, M, rule::masked, 0xFE }, // ASCIF replaced by the module
    { 0x83, 0x83, M, rule::masked, 0x7F },
    { 0x84, 0x84, M, rule::stored, 0 },
    { 0x85, 0x85, M, rule::masked, 0xF7 },
    { 0x86, 0x86, M, rule::w1c, 0xB0 },    // bits 7, 5, 4
    { 0x8B, 0x8B, P, rule::ignored, 0 },
    { 0x8D, 0x8D, P, rule::stored, 0 },
    { 0x8F, 0x9F, P, rule::ignored, 0 },
    { 0xAC, 0xB3, P, rule::zero, 0 },
    { 0xB4, 0xC3, P, rule::stored, 0 },
    { 0xC4, 0xC4, M, rule::zero, 0 },
    { 0xC8, 0xC8, P, rule::masked, 0x1F },
    { 0xC9, 0xC9, P, rule::stored, 0 },
    { 0xCA, 0xCB, M, rule::stored, 0 },
    { 0xCC, 0xCE, P, rule::ignored, 0 },
    { 0xCF, 0xCF, M, rule::ignored, 0 },   // keeps the last received byte
    { 0xD0, 0xD0, P, rule::masked, 0x1F },
    { 0xD1, 0xD1, P, rule::stored, 0 },
    { 0xD2, 0xD3, M, rule::stored, 0 },
    { 0xD4, 0xD6, P, rule::ignored, 0 },
    { 0xD7, 0xD7, M, rule::ignored, 0 },
    { 0xD8, 0xD8, M, rule::stored, 0 },
    { 0xD9, 0xD9, M, rule::zero, 0 },      // only 0 is accepted
    { 0xDA, 0xDA, P, rule::masked, 0x77 },
    { 0xDB, 0xDB, P, rule::ignored, 0 },
    { 0xDD, 0xDD, M, rule::ignored, 0 },
    { 0xE0, 0xE0, P, rule::stored, 0 },
    { 0xE1, 0xE1, P, rule::ignored, 0 },
    { 0xE2, 0xE2, P, rule::stored, 0 },
    { 0xE8, 0xE8, P, rule::stored, 0 },
    { 0xE9, 0xE9, P, rule::ignored, 0 },
    { 0xEA, 0xEA, P, rule::stored, 0 },
    { 0xEE, 0xEE, P, rule::stored, 0 },
    { 0xF0, 0xF0, M, rule::stored, 0 },    // bit 3 selects the storage chip
    { 0xF1, 0xF1, P, rule::ignored, 0 },
    { 0xF2, 0xF2, P, rule::stored, 0 },
    { 0xF8, 0xF8, P, rule::stored, 0 },
    { 0x100, 0x100, M, rule::stored, 0 },  // FDIVLD set by the module
    { 0x101, 0x102, P, rule::ignored, 0 },
    { 0x103, 0x103, M, rule::masked, 0x01 },
    { 0x104, 0x104, M, rule::ignored, 0 }, // shows the block's image
    { 0x105, 0x105, M, rule::w1c, 0x30 },  // PVIOL, ACCERR
    { 0x106, 0x106, M, rule::ignored, 0 },
  };
  // 0x00 and 0xFF alone give each bit all four pairs of old and new. The mixed patterns catch a
  // mask that is shifted or has its halves swapped. Every offset is tried with 8 x 8 = 64 pairs.
  const uint8_t samples[] = { 0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x81, 0x3C };
  int covered = 0;
  for (const write_row &row : rows) {
    for (int offset = row.first; offset <= row.last; offset++) {
      // Counts offsets row by row, so a register left out of the table changes the total checked
      // at the end.
      covered++;
      const xt_register &r = xt_register_map[offset];
      EXPECT_EQ(r.write, row.module ? xt_write::module : xt_write::plain) << std::hex << "offset 0x" << offset;
      // The skip comes after the check of the write kind, so MCCNT must still be marked as handled
      // by its module.
      if (row.kind == rule::unstated)
        continue;
      for (uint8_t old : samples)
        for (uint8_t value : samples)
          ASSERT_EQ(xt_register_write(r, old, value), apply(row, old, value))
              << std::hex << "offset 0x" << offset << " old 0x" << int(old) << " value 0x" << int(value);
    }
  }
  EXPECT_EQ(covered, 152);
}

TEST(RegisterMap, EachModuleOwnsTheRegistersItsDescriptionLists)
{
  // Ownership follows the module, not the kind of register: PORTAD at 0x8F reads pins but belongs
  // to the converter, while ARMCOP at 0x3F belongs to the clock and not to the timer that starts
  // at 0x40.
  const std::vector<std::pair<xt_module, std::vector<range>>> owners = {
    { xt_module::ports,
      { { 0x00, 0x03 }, { 0x08, 0x09 }, { 0x32, 0x33 }, { 0xE0, 0xE2 }, { 0xE8, 0xEA }, { 0xF0, 0xF2 } } },
    { xt_module::block, { { 0x12, 0x12 }, { 0x20, 0x27 }, { 0xEE, 0xEE }, { 0xF8, 0xF8 } } },
    { xt_module::interrupts, { { 0x1E, 0x1F } } },
    { xt_module::clock, { { 0x34, 0x35 }, { 0x37, 0x3C }, { 0x3F, 0x3F } } },
    { xt_module::timer, { { 0x40, 0x5F } } },
    { xt_module::modulus_counter, { { 0x66, 0x67 }, { 0x76, 0x77 } } },
    { xt_module::atd, { { 0x82, 0x86 }, { 0x8B, 0x8B }, { 0x8D, 0x8D }, { 0x8F, 0x9F } } },
    { xt_module::pwm, { { 0xAC, 0xC4 } } },
    { xt_module::sci0, { { 0xC8, 0xCF } } },
    { xt_module::sci1, { { 0xD0, 0xD7 } } },
    { xt_module::spi, { { 0xD8, 0xDB }, { 0xDD, 0xDD } } },
    { xt_module::flash, { { 0x100, 0x106 } } },
  };
  for (int offset = 0; offset < 0x200; offset++) {
    // Starting from none makes the loop check the unmodelled offsets as well. A later owner would
    // override an earlier one, but the ranges above do not overlap.
    xt_module expected = xt_module::none;
    for (const auto &[module, ranges] : owners)
      if (in_ranges(ranges, offset))
        expected = module;
    EXPECT_EQ(xt_register_map[offset].module, expected) << std::hex << "offset 0x" << offset;
  }
}

TEST(RegisterMap, FlashWindowAndImageBytes)
{
  EXPECT_EQ(xt_flash_window_first, 0x1800u);
  EXPECT_EQ(xt_flash_window_last, 0xFFFFu);
  // The blocks meet at 0x8000, and the lower half of the window is block 1, not block 0. Code that
  // turns an address into an index for per-block state depends on this order.
  EXPECT_EQ(xt_flash_block(0x1800), 1);
  EXPECT_EQ(xt_flash_block(0x7FFF), 1);
  EXPECT_EQ(xt_flash_block(0x8000), 0);
  EXPECT_EQ(xt_flash_block(0xFFFF), 0);
  // The index is the block number, and the addresses run the other way: block 0 takes its
  // protection byte from 0xFF0D, block 1 from 0xFF0C.
  EXPECT_EQ(xt_flash_fprot_image_address[0], 0xFF0D);
  EXPECT_EQ(xt_flash_fprot_image_address[1], 0xFF0C);
  EXPECT_EQ(xt_flash_fsec_image_address, 0xFF0F);
  EXPECT_EQ(xt_flash_fstat_reset, 0xC0);
}

}  // namespace
