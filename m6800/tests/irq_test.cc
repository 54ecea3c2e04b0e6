// The interrupt request element: its cells raise the CPU's three
// interrupts; the set-up's order and the sources' table.
#include <unistd.h>

#include "m6800/tests/machine_fixture.h"
#include "console/tests/test_console.h"

namespace {

class IrqTest : public MachineTest
{
};

// The order matters because the port display, built on the ports of both parallel elements, has to
// come after them.
TEST_F(IrqTest, HardwareInOrder)
{
  std::vector<std::string> names;
  for (int i = 0; i < uc->hw_count(); i++)
    names.push_back(chars("", "%s[%d]", uc->hw_at(i)->get_hw_name(), uc->hw_at(i)->number).c_str());
  const std::vector<std::string> expected = { "simif[0]", "vcd[0]", "dreg[0]", "irq[0]", "uart[0]",
                                              "uart[1]", "pia[0]", "pia[1]", "dport[0]" };
  EXPECT_EQ(names, expected);
}

// Each request cell with its enable, from a NOP at 0x1000: the handler
// address of the vector, or no interrupt.
TEST_F(IrqTest, CellsRaiseTheCpuInterrupts)
{
  // Each request cell follows its enable cell: 0 and 1 for NMI, 2 and 3 for IRQ, 4 and 5 for SWI.
  // The handler 0x1001 means that only the NOP ran.
  struct row
  {
    const char *what;
    t_addr request, enable_cell;
    t_mem enable;
    uint8_t cc;
    uint16_t handler;
  };
  const row rows[] = {
    { "IRQ, I clear", 3, 2, 0, 0xC0, 0x2000 },
    { "IRQ, I set", 3, 2, 0, 0xD0, 0x1001 },
    { "NMI enabled", 1, 0, 1, 0xD0, 0x3000 },
    { "SWI without enable", 5, 4, 0, 0xC0, 0x1001 },
    { "SWI enabled", 5, 4, 1, 0xC0, 0x4000 },
  };
  for (const row &r : rows) {
    // A fresh controller for each row, so no request or enable is left from the one before.
    SetUp();
    uc->rom()->set(0x1000, 0x01);
    for (auto [vector, handler] : { std::pair{ 0xFFF2u, 0x2000u }, { 0xFFFCu, 0x3000u }, { 0xFFF6u, 0x4000u } }) {
      uc->rom()->set(vector, handler >> 8);
      uc->rom()->set(vector + 1, handler & 0xFF);
    }
    uc->PC = 0x1000;
    uc->SP = 0x01FF;
    uc->write_cc(r.cc);
    irq()->cfg_put(r.enable_cell, r.enable);
    irq()->cfg_put(r.request, 1);
    uc->do_instruction();
    EXPECT_EQ(uc->PC, r.handler) << r.what;
    if (r.handler != 0x1001) {
      EXPECT_EQ(irq()->cfg_get(r.request), 0u) << r.what << ": cleared on acceptance";
      // Acceptance pushes seven bytes: PC and X with two each, A, B and the condition codes.
      EXPECT_EQ(uc->SP, 0x01FF - 7) << r.what;
    }
  }
}

TEST_F(IrqTest, InformationTable)
{
  uc->rom()->set(0xFFF2, 0x12);
  uc->rom()->set(0xFFF3, 0x34);
  bus_write(0x8000, 0x95);
  uart(0)->input_char = 'x';
  uart(0)->input_pending = true;
  // Ten bit times of 16 ticks, enough for the 9-bit frame to arrive.
  tick(16 * 10);
  file_console con(&app);
  irq()->print_info(con.console);
  const std::string text = con.text();
  EXPECT_NE(text.find("  Handler  ISR    En  Pr Req Act Name\n"), std::string::npos) << text;
  // The CPU source still says "no" while uart0_rx says "YES", because nothing has propagated the
  // request yet. Both show the handler 0x1234 from the IRQ vector.
  EXPECT_NE(text.find("  [0xfff2] 0x1234 en   3 no  act Interrupt request\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  [0xfff2] 0x1234 en   2 YES act uart0_rx\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  [0xfffc] 0x0000 dis  1 no  act Non-maskable interrupt request\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Active interrupt service(s):\n  Pr Handler  PC       Source\n"), std::string::npos) << text;
}

}  // namespace
