// Interrupt selection by the MC9S12T64's vectors, with HPRIO promotion.
//
// A source is pending while its enable bit and its flag are both set; only
// the firmware clears flags, so taking an interrupt clears nothing. The
// highest vector address wins unless HPRIO promotes a pending source above
// all others.
#include "cpu/m6800_alu.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

namespace {

constexpr uint16_t vector_rti = 0xFFF0;
constexpr uint16_t vector_timer_channel0 = 0xFFEE;  // channel k at 0xFFEE - 2k
constexpr uint16_t vector_timer_overflow = 0xFFDE;
constexpr uint16_t vector_spi = 0xFFD8;
constexpr uint16_t vector_sci0 = 0xFFD6;
constexpr uint16_t vector_sci1 = 0xFFD4;
constexpr uint16_t vector_atd = 0xFFD2;
constexpr uint16_t vector_modulus = 0xFFCA;
constexpr uint16_t vector_pll_lock = 0xFFC6;

constexpr unsigned interrupt_frame_bytes = 9;

// SCIxCR2 enables against SCIxSR1 flags: TIE/TDRE, TCIE/TC, RIE with RDRF or
// OR, ILIE/IDLE.
bool sci_pending(uint8_t cr2, uint8_t sr1)
{
  return (cr2 & sr1 & 0xD0) || ((cr2 & 0x20) && (sr1 & 0x28));
}

// Pending sources in falling vector order; the first is the highest and the
// promoted one is chosen if it is among them.
class interrupt_choice
{
public:
  explicit interrupt_choice(uint16_t promoted) : promoted_(promoted) {}
  void offer(uint16_t vector, bool pending)
  {
    if (!pending)
      return;
    if (!highest_)
      highest_ = vector;
    if (vector == promoted_)
      promoted_pending_ = true;
  }
  uint16_t chosen() const { return promoted_pending_ ? promoted_ : highest_; }

private:
  uint16_t promoted_;
  uint16_t highest_ = 0;
  bool promoted_pending_ = false;
};

// Register bytes from an offset on, the first in the low byte: the loads of
// neighbouring bytes merge into one.
uint32_t bytes2(const uint8_t *r, unsigned offset) { return uint32_t(r[offset]) | uint32_t(r[offset + 1]) << 8; }
uint32_t bytes4(const uint8_t *r, unsigned offset)
{
  return bytes2(r, offset) | uint32_t(r[offset + 2]) << 16 | uint32_t(r[offset + 3]) << 24;
}

static_assert(xt_reg::CRGINT == xt_reg::CRGFLG + 1 && xt_reg::TSCR2 == xt_reg::TIE + 1 &&
              xt_reg::TFLG1 == xt_reg::TIE + 2 && xt_reg::TFLG2 == xt_reg::TIE + 3 &&
              xt_reg::MCFLG == xt_reg::MCCTL + 1 && xt_reg::SPI0SR == xt_reg::SPI0CR1 + 3 &&
              xt_reg::SCI0SR1 == xt_reg::SCI0CR2 + 1 && xt_reg::SCI1SR1 == xt_reg::SCI1CR2 + 1);

// sci_pending on SCIxCR2 in the low byte and SCIxSR1 above it: TIE, TCIE,
// RIE and ILIE sit over TDRE, TC, RDRF and IDLE, and RIE shifted down by
// two over OR.
uint32_t sci_pending_pair(uint32_t v)
{
  const uint32_t cr2 = v & 0xFF, sr1 = v >> 8;
  return ((cr2 & 0xF0) | (cr2 >> 2 & 0x08)) & sr1;
}

// The bytes the look reads now.
[[gnu::always_inline]] inline xt_source_bytes source_bytes(const xt_boot_hw &hw)
{
  const uint8_t *r = hw.registers;
  xt_source_bytes b;
  b.timer = bytes4(r, xt_reg::TIE);
  b.spi = bytes4(r, xt_reg::SPI0CR1);
  b.crg = bytes2(r, xt_reg::CRGFLG);
  b.modulus = bytes2(r, xt_reg::MCCTL);
  b.sci0 = bytes2(r, xt_reg::SCI0CR2);
  b.sci1 = bytes2(r, xt_reg::SCI1CR2);
  b.atd_control = r[xt_reg::ATDCTL2];
  b.atd_status = r[xt_reg::ATDSTAT0];
  return b;
}

bool same_bytes(const xt_source_bytes &a, const xt_source_bytes &b)
{
  return ((a.timer ^ b.timer) | (a.spi ^ b.spi) | (a.crg ^ b.crg) | (a.modulus ^ b.modulus) | (a.sci0 ^ b.sci0) |
          (a.sci1 ^ b.sci1) | (a.atd_control ^ b.atd_control) | (a.atd_status ^ b.atd_status)) == 0;
}

// Whether any source is pending: the tests of pending_vector, each enable
// against its flag, on the register bytes taken a pair or four at a time.
bool any_pending(const xt_source_bytes &b)
{
  const uint32_t crg = b.crg, timer = b.timer, modulus = b.modulus, spi = b.spi;
  const uint32_t atd = uint32_t(b.atd_control << 6) & b.atd_status & 0x80;  // ASCIE, SCF
  return ((crg & crg >> 8 & 0x90) | (timer & timer >> 16 & 0x80FF) | (modulus & modulus >> 8 & 0x80) |
          (spi & spi >> 24 & 0xA0) | sci_pending_pair(b.sci0) | sci_pending_pair(b.sci1) | atd) != 0;
}

// The vector of the interrupt to take, 0 when none is pending.
uint16_t pending_vector(xt_boot_hw &hw)
{
  const uint8_t crg = uint8_t(hw.reg(xt_reg::CRGINT) & hw.reg(xt_reg::CRGFLG));
  const uint8_t channels = uint8_t(hw.reg(xt_reg::TIE) & hw.reg(xt_reg::TFLG1));
  const bool overflow = hw.reg(xt_reg::TSCR2) & hw.reg(xt_reg::TFLG2) & 0x80;
  const bool spi = hw.reg(xt_reg::SPI0CR1) & hw.reg(xt_reg::SPI0SR) & 0xA0;
  const bool sci0 = sci_pending(hw.reg(xt_reg::SCI0CR2), hw.reg(xt_reg::SCI0SR1));
  const bool sci1 = sci_pending(hw.reg(xt_reg::SCI1CR2), hw.reg(xt_reg::SCI1SR1));
  const bool atd = (hw.reg(xt_reg::ATDCTL2) & 0x02) && (hw.reg(xt_reg::ATDSTAT0) & 0x80);
  const bool modulus = hw.reg(xt_reg::MCCTL) & hw.reg(xt_reg::MCFLG) & 0x80;
  interrupt_choice choice(uint16_t(0xFF00 | hw.reg(xt_reg::HPRIO)));
  choice.offer(vector_rti, crg & 0x80);
  for (unsigned k = 0; k < 8; k++)
    choice.offer(uint16_t(vector_timer_channel0 - 2 * k), (channels >> k) & 1);
  choice.offer(vector_timer_overflow, overflow);
  choice.offer(vector_spi, spi);
  choice.offer(vector_sci0, sci0);
  choice.offer(vector_sci1, sci1);
  choice.offer(vector_atd, atd);
  choice.offer(vector_modulus, modulus);
  choice.offer(vector_pll_lock, crg & 0x10);
  return choice.chosen();
}

// The bytes changed since the last look that found nothing: the full look.
[[gnu::noinline]] int look_at_sources(xt_cpu &cpu)
{
  xt_boot_hw &hw = *cpu.peripherals;
  const xt_source_bytes now = source_bytes(hw);
  if (!any_pending(now)) {
    hw.quiet_sources = now;
    return resGO;
  }
  return cpu.take_interrupt();
}

}  // namespace

// HPRIO: ignored while the I bit is clear, otherwise stored with bit 0 clear.
uint8_t xt_boot_hw::interrupts_write(unsigned offset, uint8_t value)
{
  if (!controller || !(controller->CC & m6800_cc::I))
    return reg(offset);
  return uint8_t(value & 0xFE);
}

// Takes the chosen interrupt: the nine-byte frame, I set, PC from the vector
// read through the memory (so its read hooks apply), then the "irq" event.
// The entry costs no bus cycles.
// The look for a pending source stays small, so that the call made after
// nearly every instruction saves and restores little; the entry is out of
// line. Nothing is pending at most boundaries, and the firmware runs with I
// clear, so the look runs after nearly every instruction: while the bytes
// it reads are the ones of the last look that found nothing (however they
// were stored), nothing is pending, as any_pending is a function of them
// alone; only changed bytes are looked at in full.
int xt_cpu::take_pending_interrupt()
{
  if (!peripherals || peripherals->model_fault || same_bytes(source_bytes(*peripherals), peripherals->quiet_sources))
    return resGO;
  return look_at_sources(*this);
}

int xt_cpu::take_interrupt()
{
  xt_boot_hw &hw = *peripherals;
  const uint16_t vector = pending_vector(hw);
  if (!vector)
    return resGO;
  in_instruction = true;
  push_all_registers(0);
  writes += interrupt_frame_bytes;
  write_cc(CC | m6800_cc::I);
  PC = read_word(rom(), vector);
  in_instruction = false;
  hw.irq_count++;
  hw.irq_vector = vector;
  hw.emit_event(xt_event_irq, vector, uint32_t(PC));
  return hw.model_fault ? resHALT : resGO;
}
