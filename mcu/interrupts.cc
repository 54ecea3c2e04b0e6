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

// The vector of the interrupt to take, 0 when none is pending. Nothing is
// pending at most boundaries: the sources are tested together first.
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
  if (!((crg & 0x90) | channels | overflow | spi | sci0 | sci1 | atd | modulus))
    return 0;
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
int xt_cpu::take_pending_interrupt()
{
  if (!peripherals || peripherals->model_fault)
    return resGO;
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
