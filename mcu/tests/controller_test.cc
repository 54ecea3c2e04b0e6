// The DA660 controller: how it is built, how its cycles reach the peripheral
// block, RTI's X rule and the halt after a model fault.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/vars.h"
#include "mcu/tests/da660_fixture.h"

namespace {

constexpr uint8_t nop = 0xA7;     // 1 cycle
constexpr uint8_t bra = 0x20;     // 3 cycles taken

TEST_F(Da660Test, IsTheHc12CoreWithThePeripheralBlockAsItsOnlyElement)
{
  EXPECT_STREQ(uc->id_string(), "DA660 partial MCU model (MC9S12T64 reference)");
  EXPECT_EQ(uc->cpu, nullptr);
  EXPECT_EQ(uc->find_hw_by_name("cpu", nullptr), nullptr);
  ASSERT_EQ(uc->hw_count(), 1);
  EXPECT_EQ(uc->hw_at(0), hw);
  EXPECT_STREQ(hw->get_hw_name(), "xtboot");
  EXPECT_EQ(hw->id, 0);
  EXPECT_EQ(hw->number, 0);
  EXPECT_EQ(hw->controller, uc);
  EXPECT_TRUE(hw->on);
  EXPECT_EQ(hw->cfg_size(), 42);
  EXPECT_FALSE(hw->event_sink);
  EXPECT_FALSE(hw->reference_stepping);
}

TEST_F(Da660Test, StorageSpaceHas512CellsOfFF)
{
  cl_address_space *eeprom = uc->address_space("eeprom");
  ASSERT_NE(eeprom, nullptr);
  EXPECT_EQ(eeprom, hw->eeprom);
  EXPECT_EQ(eeprom->get_size(), 512u);
  for (t_addr a = 0; a < 512; a++)
    ASSERT_EQ(eeprom->get(a), 0xFFu) << a;
  EXPECT_NE(uc->find_memory("eeprom_chip"), nullptr);
}

TEST_F(Da660Test, AdcVariablesNameFixtureCells1To8)
{
  for (unsigned i = 0; i < 8; i++) {
    const std::string name = "adc" + std::to_string(i);
    cl_cvar *v = uc->vars->find(name.c_str());
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->get_memory(), hw->cfg) << name;
    EXPECT_EQ(v->get_address(), i + 1) << name;
    EXPECT_STREQ(v->desc.c_str(), "Raw 10-bit ADC input (0..1023), not a physical-unit sensor scale");
  }
}

// A register cell that is read-only cannot be a register of the block.
class read_only_register_cpu : public xt_cpu
{
public:
  read_only_register_cpu() : xt_cpu(nullptr) {}
  void make_memories() override
  {
    xt_cpu::make_memories();
    rom_space->set_cell_flag(0x37, true, RO);
  }
};

TEST(Da660Controller, InitialisationRefusesUnexpectedRegisterStorage)
{
  read_only_register_cpu cpu;
  try {
    cpu.init();
    FAIL() << "init accepted a read-only register cell";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Unexpected MCU register storage");
  }
  EXPECT_EQ(cpu.peripherals, nullptr);
  EXPECT_EQ(cpu.hw_count(), 0);
}

// The step's fault test reads the block's flag, or a false constant while
// there is no block: a controller built without one runs its instructions.
class blockless_cpu : public xt_cpu
{
public:
  blockless_cpu() : xt_cpu(nullptr) {}
  void create_hw_elements() override {}
};

TEST(Da660Controller, WithoutTheBlockInstructionsRunWithNoFault)
{
  blockless_cpu cpu;
  cpu.init();
  ASSERT_EQ(cpu.peripherals, nullptr);
  EXPECT_EQ(cpu.model_fault_flag, &xt_no_model_fault);
  cpu.rom()->set(0x1000, nop);
  cpu.rom()->set(0x1001, nop);
  cpu.PC = 0x1000;
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.PC, 0x1002u);
}

TEST_F(Da660Test, TheFaultTestReadsTheBlocksFlag)
{
  EXPECT_EQ(uc->model_fault_flag, &hw->model_fault);
  put(0x1000, { nop, nop });
  EXPECT_EQ(uc->do_instruction(), 0);
  hw->model_fault = true;
  EXPECT_EQ(uc->do_instruction(), 101);
  EXPECT_EQ(uc->PC, 0x1001u);
  uc->reset();
  EXPECT_EQ(uc->model_fault_flag, &hw->model_fault);
  EXPECT_EQ(uc->do_instruction(), 0);
}

TEST_F(Da660Test, AnInstructionsCyclesReachTheBlockAfterIt)
{
  put(0x1000, { nop, nop, bra, 0xFC });
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(hw->bus_cycles, 1u);
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(hw->bus_cycles, 5u);

  // The exact path (a fixture active, reference stepping) counts the same.
  hw->reference_stepping = true;
  hw->cfg_set(xt_cell::event_trace, 1);
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(uc->do_instruction(), 0);
  EXPECT_EQ(hw->bus_cycles, 10u);
}

// The controller looks at the fault and the reference flag as one word: each
// setting, made while the fast path has a window open, takes its own path
// from the next instruction (the exact one counts the same cycles; a fault
// halts with 101 and lets none pass).
TEST_F(Da660Test, FaultAndReferenceFlagsSetWithAWindowOpenTakeTheirPaths)
{
  for (const bool fault : { false, true })
    for (const bool reference : { false, true }) {
      SCOPED_TRACE(std::string(fault ? "fault" : "no fault") + (reference ? ", reference" : ", fast"));
      uc->reset();
      hw->reference_stepping = false;
      put(0x1000, { nop, nop, bra, 0xFC });
      EXPECT_EQ(uc->do_instruction(), 0);
      EXPECT_GT(hw->batch_room, 0u);
      hw->reference_stepping = reference;
      hw->model_fault = fault;
      const uint32_t ticks = uc->tick_count();
      for (int i = 0; i < 3; i++)
        EXPECT_EQ(uc->do_instruction(), fault ? 101 : 0);
      EXPECT_EQ(hw->bus_cycles, fault ? 1u : 6u);
      EXPECT_EQ(uc->tick_count(), fault ? ticks : ticks + 5);
      EXPECT_EQ(uc->PC, 0x1001u);   // the fault before the nop, or nop, BRA, nop
    }
  hw->reference_stepping = false;
}

// Pin changes an event's sink makes inside an instruction's cycles are seen
// at once, within the same instruction too, on both paths: each PT1 edge
// makes the sink toggle PT0, captured in the same cycle (the generator's
// zero-cycle timer step), and that capture makes it toggle PT4, captured in
// the next cycle, whose capture makes it queue a byte for SCI0: counted by
// SCI0 from that cycle on, received when the frame of 160 cycles ends (the
// sink reads it at once, so none overruns). IDIVS takes 12 of the loop's 15 cycles, so
// the edges fall inside it.
TEST_F(Da660Test, EdgesASinkMakesInsideAnInstructionAreCapturedInTheNextCycle)
{
  struct seen
  {
    std::string kind;
    unsigned channel;
    unsigned long long cycle;
    bool operator==(const seen &) const = default;
  };
  const auto run = [&](bool reference) {
    uc->reset();
    put(0x1000, { 0x18, 0x15, bra, 0xFC });   // IDIVS; BRA back
    hw->reference_stepping = reference;
    std::vector<seen> events;
    hw->event_sink = [&](const char *kind, unsigned channel, unsigned, unsigned long long cycle, unsigned) {
      events.push_back({ kind, channel, cycle });
      const std::string k = kind;
      if (k == "input" && channel == 1)
        hw->cfg_put(xt_cell::input_pt, hw->cell(xt_cell::input_pt) ^ 0x01);
      if (k == "capture" && channel == 0)
        hw->cfg_put(xt_cell::input_pt, hw->cell(xt_cell::input_pt) ^ 0x10);
      if (k == "capture" && channel == 4)
        hw->cfg_put(xt_cell::sci0_rx_byte, 0x42);
      if (k == "serial_rx") {
        read_inside(xt_reg::SCI0SR1);
        read_inside(xt_reg::SCI0DRL);
      }
    };
    hw->cfg_put(xt_cell::sci0_peer_divisor, 1);
    write_inside(xt_reg::SCI0BDL, 1);
    write_inside(xt_reg::SCI0CR2, 0x04);   // RE
    write_inside(xt_reg::COPCTL, 0x00);
    write_inside(xt_reg::TCTL3, 0x03);   // channel 4: both edges
    write_inside(xt_reg::TCTL4, 0x03);   // channel 0: both edges
    write_inside(xt_reg::TSCR1, 0x80);
    hw->cfg_put(xt_cell::pt1_interval, 1000);
    hw->cfg_put(xt_cell::pt1_low_width, 301);
    hw->cfg_put(xt_cell::pt1_long_every, 0);
    hw->cfg_put(xt_cell::pt1_continuous, 1);
    hw->cfg_put(xt_cell::pt1_run, 1);
    while (hw->bus_cycles < 5000)
      EXPECT_EQ(uc->do_instruction(), 0);
    hw->event_sink = nullptr;
    return events;
  };
  const std::vector<seen> fast = run(false);
  const std::vector<seen> exact = run(true);
  EXPECT_EQ(exact, fast);
  std::vector<unsigned long long> queued, received;
  for (const seen &e : exact) {
    if (e.kind == "capture" && e.channel == 4)
      queued.push_back(e.cycle);
    if (e.kind == "serial_rx")
      received.push_back(e.cycle);
  }
  for (unsigned long long &c : queued)
    c += 159;
  if (!queued.empty() && queued.back() > 5000)
    queued.pop_back();   // still on the line
  EXPECT_GE(received.size(), 6u);
  EXPECT_EQ(received, queued);
  unsigned edges = 0, inside = 0;
  for (size_t i = 0; i < exact.size(); i++) {
    if (exact[i].kind != "input" || exact[i].channel != 1 || exact[i].cycle == 0)
      continue;
    edges++;
    ASSERT_LT(i + 2, exact.size());
    EXPECT_EQ(exact[i + 1], (seen{ "capture", 0, exact[i].cycle }));
    EXPECT_EQ(exact[i + 2], (seen{ "capture", 4, exact[i].cycle + 1 }));
    // An event stamped s comes from cycle s; the loop's IDIVS runs cycles
    // 15k + 1 to 15k + 12: both cycles inside one of them.
    const unsigned long long phase = exact[i].cycle % 15;
    if (phase >= 1 && phase + 1 <= 12)
      inside++;
  }
  EXPECT_GE(edges, 6u);
  EXPECT_GE(inside, 2u);
}

TEST_F(Da660Test, AfterAModelFaultNothingRunsNoCyclesPass)
{
  put(0x1000, { nop, nop });
  hw->model_fault = true;
  const uint32_t ticks = uc->tick_count();
  EXPECT_EQ(uc->do_instruction(), 101);
  EXPECT_EQ(uc->do_instruction(), 101);
  EXPECT_EQ(uc->PC, 0x1000u);
  EXPECT_EQ(uc->tick_count(), ticks);
  EXPECT_EQ(hw->bus_cycles, 0u);
  EXPECT_EQ(uc->select_interrupt(), 0);
  EXPECT_EQ(hw->irq_count, 0u);

  // The cycles of an instruction that faults do not reach the block either.
  uc->reset();
  EXPECT_FALSE(hw->model_fault);
  put(0x1000, { 0xFC, 0x00, 0x04 });   // LDD $0004: unmodelled
  const output o = capture([&] { EXPECT_EQ(uc->do_instruction(), 101); });
  EXPECT_EQ(o.err, "DA660 unmodelled read at register 0004, instruction 1000\n");
  EXPECT_EQ(uc->PC, 0x1003u);
  EXPECT_EQ(hw->bus_cycles, 0u);
}

// An element that counts the single cycles it is ticked with.
class cycle_counter : public cl_hw
{
public:
  explicit cycle_counter(cl_uc *auc) : cl_hw(auc, 99, 0, "counter") {}
  int tick(int cycles) override
  {
    ticks += cycles;
    calls++;
    return 0;
  }
  int ticks = 0;
  int calls = 0;
};

class two_element_cpu : public xt_cpu
{
public:
  two_element_cpu() : xt_cpu(nullptr) {}
  void create_hw_elements() override
  {
    counter = new cycle_counter(this);
    init_and_add_hw(counter);
    add_peripheral_block();
  }
  cycle_counter *counter = nullptr;
};

TEST(Da660Controller, WithASecondElementEveryCycleTicksEachSwitchedOnElement)
{
  two_element_cpu cpu;
  cpu.init();
  cl_address_space *rom = cpu.rom();
  for (t_addr a = xt_register_window; a < 0x10000; a++)
    rom->set(a, 0);
  rom->set(0xFFFE, 0x10);
  cpu.reset();
  rom->set(0x1000, nop);
  rom->set(0x1001, bra);
  rom->set(0x1002, 0xFD);
  ASSERT_EQ(cpu.hw_count(), 2);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.counter->ticks, 4);
  EXPECT_EQ(cpu.counter->calls, 4);
  EXPECT_EQ(cpu.peripherals->bus_cycles, 4u);

  cpu.counter->on = false;
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.counter->calls, 4);
  EXPECT_EQ(cpu.peripherals->bus_cycles, 8u);
}

// An element added while the block ticked alone (all cycles in one call)
// gets every cycle from the next instruction on, as the block still does.
TEST(Da660Controller, AnElementAddedAfterStepsIsTickedFromTheNextInstruction)
{
  xt_cpu cpu(nullptr);
  cpu.init();
  cl_address_space *rom = cpu.rom();
  for (t_addr a = xt_register_window; a < 0x10000; a++)
    rom->set(a, 0);
  rom->set(0xFFFE, 0x10);
  cpu.reset();
  rom->set(0x1000, nop);
  rom->set(0x1001, bra);
  rom->set(0x1002, 0xFD);
  ASSERT_EQ(cpu.hw_count(), 1);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.peripherals->bus_cycles, 4u);

  auto *counter = new cycle_counter(&cpu);
  cpu.init_and_add_hw(counter);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(cpu.do_instruction(), 0);
  EXPECT_EQ(counter->ticks, 4);
  EXPECT_EQ(counter->calls, 4);
  EXPECT_EQ(cpu.peripherals->bus_cycles, 8u);
}

// RTI pulls the nine-byte frame; X may be cleared by it, never set.
TEST_F(Da660Test, RtiMayClearXButNeverSetIt)
{
  struct rti_case
  {
    bool x_before;
    bool x_stacked;
    bool x_after;
  };
  const rti_case cases[] = {
    { false, true, false },
    { false, false, false },
    { true, true, true },
    { true, false, false },
  };
  for (const rti_case &c : cases) {
    const uint8_t stacked_cc = uint8_t(0x80 | (c.x_stacked ? 0x40 : 0) | 0x0F);
    // CCR, B, A, XH, XL, YH, YL, PCH, PCL from 0x0F00 up.
    put(0x0F00, { stacked_cc, 0x22, 0x11, 0x33, 0x44, 0x55, 0x66, 0x12, 0x34 });
    uc->SP = 0x0F00;
    uc->CC = uint8_t(0xD0 & ~0x40) | (c.x_before ? 0x40 : 0);
    const uint32_t reads = uc->reads;
    EXPECT_EQ(uc->return_from_interrupt(), 0);
    EXPECT_EQ((uc->CC & 0x40) != 0, c.x_after) << c.x_before << c.x_stacked;
    EXPECT_EQ(uc->CC & 0xBF, stacked_cc & 0xBF);
    EXPECT_EQ(uc->acc.A, 0x11);
    EXPECT_EQ(uc->acc.B, 0x22);
    EXPECT_EQ(uc->IX, 0x3344);
    EXPECT_EQ(uc->IY, 0x5566);
    EXPECT_EQ(uc->PC, 0x1234u);
    EXPECT_EQ(uc->SP, 0x0F09);
    EXPECT_EQ(uc->reads, reads + 9);
  }
}

// On the reference path a sink that acts inside an instruction's cycles is
// seen from the next cycle on: the block switched off or faulted counts no
// further cycle of the instruction; with the train stopped the rest go to
// the fast path, all of them counted. A PT1 edge inside IDIVS (12 of the
// loop's 15 cycles) makes the sink act once.
TEST_F(Da660Test, ReferenceCyclesAfterASinkActsSeeWhatItChanged)
{
  enum class act { nothing, off, fault, train_stopped };
  const struct
  {
    const char *name;
    act action;
    bool counts_on;   // the instruction's cycles after the edge count
  } cases[] = {
    { "nothing", act::nothing, true },
    { "off", act::off, false },
    { "fault", act::fault, false },
    { "train stopped", act::train_stopped, true },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uc->reset();
    put(0x1000, { 0x18, 0x15, bra, 0xFC });   // IDIVS; BRA back
    hw->reference_stepping = true;
    unsigned long long edge = 0;
    hw->event_sink = [&](const char *kind, unsigned channel, unsigned, unsigned long long cycle, unsigned) {
      if (edge || std::string(kind) != "input" || channel != 1 || cycle == 0)
        return;
      edge = cycle;
      if (c.action == act::off)
        hw->on = false;
      if (c.action == act::fault)
        hw->report_unmodelled(0x0000, "sink");
      if (c.action == act::train_stopped)
        hw->cfg_put(xt_cell::pt1_run, 0);
    };
    write_inside(xt_reg::COPCTL, 0x00);
    write_inside(xt_reg::TSCR1, 0x80);
    hw->cfg_put(xt_cell::pt1_interval, 1000);
    hw->cfg_put(xt_cell::pt1_low_width, 301);
    hw->cfg_put(xt_cell::pt1_long_every, 0);
    hw->cfg_put(xt_cell::pt1_continuous, 1);
    hw->cfg_put(xt_cell::pt1_run, 1);
    uint64_t start = 0;
    capture([&] {
      while (!edge && hw->bus_cycles < 5000) {
        start = hw->bus_cycles;
        uc->do_instruction();
      }
    });
    ASSERT_NE(edge, 0u);
    ASSERT_GT(edge, start + 1);   // inside the instruction, not at its first cycle
    const uint64_t end = start + (uc->PC == 0x1002 ? 12 : 3);
    ASSERT_LT(edge, end);         // and not at its last
    EXPECT_EQ(hw->bus_cycles, c.counts_on ? end : edge);
    hw->event_sink = nullptr;
    hw->on = true;
  }
}

// A port T output a sink drives at a PT1 edge inside an instruction shows
// as its output event in the edge's own cycle, on both paths: on the
// reference path the edge's cycle follows cycles in which only the timer
// counted, and its output detection must still look at port T.
TEST_F(Da660Test, AnOutputASinkDrivesAtAPt1EdgeIsSeenInTheEdgesCycle)
{
  struct seen
  {
    std::string kind;
    unsigned channel;
    unsigned long long cycle;
    bool operator==(const seen &) const = default;
  };
  const auto run = [&](bool reference) {
    uc->reset();
    put(0x1000, { 0x18, 0x15, bra, 0xFC });   // IDIVS; BRA back
    hw->reference_stepping = reference;
    std::vector<seen> events;
    hw->event_sink = [&](const char *kind, unsigned channel, unsigned, unsigned long long cycle, unsigned) {
      events.push_back({ kind, channel, cycle });
      if (std::string(kind) == "input" && channel == 1)
        write_inside(xt_reg::PTT, uint8_t(hw->reg(xt_reg::PTT) ^ 0x80));
    };
    write_inside(xt_reg::COPCTL, 0x00);
    write_inside(xt_reg::DDRT, 0x80);
    write_inside(xt_reg::TIOS, 0x80);   // channel 7 an output compare without a pin action
    write_inside(xt_reg::TSCR1, 0x80);
    hw->cfg_put(xt_cell::pt1_interval, 1000);
    hw->cfg_put(xt_cell::pt1_low_width, 301);
    hw->cfg_put(xt_cell::pt1_long_every, 0);
    hw->cfg_put(xt_cell::pt1_continuous, 1);
    hw->cfg_put(xt_cell::pt1_run, 1);
    while (hw->bus_cycles < 5000)
      EXPECT_EQ(uc->do_instruction(), 0);
    hw->event_sink = nullptr;
    return events;
  };
  const std::vector<seen> exact = run(true);
  EXPECT_EQ(run(false), exact);
  unsigned outputs = 0;
  for (size_t i = 0; i < exact.size(); i++) {
    if (exact[i].kind != "input" || exact[i].channel != 1 || exact[i].cycle == 0)
      continue;
    ASSERT_LT(i + 1, exact.size());
    EXPECT_EQ(exact[i + 1], (seen{ "output", 7, exact[i].cycle }));
    outputs++;
  }
  EXPECT_GE(outputs, 6u);
}

}  // namespace
