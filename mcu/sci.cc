// The serial communication interfaces SCI0 and SCI1 (8N1 only) and the peer
// on each line.
//
// A frame lasts 160 bus cycles per divisor unit. Each interface runs three
// countdowns: the frame in the transmit shifter, the peer's frame being
// received (at the peer's divisor, fixture cells 28 and 29), and the idle
// line after the last frame. An advance moves from the end of one countdown
// to the next; the flags clear by the two-step rule (SR1 read with the flag
// set, then a DRL access).
#include "mcu/peripheral_block.h"

namespace {

// Register offsets within one interface.
constexpr unsigned bdh = 0, bdl = 1, cr1 = 2, cr2 = 3, sr1 = 4, drl = 7;

// CR1
constexpr uint8_t cr1_unmodelled = 0x80 | 0x10 | 0x02 | 0x01;  // LOOPS, M, PE, PT
constexpr uint8_t wake = 0x08;
// CR2
constexpr uint8_t te = 0x08;
constexpr uint8_t re = 0x04;
constexpr uint8_t rwu = 0x02;
constexpr uint8_t sbk = 0x01;
// SR1
constexpr uint8_t tdre = 0x80;
constexpr uint8_t tc = 0x40;
constexpr uint8_t rdrf = 0x20;
constexpr uint8_t idle = 0x10;
constexpr uint8_t overrun = 0x08;
constexpr uint8_t fe = 0x02;
constexpr uint8_t receive_flags = 0x3F;  // RDRF, IDLE, OR, NF, FE, PF

// One interface's registers and peer cells, by number.
struct sci_view
{
  xt_boot_hw &hw;
  unsigned n;

  uint8_t &reg(unsigned r) { return hw.reg(xt_reg::SCI0BDH + n * xt_sci_register_stride + r); }
  uint32_t sbr() { return uint32_t(reg(bdh) & 0x1F) << 8 | reg(bdl); }
  uint32_t frame() { return sbr() * xt_sci_frame_cycles_per_divisor; }
  uint32_t peer_divisor() { return hw.cell(xt_cell::sci0_peer_divisor + n); }
};

uint32_t least(uint32_t a, uint32_t countdown) { return countdown && countdown < a ? countdown : a; }

// The holding byte moves into the idle shifter: TDRE again, TC clear.
void load_shifter(sci_view v, xt_sci_state &s)
{
  s.tx_shift_byte = s.tx_holding_byte;
  s.tx_holding_full = 0;
  s.tx_countdown = v.frame();
  v.reg(sr1) = uint8_t((v.reg(sr1) & ~(tdre | tc)) | tdre);
}

void transmit_end(sci_view v, xt_sci_state &s)
{
  s.tx_count++;
  v.hw.cell(xt_cell::sci0_tx_count + v.n) = s.tx_count;
  v.hw.cell(xt_cell::sci0_tx_last + v.n) = s.tx_shift_byte;
  v.hw.emit_event(xt_event_serial_tx, v.n, s.tx_shift_byte);
  if (s.tx_holding_full && (v.reg(cr2) & te))
    load_shifter(v, s);
  else
    v.reg(sr1) |= tdre | tc;
}

// The peer's oldest byte has arrived on the line.
void receive_end(sci_view v, xt_sci_state &s)
{
  const uint8_t byte = s.rx_queue.front();
  s.rx_queue.pop();
  const uint8_t control = v.reg(cr2);
  uint8_t &status = v.reg(sr1);
  if (!(control & re) || (control & rwu)) {
    s.dropped++;
  } else if (!(status & (rdrf | fe))) {
    v.reg(drl) = byte;
    status |= rdrf;
    if (v.sbr() != v.peer_divisor())
      status |= fe;
    s.rx_count++;
    s.idle_pending = 1;
    v.hw.emit_event(xt_event_serial_rx, v.n, byte);
  } else {
    if (status & rdrf)
      status |= overrun;
    s.dropped++;
  }
  s.idle_countdown = v.frame();
}

void idle_end(sci_view v, xt_sci_state &s)
{
  if (!(v.reg(cr2) & re))
    return;
  if ((v.reg(cr2) & rwu) && !(v.reg(cr1) & wake)) {
    v.reg(cr2) &= uint8_t(~rwu);  // idle-line wake-up
  } else if (s.idle_pending) {
    v.reg(sr1) |= idle;
    s.idle_pending = 0;
  }
}

// False when the model faulted and the interfaces must stop for this call.
bool advance_one(sci_view v, xt_sci_state &s, uint32_t n)
{
  while (n > 0) {
    if (s.tx_countdown == 0 && s.tx_holding_full && (v.reg(cr2) & te))
      load_shifter(v, s);
    if (s.rx_countdown == 0 && !s.rx_queue.empty()) {
      if (v.peer_divisor() == 0) {
        v.hw.report_unmodelled(xt_reg::SCI0BDH + v.n * xt_sci_register_stride, xt_unmodelled::zero_peer_divisor);
        return false;
      }
      s.rx_countdown = v.peer_divisor() * xt_sci_frame_cycles_per_divisor;
    }
    const bool idle_runs = s.rx_countdown == 0 && s.idle_countdown != 0;
    if (s.tx_countdown == 0 && s.rx_countdown == 0 && !idle_runs)
      return true;
    uint32_t d = least(least(n, s.tx_countdown), s.rx_countdown);
    if (idle_runs)
      d = least(d, s.idle_countdown);
    n -= d;
    const bool transmitting = s.tx_countdown != 0;
    const bool receiving = s.rx_countdown != 0;
    if (transmitting)
      s.tx_countdown -= d;
    if (receiving)
      s.rx_countdown -= d;
    if (idle_runs)
      s.idle_countdown -= d;
    if (transmitting && s.tx_countdown == 0)
      transmit_end(v, s);
    if (receiving && s.rx_countdown == 0)
      receive_end(v, s);
    if (idle_runs && s.idle_countdown == 0)
      idle_end(v, s);
  }
  return true;
}

}  // namespace

void xt_boot_hw::sci_reset()
{
  for (xt_sci_state &s : sci) {
    s.rx_queue.clear();
    s = {};
  }
}

// SR1 remembers its bits read as set; DRL then clears the receive flags that
// were seen.
uint8_t xt_boot_hw::sci_read(unsigned offset)
{
  const unsigned n = (offset - xt_reg::SCI0BDH) / xt_sci_register_stride;
  const unsigned r = (offset - xt_reg::SCI0BDH) % xt_sci_register_stride;
  xt_sci_state &s = sci[n];
  sci_view v{ *this, n };
  if (r == sr1) {
    s.seen_sr1 |= v.reg(sr1);
  } else if (r == drl) {
    v.reg(sr1) &= uint8_t(~(s.seen_sr1 & receive_flags));
    s.seen_sr1 &= tdre | tc;
  }
  return reg(offset);
}

uint8_t xt_boot_hw::sci_write(unsigned offset, uint8_t value)
{
  const unsigned n = (offset - xt_reg::SCI0BDH) / xt_sci_register_stride;
  const unsigned r = (offset - xt_reg::SCI0BDH) % xt_sci_register_stride;
  xt_sci_state &s = sci[n];
  sci_view v{ *this, n };
  const uint8_t old = reg(offset);
  switch (r) {
  case cr1:
    if (value & cr1_unmodelled) {
      report_unmodelled(offset, xt_unmodelled::sci_framing);
      return old;
    }
    return value;
  case cr2:
    if (value & sbk) {
      report_unmodelled(offset, xt_unmodelled::sci_transmit_break);
      return old;
    }
    if ((value & ~old) & (re | te))
      s.idle_countdown = v.frame();
    return value;
  case drl:
    if (!(v.reg(sr1) & s.seen_sr1 & tdre))
      return old;
    if (v.sbr() == 0) {
      report_unmodelled(offset, xt_unmodelled::sci_zero_divisor);
      return old;
    }
    s.seen_sr1 &= uint8_t(~(tdre | tc));
    v.reg(sr1) &= uint8_t(~(tdre | tc));
    s.tx_holding_byte = value;
    s.tx_holding_full = 1;
    if (s.tx_countdown == 0 && (v.reg(cr2) & te))
      load_shifter(v, s);
    return old;
  default:
    return xt_register_write(xt_register_map[offset], old, value);
  }
}

void xt_boot_hw::sci_advance(uint32_t n)
{
  for (unsigned i = 0; i < xt_sci_count; i++)
    if (!advance_one(sci_view{ *this, i }, sci[i], n))
      return;
}
