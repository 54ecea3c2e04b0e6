// The DA660 controller: how it is built, how its cycles reach the peripheral
// block, RTI's X rule and the halt after a model fault.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

}  // namespace
