// The fast path of the time engine against the reference path, over random
// scenarios: an assembled program built from random pieces of peripheral
// programming, fixture-cell writes between its instructions, both run for
// the same number of instructions on two controllers, one with
// reference_stepping set.
//
// While one of the fixture cells 24, 25, 36 and 41 stays non-zero the two
// runs must give the same events (kind, channel, value, cycle, instruction)
// and end in the same state. With none of them ever set, the events may carry
// other cycles (an event inside a bulk advance is stamped with its end), the
// rest must agree. Runs are compared up to the first model fault: both must
// fault in the same instruction, with the same events before it. The
// programs may lower the timer prescaler while the timer runs: the batch
// then ends at the next cycle, where the overdue ticks come on both paths.
//
// The program runs from RAM at 0x1000, its interrupt handler at 0x1780, so it
// may program and erase the flash (above 0x1800); it leaves block 0's top
// sector alone, which holds the vectors and the protection bytes.
//
// Adding a module: write a scenario part (a function that adds set-up lines,
// loop snippets, fixture writes, handler lines that clear its interrupt and
// image bytes read at reset to the scenario) and list it in scenario_parts;
// add the module's state to state_of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "mcu/tests/timing_fixture.h"

namespace {

constexpr uint32_t program_origin = 0x1000;
constexpr uint32_t handler_address = 0x1780;   // every vector's handler
constexpr uint64_t scenario_instructions = 8000;

// ------------------------------------------------------------- scenarios

struct fixture_write
{
  uint64_t before;   // applied before this instruction (0: before the first)
  unsigned cell;
  uint32_t value;
};

// A cell the event sink writes whenever an event of a kind comes: the
// cell XOR the mask, or the value where the mask is 0.
struct sink_write
{
  const char *kind;
  unsigned cell;
  uint32_t mask;
  uint32_t value;
};

struct scenario
{
  explicit scenario(uint32_t seed) : random(seed) {}

  std::mt19937 random;
  std::vector<std::string> setup;   // lines run once, in order
  std::vector<std::string> loop;    // snippets run for ever, in shuffled order
  std::vector<fixture_write> writes;
  std::vector<sink_write> sink_writes;
  std::vector<std::string> handler; // lines the interrupt handler runs before its RTI
  std::vector<std::pair<uint32_t, uint8_t>> image_bytes;  // memory set before the reset
  std::set<unsigned> held;          // cells an anchor keeps as it set them
  uint8_t copctl = 0x00;            // the program's first COPCTL write
  bool interrupts = false;          // the set-up ends with CLI

  uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random); }
  bool chance(unsigned percent) { return pick(1, 100) <= percent; }
  uint64_t some_instruction() { return pick(0, uint32_t(scenario_instructions - 1)); }
  // A write at a random instruction, unless an anchor holds the cell.
  void write_sometime(unsigned cell, uint32_t value)
  {
    if (!held.count(cell))
      writes.push_back({ some_instruction(), cell, value });
  }
  void write_first(unsigned cell, uint32_t value) { writes.push_back({ 0, cell, value }); }
  std::string label()
  {
    std::string l = "l";
    return l += std::to_string(labels++);
  }

  unsigned labels = 0;
};

// Assembly of one instruction on a register of the block.
std::string hex_operand(uint32_t value, int digits)
{
  char s[16];
  snprintf(s, sizeof s, "0x%0*X", digits, unsigned(value));
  return s;
}
std::string movb(uint32_t value, unsigned offset)
{
  return "        movb    #" + hex_operand(value & 0xFF, 2) + ", " + hex_operand(offset, 4);
}
std::string movw(uint32_t value, unsigned offset)
{
  return "        movw    #" + hex_operand(value & 0xFFFF, 4) + ", " + hex_operand(offset, 4);
}
std::string op(const char *mnemonic, const std::string &operand)
{
  std::string line = "        ";
  line += mnemonic;
  line.resize(16, ' ');
  return line + operand;
}
std::string lines(const std::vector<std::string> &parts)
{
  std::string text;
  for (const std::string &p : parts)
    (text += text.empty() ? "" : "\n") += p;
  return text;
}
std::string ext(uint32_t address) { return hex_operand(address, 4); }
std::string immediate(uint32_t value)
{
  std::string operand = "#";
  return operand += std::to_string(value);
}
std::string bit_op(const char *mnemonic, uint32_t address, uint8_t mask)
{
  return op(mnemonic, ext(address) + ", #" + hex_operand(mask, 2));
}
// Spins until a bit of a register is set.
std::string wait_for(scenario &s, uint32_t address, uint8_t mask)
{
  const std::string l = s.label();
  return l + ":  brclr   " + ext(address) + ", #" + hex_operand(mask, 2) + ", " + l;
}

// A random PT1 timing the generator accepts.
void pt1_timing(scenario &s, bool at_start)
{
  const uint32_t interval = s.pick(64, 3000);
  const uint32_t every = s.chance(30) ? 0 : s.pick(2, 12);
  const std::pair<unsigned, uint32_t> cells[] = {
    { xt_cell::pt1_interval, interval },       { xt_cell::pt1_low_width, s.pick(1, interval - 1) },
    { xt_cell::pt1_long_every, every },        { xt_cell::pt1_long_factor, s.pick(1, 8) },
    { xt_cell::pt1_edges, s.pick(1, 30) },
  };
  const uint64_t when = at_start ? 0 : s.some_instruction();
  for (const auto &[cell, value] : cells)
    if (at_start || !s.held.count(cell))
      s.writes.push_back({ when, cell, value });
}

// ---- anchors: each keeps one of cells 24, 25, 36, 41 non-zero throughout

void hold_event_trace(scenario &s)
{
  s.write_first(xt_cell::event_trace, 1);
  s.held.insert(xt_cell::event_trace);
}

void hold_continuous_pt1(scenario &s)
{
  pt1_timing(s, true);
  s.write_first(xt_cell::pt1_continuous, 1);
  s.write_first(xt_cell::pt1_run, 1);
  for (unsigned c : { xt_cell::pt1_interval, xt_cell::pt1_low_width, xt_cell::pt1_long_every,
                      xt_cell::pt1_long_factor, xt_cell::pt1_edges, xt_cell::pt1_run, xt_cell::pt1_continuous })
    s.held.insert(c);
}

void hold_pt2(scenario &s)
{
  s.write_first(xt_cell::pt2_period, s.pick(1000, 6000));
  s.held.insert(xt_cell::pt2_period);
}

void hold_coil_ack(scenario &s)
{
  s.write_first(xt_cell::coil_ack, 1);
  s.held.insert(xt_cell::coil_ack);
  s.setup.push_back(op("bset", hex_operand(xt_reg::TIOS, 4) + ", #0x08"));
  s.setup.push_back(op("bset", hex_operand(xt_reg::TCTL2, 4) + ", #0x40"));   // PT3 toggles
  s.loop.push_back(lines({ op("ldd", hex_operand(xt_reg::TCNT, 4)), op("addd", immediate(s.pick(2, 40))),
                           op("std", hex_operand(xt_reg::TC3, 4)) }));
}

using scenario_part = void (*)(scenario &);

const scenario_part anchors[] = { hold_event_trace, hold_continuous_pt1, hold_pt2, hold_coil_ack };

// ---- parts: random peripheral programming and fixture activity

void timer_base(scenario &s)
{
  s.setup.push_back(movb(s.pick(0, 7) | (s.chance(20) ? 0x80 : 0), xt_reg::TSCR2));
  s.setup.push_back(movb(s.chance(30) ? 0x90 : 0x80, xt_reg::TSCR1));
  for (unsigned n = s.pick(0, 3); n; n--)   // the prescaler changes, lowered too
    s.loop.push_back(movb(s.pick(0, 7) | (s.chance(20) ? 0x80 : 0), xt_reg::TSCR2));
  if (s.chance(30))
    s.loop.push_back(op("bclr", hex_operand(xt_reg::TSCR1, 4) + ", #0x80"));
  if (s.chance(50))
    s.loop.push_back(op("bset", hex_operand(xt_reg::TSCR1, 4) + ", #0x80"));
}

void timer_compares(scenario &s)
{
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TIOS));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TCTL1));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TCTL2));
  if (s.chance(40))
    s.setup.push_back(movb(s.pick(0, 255), xt_reg::TTOV));
  if (s.chance(40)) {
    s.setup.push_back(movb(s.pick(0, 255), xt_reg::OC7M));
    s.setup.push_back(movb(s.pick(0, 255), xt_reg::OC7D));
  }
  for (unsigned k = 0; k < 8; k++)
    s.setup.push_back(movw(s.pick(0, 400), xt_reg::TC0 + 2 * k));
  for (unsigned n = s.pick(1, 5); n; n--) {
    const unsigned k = s.pick(0, 7);
    s.loop.push_back(lines({ op("ldd", hex_operand(xt_reg::TCNT, 4)),
                             op("addd", immediate(s.pick(1, 60))),
                             op("std", hex_operand(xt_reg::TC0 + 2 * k, 4)) }));
  }
  if (s.chance(50))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::CFORC));
  if (s.chance(50))
    s.loop.push_back(movb(0xFF, xt_reg::TFLG1));
  if (s.chance(30))
    s.loop.push_back(movb(0x80, xt_reg::TFLG2));
  if (s.chance(30))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::TCTL2));
  if (s.chance(30))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::OC7D));
}

void timer_captures(scenario &s)
{
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TCTL3));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TCTL4));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::DDRT));
  for (unsigned n = s.pick(1, 3); n; n--)
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::PTT));
  if (s.chance(40))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::DDRT));
  s.loop.push_back(op("ldd", hex_operand(xt_reg::TC0 + 2 * s.pick(0, 7), 4)));
  for (unsigned n = s.pick(0, 6); n; n--)
    s.write_sometime(xt_cell::input_pt, s.pick(0, 255));
}

void counter_reset(scenario &s)
{
  s.setup.push_back(op("bset", hex_operand(xt_reg::TIOS, 4) + ", #0x80"));
  s.setup.push_back(op("bset", hex_operand(xt_reg::TSCR2, 4) + ", #0x08"));
  s.setup.push_back(movw(s.chance(30) ? 0 : s.pick(1, 300), xt_reg::TC7));
  if (s.chance(50))
    s.loop.push_back(movw(s.pick(0, 300), xt_reg::TC7));
}

void modulus_counter(scenario &s)
{
  s.setup.push_back(movw(s.pick(1, 500), xt_reg::MCCNT));
  s.setup.push_back(movb(s.pick(0, 255) | 0x04, xt_reg::MCCTL));
  for (unsigned n = s.pick(0, 2); n; n--)
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::MCCTL));
  if (s.chance(50))
    s.loop.push_back(movw(s.pick(0, 500), xt_reg::MCCNT));
  if (s.chance(50))
    s.loop.push_back(op("ldd", hex_operand(xt_reg::MCCNT, 4)));
  if (s.chance(50))
    s.loop.push_back(movb(0x80, xt_reg::MCFLG));
}

void clock_generator(scenario &s)
{
  s.setup.push_back(movb(s.pick(1, 3) << 4 | s.pick(0, 15), xt_reg::RTICTL));
  if (s.chance(50)) {
    s.setup.push_back(movb(s.pick(0, 7), xt_reg::SYNR));
    s.setup.push_back(movb(s.pick(0, 3), xt_reg::REFDV));
    s.setup.push_back(movb(0x80, xt_reg::CLKSEL));
  }
  if (s.chance(40))
    s.loop.push_back(movb(s.pick(0, 7), xt_reg::SYNR));
  if (s.chance(40))
    s.loop.push_back(movb(s.chance(50) ? 0xF1 : 0xB1, xt_reg::PLLCTL));
  if (s.chance(40))
    s.loop.push_back(movb(0x90, xt_reg::CRGFLG));
  if (s.chance(30))
    s.loop.push_back(movb(s.pick(0, 0x3F), xt_reg::RTICTL));
  if (s.chance(30))
    s.loop.push_back(movb(s.chance(50) ? 0x80 : 0x00, xt_reg::CLKSEL));
}

// A COP with a short period, serviced or not: some runs end in its timeout
// or in an invalid service.
void cop_watchdog(scenario &s)
{
  const uint8_t choices[] = { 0x01, 0x02, 0x81 };
  s.copctl = choices[s.pick(0, 2)];
  if (s.chance(70))
    s.loop.push_back(lines({ movb(0x55, xt_reg::ARMCOP), movb(0xAA, xt_reg::ARMCOP) }));
}

void interrupt_sources(scenario &s)
{
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::TIE));
  s.setup.push_back(movb(s.pick(0, 1) << 7 | s.pick(0, 1) << 4, xt_reg::CRGINT));
  if (s.chance(50))
    s.setup.push_back(op("bset", hex_operand(xt_reg::MCCTL, 4) + ", #0x80"));
  const uint8_t promoted[] = { 0xF2, 0xF0, 0xEE, 0xE8, 0xE0, 0xDE, 0xCA, 0xC6 };
  s.setup.push_back(movb(promoted[s.pick(0, 7)], xt_reg::HPRIO));
  s.interrupts = true;
}

void port_outputs(scenario &s)
{
  s.setup.push_back(movb(s.pick(0, 255) | 0x04, xt_reg::DDRA));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::DDRP));
  for (unsigned n = s.pick(1, 3); n; n--)
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::PORTA));
  for (unsigned n = s.pick(1, 3); n; n--)
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::PTP));
  for (unsigned n = s.pick(0, 4); n; n--)
    s.write_sometime(s.chance(50) ? xt_cell::input_pa : xt_cell::input_pp, s.pick(0, 255));
}

// Time passing without register accesses: long batches.
void delays(scenario &s)
{
  for (unsigned n = s.pick(1, 3); n; n--) {
    const std::string l = s.label();
    s.loop.push_back(lines({ op("ldx", immediate(s.pick(1, 60))), l + ":  dbne    x, " + l }));
  }
}

void pt1_trains(scenario &s)
{
  for (unsigned n = s.pick(1, 4); n; n--) {
    pt1_timing(s, false);
    s.write_sometime(xt_cell::pt1_continuous, s.pick(0, 1));
    s.write_sometime(xt_cell::pt1_run, 1);
    s.write_sometime(xt_cell::pt1_run, s.chance(50) ? 0 : 1);
  }
  for (unsigned n = s.pick(0, 3); n; n--)
    s.write_sometime(xt_cell::pt1_pending_interval, s.pick(1024, 4000));
}

void pt2_changes(scenario &s)
{
  for (unsigned n = s.pick(1, 4); n; n--)
    s.write_sometime(xt_cell::pt2_period, s.chance(30) && !s.held.count(xt_cell::pt2_period) ? 0 : s.pick(1000, 6000));
}

void coil_and_trace_switches(scenario &s)
{
  for (unsigned n = s.pick(1, 3); n; n--)
    s.write_sometime(s.chance(50) ? xt_cell::coil_ack : xt_cell::event_trace, s.pick(0, 1));
}

// ---- the event sink writing cells inside the steps that raise events:
// edges on input pins, bytes from the serial peer, converter inputs

void sink_cell_writes(scenario &s)
{
  const char *kinds[] = { "serial_tx", "serial_rx", "output", "capture", "port_a",
                          "port_p", "irq", "storage_write", "flash_erase", "input" };
  for (unsigned n = s.pick(1, 4); n; n--) {
    const char *kind = kinds[s.pick(0, unsigned(std::size(kinds)) - 1)];
    switch (s.pick(0, 3)) {
    case 0:
      s.sink_writes.push_back({ kind, xt_cell::input_pt, s.pick(1, 255), 0 });
      break;
    case 1:
      s.sink_writes.push_back({ kind, s.chance(50) ? xt_cell::input_pa : xt_cell::input_pp, s.pick(1, 255), 0 });
      break;
    case 2:
      s.sink_writes.push_back({ kind, xt_cell::sci0_rx_byte + s.pick(0, 1), 0, s.pick(0, 255) });
      break;
    default:
      s.sink_writes.push_back({ kind, xt_cell::adc0 + s.pick(0, 7), 0, s.pick(0, 1023) });
      break;
    }
  }
}

// ---- AD converter: sequences started, restarted and abandoned, results read

void atd_sequences(scenario &s)
{
  const uint8_t ctl4 = uint8_t(s.pick(0, 3) << 5 | s.pick(0, 3) | (s.chance(40) ? 0x80 : 0));
  s.setup.push_back(movb(s.chance(20) ? s.pick(0, 255) : ctl4, xt_reg::ATDCTL4));
  s.setup.push_back(movb(s.pick(0, 0x7F), xt_reg::ATDCTL3));
  const bool etrige = s.chance(3);
  const uint8_t ctl2 = uint8_t(0x80 | (s.chance(40) ? 0x40 : 0) | (s.chance(40) ? 0x02 : 0) | (etrige ? 0x04 : 0));
  s.setup.push_back(movb(s.chance(10) ? 0x00 : ctl2, xt_reg::ATDCTL2));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::ATDDIEN));
  s.setup.push_back(movb(s.pick(0, 255), xt_reg::ATDCTL5));
  // The next sequence once one has completed, or at once, abandoning one.
  const std::string done = s.label();
  s.loop.push_back(lines({ op("brclr", ext(xt_reg::ATDSTAT0) + ", #0x80, " + done),
                           movb(s.pick(0, 255), xt_reg::ATDCTL5), done + ":" }));
  if (s.chance(10))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::ATDCTL5));
  for (unsigned n = s.pick(1, 3); n; n--)
    s.loop.push_back(op("ldd", ext(xt_reg::ATDDR0 + 2 * s.pick(0, 7))));
  if (s.chance(60))
    s.loop.push_back(op("ldaa", ext(xt_reg::ATDSTAT1)));
  if (s.chance(40))
    s.loop.push_back(op("ldab", ext(xt_reg::ATDSTAT0)));
  if (s.chance(40))
    s.loop.push_back(movb(s.pick(0, 255) & 0xB0, xt_reg::ATDSTAT0));
  if (s.chance(30))
    s.loop.push_back(op("ldaa", ext(xt_reg::PORTAD)));
  // A sequence abandoned, mostly started again.
  const auto restart = [&s](std::string abandon) {
    s.loop.push_back(s.chance(70) ? lines({ abandon, movb(s.pick(0, 255), xt_reg::ATDCTL5) }) : abandon);
  };
  if (s.chance(15))
    restart(movb(ctl2 ^ (s.chance(50) ? 0x40 : 0x02), xt_reg::ATDCTL2));
  if (s.chance(15))
    restart(movb(s.pick(0, 0x7F), s.chance(50) ? xt_reg::ATDCTL3 : xt_reg::ATDCTL4));
  for (unsigned n = s.pick(0, 6); n; n--)
    s.write_sometime(xt_cell::adc0 + s.pick(0, 7), s.pick(0, 1023));
  if (s.chance(40))
    s.write_sometime(xt_cell::relay_fixture, s.pick(0, 1));
  if (s.chance(40))
    s.write_sometime(xt_cell::intake_ripple, s.pick(0, 255));
  if (s.chance(30))
    s.write_sometime(xt_cell::input_ptad, s.pick(0, 255));
  s.handler.push_back(movb(0x80, xt_reg::ATDSTAT0));
}

// ---- serial interfaces: short frames both ways, the peer's bytes queued
// through the fixture cells at a divisor that may differ

void serial_interface(scenario &s, unsigned n)
{
  const unsigned base = xt_reg::SCI0BDH + n * xt_sci_register_stride;
  const unsigned bdl = base + 1, cr1 = base + 2, cr2 = base + 3, sr1 = base + 4, drl = base + 7;
  const uint32_t sbr = s.pick(1, 6);
  s.setup.push_back(movb(s.chance(3) ? 0 : sbr, bdl));
  s.setup.push_back(movb(s.chance(3) ? 0x10 : (s.chance(30) ? 0x08 : 0x00), cr1));
  const uint8_t control = uint8_t((s.chance(85) ? 0x08 : 0) | (s.chance(85) ? 0x04 : 0) | (s.chance(15) ? 0x02 : 0) |
                                  (s.chance(30) ? s.pick(1, 15) << 4 : 0));
  s.setup.push_back(movb(control, cr2));
  const unsigned peer = xt_cell::sci0_peer_divisor + n, rx = xt_cell::sci0_rx_byte + n;
  s.write_first(peer, s.chance(70) ? sbr : s.pick(s.chance(5) ? 0 : 1, 7));
  for (unsigned k = s.pick(1, 3); k; k--)
    s.loop.push_back(lines({ op("ldaa", ext(sr1)), movb(s.pick(0, 255), drl) }));
  for (unsigned k = s.pick(1, 3); k; k--)
    s.loop.push_back(s.chance(80) ? lines({ op("ldaa", ext(sr1)), op("ldab", ext(drl)) }) : op("ldab", ext(drl)));
  if (s.chance(30))
    s.loop.push_back(movb(uint8_t(s.pick(0, 255) & 0xFE), cr2));
  if (s.chance(20))
    s.loop.push_back(movb(control, cr2));
  if (s.chance(20))
    s.loop.push_back(movb(s.pick(1, 6), bdl));
  for (unsigned k = s.pick(4, 16); k; k--) {
    const uint64_t when = s.some_instruction();
    for (unsigned burst = s.pick(1, 5); burst; burst--)
      s.writes.push_back({ when, rx, s.pick(0, 255) });
  }
  if (s.chance(30))
    s.write_sometime(peer, s.pick(1, 7));
  s.handler.push_back(bit_op("bclr", cr2, 0xF0));
}

void serial_interfaces(scenario &s)
{
  const unsigned which = s.pick(1, 3);
  for (unsigned n = 0; n < xt_sci_count; n++)
    if (which & (1u << n))
      serial_interface(s, n);
}

// ---- SPI and the external storage: bytes on the bus, storage commands
// framed by the chip select on PTP bit 3

// One byte exchanged: wait for the transmit buffer, send, wait for the byte
// received and read it.
std::string spi_exchange(scenario &s, uint8_t byte)
{
  return lines({ wait_for(s, xt_reg::SPI0SR, 0x20), movb(byte, xt_reg::SPI0DR), wait_for(s, xt_reg::SPI0SR, 0x80),
                 op("ldab", ext(xt_reg::SPI0DR)) });
}

// A storage command of the given bytes between a select and a deselect,
// waiting first (or not) for the end of a self-timed write.
std::string storage_command(scenario &s, std::initializer_list<uint8_t> bytes)
{
  std::vector<std::string> parts = { bit_op("bset", xt_reg::PTP, 0x08) };
  if (s.chance(75))
    parts.push_back(wait_for(s, xt_reg::PTS, 0x10));
  for (uint8_t b : bytes)
    parts.push_back(spi_exchange(s, b));
  if (s.chance(30))
    parts.push_back(op("ldaa", ext(xt_reg::PTS)));
  parts.push_back(bit_op("bclr", xt_reg::PTP, 0x08));
  return lines(parts);
}

void spi_storage(scenario &s)
{
  const uint32_t mode = s.chance(60) ? 2 : s.pick(0, 1);
  s.write_first(xt_cell::spi_mode, mode);
  s.write_first(xt_cell::spi_miso, s.pick(0, 255));
  s.setup.push_back(movb(s.pick(0, 1) << 4 | s.pick(0, 2), xt_reg::SPI0BR));
  const uint8_t cr1 = uint8_t(0x50 | (s.chance(30) ? 0x80 : 0) | (s.chance(15) ? 0x20 : 0));
  s.setup.push_back(movb(s.chance(2) ? 0x40 : cr1, xt_reg::SPI0CR1));
  if (s.chance(2))
    s.setup.push_back(movb(s.pick(1, 255), xt_reg::SPI0CR2));
  s.handler.push_back(bit_op("bclr", xt_reg::SPI0CR1, 0xA0));
  for (unsigned n = s.pick(0, 2); n; n--)
    s.loop.push_back(spi_exchange(s, uint8_t(s.pick(0, 255))));
  if (s.chance(30))   // bytes sent back to back: one waits as the pending byte
    s.loop.push_back(lines({ op("ldaa", ext(xt_reg::SPI0SR)), movb(s.pick(0, 255), xt_reg::SPI0DR),
                             op("ldaa", ext(xt_reg::SPI0SR)), movb(s.pick(0, 255), xt_reg::SPI0DR) }));
  if (s.chance(20))
    s.loop.push_back(lines({ op("ldaa", ext(xt_reg::SPI0SR)), op("ldab", ext(xt_reg::SPI0DR)) }));
  if (s.chance(15))   // the SPI stopped and started again
    s.loop.push_back(lines({ movb(0x10, xt_reg::SPI0CR1), movb(cr1, xt_reg::SPI0CR1) }));
  if (s.chance(20))
    s.loop.push_back(movb(s.pick(0, 0x77), xt_reg::SPI0BR));
  const auto address = [&s] { return s.pick(0, xt_storage_size - 1); };
  if (s.chance(80))
    s.loop.push_back(storage_command(s, { 0x09, 0x80 }));   // write enable
  for (unsigned n = s.pick(0, 3); n; n--) {
    const uint32_t a = address();
    s.loop.push_back(storage_command(s, { uint8_t(0x0A | a >> 8), uint8_t(a), uint8_t(s.pick(0, 255)) }));
  }
  for (unsigned n = s.pick(0, 2); n; n--) {
    const uint32_t a = address();
    s.loop.push_back(storage_command(s, { uint8_t(0x0C | a >> 8), uint8_t(a), 0, 0 }));
  }
  if (s.chance(20))
    s.loop.push_back(storage_command(s, { 0x08, 0x00 }));   // write disable
  if (s.chance(3))
    s.loop.push_back(storage_command(s, { 0x0E, 0x00 }));   // an erase: unsupported
  if (s.chance(30))   // a selection left by other port P writes ends
    s.loop.push_back(bit_op("bclr", xt_reg::PTP, 0x08));
  if (s.chance(20))
    s.write_sometime(xt_cell::spi_mode, s.pick(0, 2));
  if (s.chance(20))
    s.write_sometime(xt_cell::spi_miso, s.pick(0, 255));
}

// A WRITE and, after a fixed delay near the self-timed write's 1024 cycles,
// a READ that does not wait for ready: its first byte may complete in the
// instruction in which the busy time ends.
void storage_read_at_busy_end(scenario &s)
{
  s.write_first(xt_cell::spi_mode, 2);
  s.setup.push_back(movb(s.chance(70) ? 0x00 : s.pick(0, 0x11), xt_reg::SPI0BR));
  s.setup.push_back(movb(0x50, xt_reg::SPI0CR1));
  s.setup.push_back(bit_op("bset", xt_reg::DDRP, 0x08));
  s.loop.push_back(storage_command(s, { 0x09, 0x80 }));
  for (unsigned n = s.pick(2, 4); n; n--) {
    const uint32_t a = s.pick(0, xt_storage_size - 1);
    std::vector<std::string> parts = { bit_op("bset", xt_reg::PTP, 0x08) };
    for (uint8_t b : { uint8_t(0x0A | a >> 8), uint8_t(a), uint8_t(s.pick(0, 255)) })
      parts.push_back(spi_exchange(s, b));
    parts.push_back(bit_op("bclr", xt_reg::PTP, 0x08));
    parts.push_back(bit_op("bset", xt_reg::PTP, 0x08));
    const std::string l = s.label();
    parts.push_back(op("ldy", immediate(s.pick(300, 345))));
    parts.push_back(l + ":  dbne    y, " + l);
    for (unsigned k = s.pick(0, 2); k; k--)
      parts.push_back(op("nop", ""));
    for (uint8_t b : { uint8_t(0x0C | a >> 8), uint8_t(a), uint8_t(0) })
      parts.push_back(spi_exchange(s, b));
    parts.push_back(bit_op("bclr", xt_reg::PTP, 0x08));
    s.loop.push_back(lines(parts));
  }
}

// ---- flash commands: words programmed and sectors erased in both blocks,
// out of order, protected, and read while busy

// A sector of a block, clear of block 0's top sector (vectors, protection bytes).
uint32_t flash_sector(scenario &s, unsigned block)
{
  return block == 0 ? 0x8000 + 0x200 * s.pick(0, 62) : 0x1800 + 0x200 * s.pick(0, 51);
}

std::string flash_command(scenario &s, unsigned block, uint32_t sector, uint8_t command)
{
  const uint32_t address = sector + 2 * s.pick(0, 255) + (s.chance(5) ? 1 : 0);
  const unsigned selected = s.chance(90) ? block : 1 - block;
  std::vector<std::string> parts = { movb(selected, xt_reg::FCNFG), movb(0x30, xt_reg::FSTAT) };
  const uint32_t word = s.pick(0, 0xFFFF);
  if (s.chance(60)) {
    parts.push_back(op("ldd", "#" + hex_operand(word, 4)));
    parts.push_back(op("std", ext(address)));
  } else if (s.chance(80)) {
    parts.push_back(movb(word >> 8, address));
    parts.push_back(movb(word, address + 1));
  } else {   // the low byte first
    parts.push_back(movb(word, address + 1));
    parts.push_back(movb(word >> 8, address));
  }
  parts.push_back(movb(s.chance(95) ? command : s.pick(0, 255), xt_reg::FCMD));
  parts.push_back(movb(s.chance(95) ? 0x80 : 0x00, xt_reg::FSTAT));
  if (s.chance(75))
    parts.push_back(wait_for(s, xt_reg::FSTAT, 0x40));
  return lines(parts);
}

void flash_commands(scenario &s)
{
  s.write_first(xt_cell::flash_commands, s.chance(95) ? 1 : 0);
  const auto protection = [&s] { return uint8_t(s.chance(60) ? 0xFF : s.pick(0, 255)); };
  s.image_bytes.push_back({ xt_flash_fprot_image_address[0], protection() });
  s.image_bytes.push_back({ xt_flash_fprot_image_address[1], protection() });
  s.image_bytes.push_back({ xt_flash_fsec_image_address, uint8_t(s.pick(0, 255)) });
  if (s.chance(90))
    s.setup.push_back(movb(s.pick(0, 0x7F), xt_reg::FCLKDIV));
  for (unsigned n = s.pick(1, 4); n; n--) {
    const unsigned block = s.chance(30) ? 0 : 1;
    const uint32_t sector = flash_sector(s, block);
    s.loop.push_back(flash_command(s, block, sector, s.chance(60) ? 0x20 : 0x40));
    if (s.chance(30))   // a read of the sector, maybe while its block is busy
      s.loop.push_back(op("ldaa", ext(sector + s.pick(0, 0x1FF))));
  }
  if (s.chance(20))
    s.loop.push_back(movb(s.pick(0, 255), xt_reg::FPROT));
  if (s.chance(15))
    s.loop.push_back(movb(s.chance(50) ? 0x00 : s.pick(0, 255), xt_reg::FSTAT));
  if (s.chance(10))
    s.loop.push_back(movb(s.chance(10) ? s.pick(0, 255) : s.pick(0, 1), xt_reg::FCNFG));
  if (s.chance(20))
    s.loop.push_back(op("ldaa", ext(xt_reg::FSTAT)));
}

struct scenario_part_row
{
  const char *name;
  scenario_part add;
  unsigned percent;       // how often a scenario has it
  bool drives_fixtures;   // writes cells 24, 25, 36 or 41, or runs only while one is set
};

const scenario_part_row scenario_parts[] = {
  { "timer_base", timer_base, 80, false },
  { "timer_compares", timer_compares, 50, false },
  { "timer_captures", timer_captures, 50, false },
  { "counter_reset", counter_reset, 25, false },
  { "modulus_counter", modulus_counter, 40, false },
  { "clock_generator", clock_generator, 40, false },
  { "cop_watchdog", cop_watchdog, 12, false },
  { "interrupt_sources", interrupt_sources, 40, false },
  { "port_outputs", port_outputs, 40, false },
  { "delays", delays, 40, false },
  { "pt1_trains", pt1_trains, 50, true },
  { "pt2_changes", pt2_changes, 40, true },
  { "coil_and_trace_switches", coil_and_trace_switches, 40, true },
  { "atd_sequences", atd_sequences, 35, false },
  { "serial_interfaces", serial_interfaces, 35, false },
  { "spi_storage", spi_storage, 35, false },
  { "flash_commands", flash_commands, 30, false },
  // Without fixtures an edge made inside a bulk advance reaches the timer in
  // the next one: events of one instruction come in another order.
  { "sink_cell_writes", sink_cell_writes, 40, true },
};

// Parts only the bulk advance's own comparison adds, after those above.
const scenario_part_row bulk_parts[] = {
  { "storage_read_at_busy_end", storage_read_at_busy_end, 60, false },
};

// A scenario of random parts; with fixtures, one anchor first; then the
// extra parts.
scenario make_scenario(uint32_t seed, bool with_fixtures, std::string &parts_used,
                       std::span<const scenario_part_row> extra = {})
{
  scenario s(seed);
  if (with_fixtures) {
    const unsigned a = s.pick(0, unsigned(std::size(anchors)) - 1);
    anchors[a](s);
    parts_used = "anchor " + std::to_string(a);
  }
  for (std::span<const scenario_part_row> rows : { std::span<const scenario_part_row>(scenario_parts), extra })
    for (const scenario_part_row &row : rows) {
      if ((row.drives_fixtures && !with_fixtures) || !s.chance(row.percent))
        continue;
      row.add(s);
      parts_used += std::string(parts_used.empty() ? "" : ", ") + row.name;
    }
  std::shuffle(s.loop.begin(), s.loop.end(), s.random);
  std::stable_sort(s.writes.begin(), s.writes.end(),
                   [](const fixture_write &a, const fixture_write &b) { return a.before < b.before; });
  return s;
}

std::string program_of(const scenario &s)
{
  std::string text = lines({ op("lds", "#0x0F00"), movb(s.copctl, xt_reg::COPCTL) }) + "\n";
  for (const std::string &line : s.setup)
    text += line + "\n";
  if (s.interrupts)
    text += op("cli", "") + "\n";
  text += "loop:\n";
  for (const std::string &snippet : s.loop)
    text += snippet + "\n";
  text += op("jmp", "loop") + "\n";
  text += "        .org    " + hex_operand(handler_address, 4) + "-ORIGIN\n";
  text += lines({ movb(0xFF, xt_reg::TFLG1), movb(0x80, xt_reg::TFLG2), movb(0x80, xt_reg::MCFLG),
                  movb(0x90, xt_reg::CRGFLG) }) + "\n";
  for (const std::string &line : s.handler)
    text += line + "\n";
  return text + op("rti", "") + "\n";
}

// ------------------------------------------------------------------ runs

struct stepped_event
{
  recorded_event event;
  uint64_t step;   // the instruction during or after which it came
};

struct path_run
{
  std::vector<stepped_event> events;
  std::vector<std::pair<std::string, uint64_t>> state;
  std::string errors;
  uint64_t steps = 0;     // instructions run
  int result = 0;         // of the last instruction
  uint64_t fault_step = no_fault;   // the instruction in which the model faulted
  uint64_t bus_cycles = 0;

  static constexpr uint64_t no_fault = UINT64_MAX;
};

void add_state(std::vector<std::pair<std::string, uint64_t>> &state, const std::string &name, uint64_t value)
{
  state.emplace_back(name, value);
}

// Everything both paths must agree on after a run without a fault.
std::vector<std::pair<std::string, uint64_t>> state_of(xt_cpu &uc, xt_boot_hw &hw)
{
  std::vector<std::pair<std::string, uint64_t>> st;
  auto add = [&st](const std::string &name, uint64_t value) { add_state(st, name, value); };
  add("PC", uc.PC);
  add("A", uc.acc.A);
  add("B", uc.acc.B);
  add("X", uc.IX);
  add("Y", uc.IY);
  add("SP", uc.SP);
  add("CC", uc.CC);
  for (unsigned offset = 0; offset < xt_register_window; offset++)
    add("register " + hex_operand(offset, 3), hw.reg(offset));
  for (unsigned c = 0; c < xt_fixture_cell_count; c++)
    add(std::string("cell ") + xt_fixture_cells[c].name, hw.cell(c));
  add("bus_cycles", hw.bus_cycles);
  add("model_fault", hw.model_fault);
  add("pt1_pulse_count", hw.pt1_pulse_count);
  add("adc_conversions", hw.adc_conversions);
  add("irq_count", hw.irq_count);
  add("irq_vector", hw.irq_vector);
  add("timer_edges", hw.timer_edges);
  add("timer_matches", hw.timer_matches);
  add("cop_services", hw.cop_services);
  const xt_pulse_generators &g = hw.generators;
  add("pt1_countdown", g.pt1_countdown);
  add("pt1_level", g.pt1_level);
  add("pt2_countdown", g.pt2_countdown);
  add("pt2_level", g.pt2_level);
  add("pt2_pulse_count", g.pt2_pulse_count);
  add("coil_countdown", g.coil_countdown);
  add("last_port_a", g.last_port_a);
  add("last_port_p", g.last_port_p);
  add("last_port_t", g.last_port_t);
  add("timer prescale_count", hw.timer.prescale_count);
  add("timer output_levels", hw.timer.output_levels);
  add("timer previous_pins", hw.timer.previous_pins);
  add("modulus load", hw.modulus.load);
  add("modulus counter", hw.modulus.counter);
  add("modulus prescaler", hw.modulus.prescaler);
  add("modulus prescale_count", hw.modulus.prescale_count);
  add("modulus running", hw.modulus.running);
  const xt_clock_state &c = hw.clock;
  add("oscillator_remainder", c.oscillator_remainder);
  add("rti_count", c.rti_count);
  add("rti_events", c.rti_events);
  add("cop_count", c.cop_count);
  add("cop_written", c.cop_written);
  add("cop_armed", c.cop_armed);
  add("pll_lock_countdown", c.pll_lock_countdown);
  const xt_atd_state &atd = hw.atd;
  add("atd running", atd.running);
  add("atd conversion_countdown", atd.conversion_countdown);
  add("atd sample_countdown", atd.sample_countdown);
  add("atd sampled_value", atd.sampled_value);
  add("atd result_slot", atd.result_slot);
  add("atd conversions_done", atd.conversions_done);
  add("atd sequence_length", atd.sequence_length);
  add("atd conversion_time", atd.conversion_time);
  add("atd seen_ccf", atd.seen_ccf);
  add("atd sequences", atd.sequences);
  for (unsigned n = 0; n < xt_sci_count; n++) {
    const xt_sci_state &sc = hw.sci[n];
    const std::string p = "sci" + std::to_string(n) + " ";
    add(p + "tx_countdown", sc.tx_countdown);
    add(p + "tx_shift_byte", sc.tx_shift_byte);
    add(p + "tx_holding_byte", sc.tx_holding_byte);
    add(p + "tx_holding_full", sc.tx_holding_full);
    add(p + "rx_countdown", sc.rx_countdown);
    add(p + "idle_countdown", sc.idle_countdown);
    add(p + "idle_pending", sc.idle_pending);
    add(p + "seen_sr1", sc.seen_sr1);
    add(p + "tx_count", sc.tx_count);
    add(p + "rx_count", sc.rx_count);
    add(p + "dropped", sc.dropped);
    add(p + "queued", sc.rx_queue.size());
    add(p + "queue front", sc.rx_queue.empty() ? 0 : sc.rx_queue.front());
  }
  const xt_spi_state &spi = hw.spi;
  add("spi countdown", spi.countdown);
  add("spi in_flight", spi.in_flight);
  add("spi pending", spi.pending);
  add("spi pending_full", spi.pending_full);
  add("spi seen_sr", spi.seen_sr);
  add("spi bytes", spi.bytes);
  add("spi dropped", spi.dropped);
  const xt_storage_state &sto = hw.storage;
  add("storage selected", sto.selected);
  add("storage write_enabled", sto.write_enabled);
  add("storage command", sto.command);
  add("storage byte_count", sto.byte_count);
  add("storage data", sto.data);
  add("storage busy_countdown", sto.busy_countdown);
  add("storage reads", sto.reads);
  add("storage writes", sto.writes);
  for (t_addr a = 0; a < xt_storage_size; a++)
    add("storage cell " + hex_operand(a, 3), hw.eeprom->get(a));
  for (unsigned k = 0; k < xt_flash_block_count; k++) {
    const xt_flash_block_state &b = hw.flash[k];
    const std::string p = "flash" + std::to_string(k) + " ";
    add(p + "fstat", b.fstat);
    add(p + "fprot", b.fprot);
    add(p + "latched_address", b.latched_address);
    add(p + "latched_data", b.latched_data);
    add(p + "sequence", b.sequence);
    add(p + "command", b.command);
    add(p + "busy_countdown", b.busy_countdown);
    add(p + "programs", b.programs);
    add(p + "erases", b.erases);
  }
  // The flash window's bytes, as one FNV-1a digest.
  uint64_t digest = 0xCBF29CE484222325u;
  for (t_addr a = xt_flash_window_first; a <= xt_flash_window_last; a++)
    digest = (digest ^ uc.rom()->get(a)) * 0x100000001B3u;
  add("flash window digest", digest);
  return st;
}

// A controller built once and reset for every scenario: building one (its
// 4 MiB memory chip) costs more than a scenario's run.
struct path_machine
{
  path_machine()
  {
    uc = static_cast<xt_cpu *>(sim.create_controller());
    sim.controller = uc;
    uc->init();
  }
  xt_sim sim{ nullptr };
  xt_cpu *uc = nullptr;
};

path_run run_path(path_machine &machine, const std::vector<uint8_t> &image, const scenario &s, bool reference)
{
  xt_cpu *uc = machine.uc;
  xt_boot_hw &hw = *uc->peripherals;
  cl_address_space *rom = uc->rom();
  for (t_addr a = xt_register_window; a < 0x10000; a++)
    rom->set(a, 0);
  for (size_t i = 0; i < image.size(); i++)
    rom->set(t_addr(program_origin + i), image[i]);
  for (t_addr v = 0xFFC6; v <= 0xFFF0; v += 2) {
    rom->set(v, handler_address >> 8);
    rom->set(v + 1, handler_address & 0xFF);
  }
  rom->set(0xFFFE, program_origin >> 8);
  rom->set(0xFFFF, program_origin & 0xFF);
  for (const auto &[address, byte] : s.image_bytes)
    rom->set(address, byte);
  for (t_addr a = 0; a < xt_storage_size; a++)
    hw.eeprom->set(a, 0xFF);
  uc->reset();
  hw.reference_stepping = reference;

  path_run run;
  hw.event_sink = [&run, &s, &hw](const char *kind, unsigned channel, unsigned value, unsigned long long cycle,
                                  unsigned pc) {
    run.events.push_back({ { kind, channel, value, cycle, pc }, run.steps });
    for (const sink_write &w : s.sink_writes)
      if (std::strcmp(w.kind, kind) == 0)
        hw.cfg_put(w.cell, w.mask ? hw.cell(w.cell) ^ w.mask : w.value);
  };
  ::testing::internal::CaptureStderr();
  size_t next_write = 0;
  for (; run.steps < scenario_instructions; run.steps++) {
    for (; next_write < s.writes.size() && s.writes[next_write].before <= run.steps; next_write++)
      hw.cfg_put(s.writes[next_write].cell, s.writes[next_write].value);
    run.result = uc->do_instruction();
    if (hw.model_fault && run.fault_step == path_run::no_fault)
      run.fault_step = run.steps;
    if (run.result > 99)
      break;
  }
  run.errors = ::testing::internal::GetCapturedStderr();
  run.bus_cycles = hw.bus_cycles;
  run.state = state_of(*uc, hw);
  hw.event_sink = nullptr;
  return run;
}

// ------------------------------------------------------------ comparison

std::string describe(const recorded_event &e, bool with_cycle)
{
  std::ostringstream os;
  os << e.kind << " channel=" << e.channel << " value=" << e.value << " pc=" << std::hex << e.pc << std::dec;
  if (with_cycle)
    os << " cycle=" << e.cycle;
  return os.str();
}

// The events both runs must share: all of them, or, after a fault, those
// before the faulting instruction and (with exact time stamps) those of it up
// to the fault's cycle in the reference run, which stops there.
std::vector<std::string> comparable_events(const path_run &run, bool with_cycles, uint64_t fault_step,
                                           uint64_t fault_cycle)
{
  std::vector<std::string> out;
  for (const stepped_event &e : run.events) {
    if (e.step > fault_step || (e.step == fault_step && !(with_cycles && e.event.cycle <= fault_cycle)))
      continue;
    out.push_back(describe(e.event, with_cycles));
  }
  return out;
}

// The first difference of two lists, with a few entries of context.
std::string first_difference(const std::vector<std::string> &fast, const std::vector<std::string> &exact)
{
  size_t i = 0;
  while (i < fast.size() && i < exact.size() && fast[i] == exact[i])
    i++;
  if (i == fast.size() && i == exact.size())
    return "";
  std::ostringstream os;
  os << "first difference at entry " << i << " of " << fast.size() << " (fast) and " << exact.size()
     << " (reference)\n";
  for (size_t j = i > 3 ? i - 3 : 0; j < i + 3; j++)
    os << "  " << j << ": " << (j < fast.size() ? fast[j] : "-") << "  |  " << (j < exact.size() ? exact[j] : "-")
       << "\n";
  return os.str();
}

std::vector<std::string> state_lines(const path_run &run, bool cpu_only)
{
  std::vector<std::string> out;
  for (const auto &[name, value] : run.state) {
    if (cpu_only && out.size() == 7)
      break;
    out.push_back(name + "=" + std::to_string(value));
  }
  return out;
}

// Runs a scenario on both paths; "" when they agree, else what differs. With
// bulk_against_exact the fast run has no fixture (one advance per
// instruction) and the reference run the event trace on (cell 25: exact steps).
std::string compare_paths(path_machine &fast_machine, path_machine &exact_machine, uint32_t seed,
                          bool with_fixtures, std::string &parts, bool bulk_against_exact = false)
{
  const scenario s = bulk_against_exact ? make_scenario(seed, false, parts, bulk_parts)
                                        : make_scenario(seed, with_fixtures, parts);
  const std::string source = program_of(s);
  const std::vector<uint8_t> image = hc12_test::assemble(source, program_origin);
  if (image.empty())
    return "the program did not assemble:\n" + source;
  scenario traced = s;
  if (bulk_against_exact)
    traced.writes.insert(traced.writes.begin(), { 0, xt_cell::event_trace, 1 });
  path_run fast = run_path(fast_machine, image, s, false);
  path_run exact = run_path(exact_machine, image, traced, true);
  // The trace switch itself, the output detection of the exact steps (its
  // events and the levels it last saw) are the reference run's own.
  if (bulk_against_exact) {
    for (path_run *run : { &fast, &exact })
      for (auto &[name, value] : run->state)
        if (name == "cell event_trace" || name.rfind("last_port_", 0) == 0)
          value = 0;
    std::erase_if(exact.events, [](const stepped_event &e) {
      return e.event.kind == "output" || e.event.kind.rfind("port_", 0) == 0;
    });
  }

  std::string diff;
  if (fast.steps != exact.steps || fast.result != exact.result || fast.fault_step != exact.fault_step)
    diff += "runs ended differently: " + std::to_string(fast.steps) + " steps, result " +
            std::to_string(fast.result) + " (fast); " + std::to_string(exact.steps) + " steps, result " +
            std::to_string(exact.result) + " (reference)\n";
  if (fast.errors != exact.errors)
    diff += "standard error differs:\n" + fast.errors + "  |\n" + exact.errors;
  const bool faulted = exact.fault_step != path_run::no_fault;
  diff += first_difference(comparable_events(fast, with_fixtures, exact.fault_step, exact.bus_cycles),
                           comparable_events(exact, with_fixtures, exact.fault_step, exact.bus_cycles));
  diff += first_difference(state_lines(fast, faulted), state_lines(exact, faulted));
  if (!diff.empty())
    diff += "program:\n" + source;
  return diff;
}

// Scenarios by seed, in blocks that run as tests of their own.
constexpr uint32_t seeds_per_block = 12;

void compare_block(uint32_t first_seed, bool with_fixtures, bool bulk_against_exact = false)
{
  path_machine fast, exact;
  for (uint32_t seed = first_seed; seed < first_seed + seeds_per_block; seed++) {
    std::string parts;
    const std::string diff = compare_paths(fast, exact, seed, with_fixtures, parts, bulk_against_exact);
    ASSERT_EQ(diff, "") << "seed " << seed << " (" << parts << ")";
  }
}

class TimePathsWithFixtures : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(TimePathsWithFixtures, FastAndReferencePathsAgree)
{
  compare_block(1 + GetParam() * seeds_per_block, true);
}

INSTANTIATE_TEST_SUITE_P(SeedBlocks, TimePathsWithFixtures, ::testing::Range(0u, 8u));

class TimePathsWithoutFixtures : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(TimePathsWithoutFixtures, EventsAgreeButForTheirCycles)
{
  compare_block(1001 + GetParam() * seeds_per_block, false);
}

INSTANTIATE_TEST_SUITE_P(SeedBlocks, TimePathsWithoutFixtures, ::testing::Range(0u, 2u));

// One advance per instruction against exact steps: the same events but for
// their cycles, the same state.
class TimePathsBulkAgainstExact : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(TimePathsBulkAgainstExact, EventsAgreeButForTheirCycles)
{
  compare_block(2001 + GetParam() * seeds_per_block, false, true);
}

INSTANTIATE_TEST_SUITE_P(SeedBlocks, TimePathsBulkAgainstExact, ::testing::Range(0u, 2u));

}  // namespace
