// The console program's controller against the one the engine programs use:
// its hardware list, the element the simulator takes as its interface, the
// peripheral block it records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/tests/app_support.h"
#include "framework/hw.h"
#include "framework/sim.h"
#include "mcu/peripheral_block.h"
#include "quillon/console_controller.h"

namespace {

struct element
{
  std::string name;
  int id;
  int number;
  bool on;
};

struct made_controller
{
  explicit made_controller(cl_sim *(*make)(cl_app *)) : p({ "Quillon", "-q" })
  {
    sim = make(&p.app);
    p.app.set_simulator(sim);
    sim->init();
  }
  ~made_controller() { p.app.remove_simulator(); }
  xt_cpu *uc() { return dynamic_cast<xt_cpu *>(sim->uc()); }
  std::vector<element> elements()
  {
    std::vector<element> list;
    for (int i = 0; i < sim->uc()->hws->count; i++) {
      cl_hw *h = sim->uc()->hws->hw_at(i);
      list.push_back({ h->get_hw_name(), h->id, h->number, h->on });
    }
    return list;
  }
  app_test::parsed_app p;
  cl_sim *sim = nullptr;
};

cl_sim *engine_sim(cl_app *app) { return new xt_sim(app); }
cl_sim *console_sim(cl_app *app) { return new xt_console_sim(app); }

TEST(ConsoleController, AddsTheInterfaceAndTheRecorderBeforeThePeripheralBlock)
{
  struct factory_case
  {
    const char *what;
    cl_sim *(*make)(cl_app *);
    std::vector<element> elements;
    int peripheral_index;
    bool has_interface;
  };
  const factory_case cases[] = {
    { "engine programs", engine_sim, { { "xtboot", 0, 0, true } }, 0, false },
    { "console program", console_sim,
      { { "simif", 128, 0, true }, { "vcd", 0, 0, false }, { "xtboot", 0, 0, true } }, 2, true },
  };
  for (const factory_case &c : cases) {
    SCOPED_TRACE(c.what);
    made_controller m(c.make);
    ASSERT_NE(m.uc(), nullptr);
    const std::vector<element> got = m.elements();
    ASSERT_EQ(got.size(), c.elements.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].name, c.elements[i].name) << i;
      EXPECT_EQ(got[i].id, c.elements[i].id) << i;
      EXPECT_EQ(got[i].number, c.elements[i].number) << i;
      EXPECT_EQ(got[i].on, c.elements[i].on) << i;
    }
    // The block is the one the controller steps; nothing receives its events.
    ASSERT_NE(m.uc()->peripherals, nullptr);
    EXPECT_EQ(static_cast<cl_hw *>(m.uc()->peripherals), m.uc()->hws->hw_at(c.peripheral_index));
    EXPECT_FALSE(m.uc()->peripherals->event_sink);
    // The simulator takes "simif" as its interface when there is one.
    EXPECT_EQ(m.sim->simif != nullptr, c.has_interface);
    if (c.has_interface) {
      EXPECT_EQ(m.sim->simif, m.uc()->hws->hw_at(0));
    }
  }
}

}  // namespace
