// The PIA through the bus: data direction and output registers, the read
// values, control lines with edges, strobes and flags, and moving.
#include <unistd.h>

#include "m6800/tests/machine_fixture.h"
#include "console/tests/test_console.h"

namespace {

class PiaTest : public MachineTest
{
protected:
  void SetUp() override
  {
    MachineTest::SetUp();
    p = pia(0);
    ASSERT_NE(p, nullptr);
  }
  static constexpr t_addr pra = 0x8010, cra = 0x8011, prb = 0x8012, crb = 0x8013;
  t_mem cfg(int i) { return p->cfg_get(t_addr(i)); }
  cl_pia *p = nullptr;
};

TEST_F(PiaTest, AfterResetTheDirectionRegistersAreAddressed)
{
  EXPECT_EQ(p->pia_base, 0x8010u);
  EXPECT_EQ(pia(1)->pia_base, 0x8020u);
  EXPECT_EQ(bus_read(cra), 0u);
  EXPECT_EQ(bus_read(crb), 0u);
  EXPECT_EQ(cfg(15), 2u);
  EXPECT_EQ(cfg(18), 2u);
  bus_write(pra, 0xF0);
  bus_write(prb, 0x0F);
  EXPECT_EQ(cfg(7), 0xF0u);
  EXPECT_EQ(cfg(11), 0x0Fu);
  EXPECT_EQ(cfg(8), 0u);
  EXPECT_EQ(cfg(12), 0u);
}

// Port A reads the outside level where ORA has a 1; port B reads its
// output register on output pins.
TEST_F(PiaTest, PortReadValues)
{
  struct row
  {
    t_mem ddr, out, in, port_a, port_b;
  };
  const row rows[] = {
    { 0xFF, 0x0F, 0xFF, 0x0F, 0x0F },
    { 0xFF, 0x0F, 0x0C, 0x0C, 0x0F },
    { 0x00, 0x0F, 0xA5, 0xA5, 0xA5 },
    { 0xF0, 0x30, 0x0F, 0x0F, 0x3F },
  };
  for (const row &r : rows) {
    bus_write(cra, 0x00);
    bus_write(crb, 0x00);
    bus_write(pra, r.ddr);
    bus_write(prb, r.ddr);
    bus_write(cra, 0x04);
    bus_write(crb, 0x04);
    bus_write(pra, r.out);
    bus_write(prb, r.out);
    EXPECT_EQ(cfg(8), r.out);
    p->cfg_put(9, r.in);
    p->cfg_put(13, r.in);
    EXPECT_EQ(bus_read(pra), r.port_a) << "ddr " << r.ddr << " in " << r.in;
    EXPECT_EQ(bus_read(prb), r.port_b) << "ddr " << r.ddr << " in " << r.in;
    EXPECT_EQ(p->cfg_peek(10), r.port_a);
    EXPECT_EQ(p->cfg_peek(14), r.port_b);
  }
}

TEST_F(PiaTest, ActiveEdgeOnCa1RequestsTheInterrupt)
{
  bus_write(cra, 0x03);
  p->cfg_put(17, 0);
  EXPECT_EQ(bus_read(cra) & 0x80, 0u);
  p->cfg_put(17, 1);
  EXPECT_EQ(bus_read(cra), 0x83u);
  EXPECT_TRUE(p->ca1_source->enabled() && p->ca1_source->requested());
  p->ca1_source->propagate();
  EXPECT_TRUE(uc->irq_source->requested());
  // Reading the data direction register leaves the flag; ORA clears it.
  bus_read(pra);
  EXPECT_EQ(bus_read(cra) & 0x80, 0x80u);
  bus_write(cra, 0x07);
  bus_read(pra);
  EXPECT_EQ(bus_read(cra), 0x07u);
  // The falling edge is not the active one.
  p->cfg_put(17, 0);
  EXPECT_EQ(bus_read(cra) & 0x80, 0u);
}

TEST_F(PiaTest, FlagBitsAreReadOnlyFromTheBus)
{
  p->cfg_put(2, 0x0F);
  bus_write(cra, 0x00);
  EXPECT_EQ(bus_read(cra), 0xC0u);
  bus_write(crb, 0xC0);
  EXPECT_EQ(bus_read(crb), 0xC0u);
  p->cfg_put(2, 0x0A);
  EXPECT_EQ(bus_read(cra) & 0xC0, 0x40u);
  EXPECT_EQ(bus_read(crb) & 0xC0, 0x40u);
  EXPECT_EQ(p->cfg_peek(2), 0x0Au);
  bus_write(cra, 0xC0);
  EXPECT_EQ(bus_read(cra), 0x40u);
}

// CA2 as strobe and as manual output.
TEST_F(PiaTest, Ca2OutputModes)
{
  bus_write(cra, 0x24);
  bus_read(pra);
  EXPECT_EQ(cfg(15), 0u) << "read strobe";
  p->cfg_put(17, 1);
  EXPECT_EQ(cfg(15), 0u) << "the rising edge is not CA1's active one";
  p->cfg_put(17, 0);
  EXPECT_EQ(cfg(15), 2u) << "restored by the active CA1 edge";

  bus_write(cra, 0x2C);
  bus_read(pra);
  EXPECT_EQ(cfg(15), 0u);
  tick(1);
  EXPECT_EQ(cfg(15), 2u) << "restored by the next tick";

  bus_write(cra, 0x3C);
  EXPECT_EQ(cfg(15), 2u);
  EXPECT_EQ(p->ca2_level(), 1);
  bus_write(cra, 0x34);
  EXPECT_EQ(cfg(15), 0u);
  EXPECT_EQ(p->ca2_level(), 0);
  EXPECT_EQ(p->cfg_peek(16), 2u) << "CA2 is an output";
}

TEST_F(PiaTest, Cb2WriteStrobeAndInputEdge)
{
  bus_write(crb, 0x24);
  bus_write(prb, 0x55);
  EXPECT_EQ(cfg(12), 0x55u);
  EXPECT_EQ(cfg(18), 0u) << "write strobe";
  // CB2 as an input with a rising active edge and interrupt enable.
  bus_write(crb, 0x18);
  p->cfg_put(20, 0);
  p->cfg_put(20, 2);
  EXPECT_EQ(bus_read(crb) & 0x40, 0x40u);
  EXPECT_TRUE(p->cb2_source->enabled() && p->cb2_source->requested());
}

TEST_F(PiaTest, SetCommandAddressRange)
{
  p->cfg_put(1, 0x12345);
  EXPECT_EQ(p->pia_base, 0x8010u);
  EXPECT_EQ(p->cfg_peek(1), 0x8010u);
}

// A move re-registers the registers only: the lists keep their lengths, the
// old addresses are plain memory, the sources and variables follow.
TEST_F(PiaTest, MoveKeepsListsAndFreesTheOldAddresses)
{
  bus_write(cra, 0x07);
  const int sources = uc->it_sources->count, vars = uc->vars->by_name.count;
  p->cfg_put(1, 0x9010);
  EXPECT_EQ(p->pia_base, 0x9010u);
  EXPECT_EQ(uc->it_sources->count, sources);
  EXPECT_EQ(uc->vars->by_name.count, vars);
  EXPECT_EQ(bus_read(0x9011), 0x07u) << "CRA keeps its value";
  for (t_addr a = 0x8010; a < 0x8014; a++) {
    bus_write(a, 0xA5);
    EXPECT_EQ(bus_read(a), 0xA5u) << a;
  }
  cl_cvar *v = uc->vars->find("pia0_cra");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->get_address(), 0x9011u);
  EXPECT_EQ(p->ca1_source->ie_cell, uc->rom()->get_cell(0x9011));
  p->cfg_put(17, 1);
  EXPECT_EQ(bus_read(0x9011), 0x87u);
  EXPECT_TRUE(p->ca1_source->requested());
}

// The information text of one state, worked out by hand.
TEST_F(PiaTest, InformationText)
{
  bus_write(pra, 0xF0);
  bus_write(cra, 0x07);
  bus_write(pra, 0x30);
  p->cfg_put(9, 0x0F);
  bus_write(crb, 0x3C);
  file_console con(&app);
  p->print_info(con.console);
  EXPECT_EQ(con.text(), "pia[0] at 0x008010 on \n"
                        "0x8010  ORA 0x30   IRA 0x0f\n"
                        "0x8011  CRA 0x07   IRQA1 0   EnA1 1   EdgA1 R   CA1 0\n"
                        "                   IRQA2 0   EnA2 0   EdgA2 F   CA2 0\n"
                        "                   DirA2 In  ModA2 Input                  \n"
                        "0x8012  ORB 0x00   IRB 0x00\n"
                        "0x8013  CRB 0x3c   IRQB1 0   EnB1 0   EdgB1 F   CB1 0\n"
                        "                   IRQB2 0   EnB2 0   EdgB2 R   CB2 1\n"
                        "                   DirB2 Out ModB2 Output 1                \n");
}

}  // namespace
