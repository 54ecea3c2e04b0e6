// Register map of the MC9S12T64 as the DA660 peripheral block models it:
// one row per register of the window 0x000-0x1FF, and "unmodelled" for every
// offset without a row. Behaviour lives in the module files; this table only
// says who owns a byte and how a write without a module action changes it.
//
//   X(offset, NAME, width, module, read, write, write_mask, read_only, w1c, reset)
//
// offset      the register's first byte
// NAME        register name; xt_reg::NAME is its offset and the row's text
// width       1, or 2 for a big-endian pair (the high byte at the even offset)
// module      xt_module owning the register
// read        stored: the register byte; pins: xt_boot_hw::port_value; zero:
//             always 0; module: the owning module's read action
// write       plain: xt_register_write decides the new byte; module: the owning
//             module's write action, which stores through the same masks
// write_mask  bits that take the written value
// read_only   bits a write leaves as they are
// w1c         bits a written 1 clears and a written 0 leaves
//             (bits in none of the three masks become 0)
// reset       value stored by the register reset, per byte (a pair gives 16 bits)
//
// Registers whose write is refused with an unmodelled report (CALRAM mapping,
// PWM enable, SPI0CR2, ...) show the masks of an accepted write. After the
// register reset the flash module refreshes FSEC, FPROT, FSTAT and FCMD from
// the image and its block state (see the flash constants below).
#pragma once

#include <array>
#include <cstdint>

// Module file that gives a register its behaviour.
enum class xt_module : uint8_t
{
  none,             // unmodelled offset
  block,            // the peripheral block itself: CALRAM mapping, bytes with no function
  ports,            // ports A, B, E, K, T, S, P and their direction registers
  interrupts,       // interrupt selection: INTCR, HPRIO
  clock,            // clock generator: PLL, RTI, COP
  timer,            // enhanced capture timer
  modulus_counter,  // modulus down-counter
  atd,              // AD converter, PORTAD
  pwm,              // PWM registers (stored, never running)
  sci0,
  sci1,
  spi,              // SPI and the external serial storage
  flash,            // flash command module
};

enum class xt_read : uint8_t
{
  stored,
  pins,
  zero,
  module,
};

enum class xt_write : uint8_t
{
  plain,
  module,
};

// clang-format off
#define XT_REGISTER_MAP(X) \
  X(0x000, PORTA,          1, ports,           pins,   plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x001, PORTB,          1, ports,           pins,   plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x002, DDRA,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x003, DDRB,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x008, PORTE,          1, ports,           pins,   plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x009, DDRE,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x012, CALRAM_MAPPING, 1, block,           stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x01E, INTCR,          1, interrupts,      stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x01F, HPRIO,          1, interrupts,      stored, module, 0xFE, 0x00, 0x00, 0xF2)   \
  X(0x020, NO_FUNCTION_20, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x021, NO_FUNCTION_21, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x022, NO_FUNCTION_22, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x023, NO_FUNCTION_23, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x024, NO_FUNCTION_24, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x025, NO_FUNCTION_25, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x026, NO_FUNCTION_26, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x027, NO_FUNCTION_27, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x032, PORTK,          1, ports,           pins,   plain,  0x80, 0x00, 0x00, 0x00)   \
  X(0x033, DDRK,           1, ports,           stored, plain,  0x80, 0x00, 0x00, 0x00)   \
  X(0x034, SYNR,           1, clock,           stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x035, REFDV,          1, clock,           stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x037, CRGFLG,         1, clock,           stored, plain,  0x00, 0x2D, 0xD2, 0x40)   \
  X(0x038, CRGINT,         1, clock,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x039, CLKSEL,         1, clock,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x03A, PLLCTL,         1, clock,           stored, module, 0xFF, 0x00, 0x00, 0xF1)   \
  X(0x03B, RTICTL,         1, clock,           stored, module, 0x7F, 0x00, 0x00, 0x00)   \
  X(0x03C, COPCTL,         1, clock,           stored, module, 0xC7, 0x00, 0x00, 0x43)   \
  X(0x03F, ARMCOP,         1, clock,           zero,   module, 0x00, 0x00, 0x00, 0x00)   \
  X(0x040, TIOS,           1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x041, CFORC,          1, timer,           zero,   module, 0x00, 0x00, 0x00, 0x00)   \
  X(0x042, OC7M,           1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x043, OC7D,           1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x044, TCNT,           2, timer,           module, module, 0x00, 0xFF, 0x00, 0x0000) \
  X(0x046, TSCR1,          1, timer,           stored, plain,  0xF0, 0x00, 0x00, 0x00)   \
  X(0x047, TTOV,           1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x048, TCTL1,          1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x049, TCTL2,          1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x04A, TCTL3,          1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x04B, TCTL4,          1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x04C, TIE,            1, timer,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x04D, TSCR2,          1, timer,           stored, plain,  0x8F, 0x00, 0x00, 0x00)   \
  X(0x04E, TFLG1,          1, timer,           stored, plain,  0x00, 0x00, 0xFF, 0x00)   \
  X(0x04F, TFLG2,          1, timer,           stored, plain,  0x00, 0x7F, 0x80, 0x00)   \
  X(0x050, TC0,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x052, TC1,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x054, TC2,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x056, TC3,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x058, TC4,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x05A, TC5,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x05C, TC6,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x05E, TC7,            2, timer,           module, module, 0xFF, 0x00, 0x00, 0x0000) \
  X(0x066, MCCTL,          1, modulus_counter, stored, module, 0xE7, 0x00, 0x00, 0x00)   \
  X(0x067, MCFLG,          1, modulus_counter, stored, plain,  0x00, 0x7F, 0x80, 0x00)   \
  X(0x076, MCCNT,          2, modulus_counter, module, module, 0xFF, 0x00, 0x00, 0xFFFF) \
  X(0x082, ATDCTL2,        1, atd,             stored, module, 0xFE, 0x00, 0x00, 0x00)   \
  X(0x083, ATDCTL3,        1, atd,             stored, module, 0x7F, 0x00, 0x00, 0x20)   \
  X(0x084, ATDCTL4,        1, atd,             stored, module, 0xFF, 0x00, 0x00, 0x05)   \
  X(0x085, ATDCTL5,        1, atd,             stored, module, 0xF7, 0x00, 0x00, 0x00)   \
  X(0x086, ATDSTAT0,       1, atd,             stored, module, 0x00, 0x4F, 0xB0, 0x00)   \
  X(0x08B, ATDSTAT1,       1, atd,             module, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x08D, ATDDIEN,        1, atd,             stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x08F, PORTAD,         1, atd,             pins,   plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x090, ATDDR0,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x092, ATDDR1,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x094, ATDDR2,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x096, ATDDR3,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x098, ATDDR4,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x09A, ATDDR5,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x09C, ATDDR6,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x09E, ATDDR7,         2, atd,             module, plain,  0x00, 0xFF, 0x00, 0x0000) \
  X(0x0AC, PWMCNT0,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0AD, PWMCNT1,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0AE, PWMCNT2,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0AF, PWMCNT3,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0B0, PWMCNT4,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0B1, PWMCNT5,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0B2, PWMCNT6,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0B3, PWMCNT7,        1, pwm,             stored, plain,  0x00, 0x00, 0x00, 0x00)   \
  X(0x0B4, PWMPER0,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0B5, PWMPER1,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0B6, PWMPER2,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0B7, PWMPER3,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0B8, PWMPER4,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0B9, PWMPER5,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BA, PWMPER6,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BB, PWMPER7,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BC, PWMDTY0,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BD, PWMDTY1,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BE, PWMDTY2,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0BF, PWMDTY3,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0C0, PWMDTY4,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0C1, PWMDTY5,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0C2, PWMDTY6,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0C3, PWMDTY7,        1, pwm,             stored, plain,  0xFF, 0x00, 0x00, 0xFF)   \
  X(0x0C4, PWM_ENABLE,     1, pwm,             stored, module, 0x00, 0x00, 0x00, 0x00)   \
  X(0x0C8, SCI0BDH,        1, sci0,            stored, plain,  0x1F, 0x00, 0x00, 0x00)   \
  X(0x0C9, SCI0BDL,        1, sci0,            stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0CA, SCI0CR1,        1, sci0,            stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0CB, SCI0CR2,        1, sci0,            stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0CC, SCI0SR1,        1, sci0,            module, plain,  0x00, 0xFF, 0x00, 0xC0)   \
  X(0x0CD, SCI0SR2,        1, sci0,            stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0CE, SCI0DRH,        1, sci0,            stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0CF, SCI0DRL,        1, sci0,            module, module, 0x00, 0xFF, 0x00, 0x00)   \
  X(0x0D0, SCI1BDH,        1, sci1,            stored, plain,  0x1F, 0x00, 0x00, 0x00)   \
  X(0x0D1, SCI1BDL,        1, sci1,            stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0D2, SCI1CR1,        1, sci1,            stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0D3, SCI1CR2,        1, sci1,            stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0D4, SCI1SR1,        1, sci1,            module, plain,  0x00, 0xFF, 0x00, 0xC0)   \
  X(0x0D5, SCI1SR2,        1, sci1,            stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0D6, SCI1DRH,        1, sci1,            stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0D7, SCI1DRL,        1, sci1,            module, module, 0x00, 0xFF, 0x00, 0x00)   \
  X(0x0D8, SPI0CR1,        1, spi,             stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0D9, SPI0CR2,        1, spi,             stored, module, 0x00, 0x00, 0x00, 0x00)   \
  X(0x0DA, SPI0BR,         1, spi,             stored, plain,  0x77, 0x00, 0x00, 0x00)   \
  X(0x0DB, SPI0SR,         1, spi,             module, plain,  0x00, 0xFF, 0x00, 0x20)   \
  X(0x0DD, SPI0DR,         1, spi,             module, module, 0x00, 0xFF, 0x00, 0x00)   \
  X(0x0E0, PTT,            1, ports,           pins,   plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0E1, PTIT,           1, ports,           pins,   plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0E2, DDRT,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0E8, PTS,            1, ports,           pins,   plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0E9, PTIS,           1, ports,           pins,   plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0EA, DDRS,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0EE, NO_FUNCTION_EE, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0F0, PTP,            1, ports,           pins,   module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x0F1, PTIP,           1, ports,           pins,   plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x0F2, DDRP,           1, ports,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x0F8, NO_FUNCTION_F8, 1, block,           stored, plain,  0xFF, 0x00, 0x00, 0x00)   \
  X(0x100, FCLKDIV,        1, flash,           stored, module, 0xFF, 0x00, 0x00, 0x00)   \
  X(0x101, FSEC,           1, flash,           stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x102, FLASH_102,      1, flash,           stored, plain,  0x00, 0xFF, 0x00, 0x00)   \
  X(0x103, FCNFG,          1, flash,           stored, module, 0x01, 0x00, 0x00, 0x00)   \
  X(0x104, FPROT,          1, flash,           stored, module, 0x00, 0xFF, 0x00, 0x00)   \
  X(0x105, FSTAT,          1, flash,           stored, module, 0x00, 0xCF, 0x30, 0x00)   \
  X(0x106, FCMD,           1, flash,           stored, module, 0x00, 0xFF, 0x00, 0x00)
// clang-format on
//
// Module actions on the rows marked module (the masks are what they store):
// CALRAM_MAPPING only 0x01 and 0x11; HPRIO only while I is set; SYNR, REFDV,
// PLLCTL restart the PLL lock; RTICTL restarts the RTI count; COPCTL only the
// first write after reset; ARMCOP services the COP; CFORC forces compares; TCNT
// and TCx clear flags under TFFCA, TCx of an input capture ignores writes;
// MCCTL, MCCNT drive the modulus counter; ATDCTL2-5 abandon or start a
// sequence; ATDSTAT0 recomputes ASCIF; PWM_ENABLE only 0; SCIxCR1, SCIxCR2,
// SPI0CR1, SPI0CR2 refuse unmodelled modes; SCIxDRL and SPI0DR transmit; PTP
// bit 3 selects the storage chip; FCLKDIV, FCNFG, FPROT, FSTAT, FCMD are the
// flash command sequence, FPROT, FSTAT and FCMD showing the selected block.

// Offsets of the registers by name: xt_reg::TFLG1 is 0x04E.
struct xt_reg
{
#define XT_REGISTER_OFFSET(offset, name, width, module, read, write, mask, ro, w1c, reset) \
  static constexpr uint16_t name = offset;
  XT_REGISTER_MAP(XT_REGISTER_OFFSET)
#undef XT_REGISTER_OFFSET
};

// What the map says of one register offset.
struct xt_register
{
  const char *name;    // "" for an unmodelled offset
  uint16_t base;       // offset of the register's first byte (the high byte of a pair)
  uint8_t width;       // 1 or 2; 0 for an unmodelled offset
  xt_module module;    // xt_module::none for an unmodelled offset
  xt_read read;
  xt_write write;
  uint8_t write_mask;
  uint8_t read_only;
  uint8_t w1c;
  uint8_t reset;
};

inline constexpr int xt_register_window = 0x200;  // offsets 0x000-0x1FF

inline constexpr std::array<xt_register, xt_register_window> xt_register_map = [] {
  std::array<xt_register, xt_register_window> map{};
  for (auto &r : map)
    r = { "", 0, 0, xt_module::none, xt_read::stored, xt_write::plain, 0x00, 0xFF, 0x00, 0x00 };
#define XT_REGISTER_ROW(offset, name, width, module, read, write, mask, ro, w1c, reset)                  \
  for (int i = 0; i < width; i++)                                                                      \
    map[offset + i] = { #name, offset, width, xt_module::module, xt_read::read, xt_write::write, mask, ro, \
                        w1c, uint8_t((reset) >> (8 * (width - 1 - i))) };
  XT_REGISTER_MAP(XT_REGISTER_ROW)
#undef XT_REGISTER_ROW
  return map;
}();

constexpr bool xt_is_modelled_register(uint32_t offset)
{
  return offset < xt_register_window && xt_register_map[offset].module != xt_module::none;
}

// The byte a write stores where no module action intervenes; module actions
// store their accepted writes the same way.
constexpr uint8_t xt_register_write(const xt_register &r, uint8_t old, uint8_t value)
{
  return uint8_t((value & r.write_mask) | (old & r.read_only) | (old & r.w1c & ~value));
}

inline constexpr int xt_modelled_register_count = [] {
  int n = 0;
  for (int i = 0; i < xt_register_window; i++)
    n += xt_is_modelled_register(i);
  return n;
}();

static_assert(xt_modelled_register_count == 152);

// Every row lies inside the window, rows do not overlap, and no bit is in two
// of the write masks.
static_assert([] {
  int rows[xt_register_window] = {};
#define XT_REGISTER_CHECK(offset, name, width, module, read, write, mask, ro, w1c, reset) \
  if (offset + width > xt_register_window || ((mask) & (ro)) || ((mask) & (w1c)) || ((ro) & (w1c)))  \
    return false;                                                                         \
  for (int i = 0; i < width; i++)                                                         \
    rows[offset + i]++;
  XT_REGISTER_MAP(XT_REGISTER_CHECK)
#undef XT_REGISTER_CHECK
  for (int n : rows)
    if (n > 1)
      return false;
  return true;
}());

// The flash window 0x1800-0xFFFF: block 0 from 0x8000, block 1 below.
inline constexpr uint32_t xt_flash_window_first = 0x1800;
inline constexpr uint32_t xt_flash_window_last = 0xFFFF;
inline constexpr uint32_t xt_flash_block0_first = 0x8000;

constexpr int xt_flash_block(uint32_t address)
{
  return address < xt_flash_block0_first ? 1 : 0;
}

// Image bytes the flash module reads at reset: the FPROT image of block 0 and
// block 1, and the FSEC register.
inline constexpr std::array<uint16_t, 2> xt_flash_fprot_image_address = { 0xFF0D, 0xFF0C };
inline constexpr uint16_t xt_flash_fsec_image_address = 0xFF0F;
inline constexpr uint8_t xt_flash_fstat_reset = 0xC0;  // CBEIF and CCIF, both blocks

// Commands and their self-timed durations in bus cycles.
inline constexpr uint8_t xt_flash_word_program = 0x20;
inline constexpr uint8_t xt_flash_sector_erase = 0x40;
inline constexpr uint32_t xt_flash_program_cycles = 40;
inline constexpr uint32_t xt_flash_erase_cycles = 1024;
inline constexpr uint32_t xt_flash_sector_size = 512;
