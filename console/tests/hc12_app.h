// An application made from arguments and a simulator on the HC12 core whose
// elements come from the base factory, for the tests of the elements the
// console makes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/tests/app_support.h"
#include "cpu/hc12.h"
#include "framework/sim.h"

class hc12_sim : public cl_sim
{
public:
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new cl_m68hc12(this); }
};

struct hc12_app
{
  explicit hc12_app(const std::vector<const char *> &args) : p(new app_test::parsed_app(args))
  {
    sim = new hc12_sim(&p->app);
    p->app.set_simulator(sim);
    sim->init();
  }
  ~hc12_app()
  {
    p->app.remove_simulator();
    p.reset();
  }
  cl_uc *uc() { return sim->controller; }
  // Loads the bytes at the address.
  void load(t_addr at, const std::vector<uint8_t> &bytes)
  {
    for (size_t i = 0; i < bytes.size(); i++)
      uc()->rom()->set(at + t_addr(i), bytes[i]);
  }
  // Runs from PC for that many instructions, or until a stop.
  void run(uint32_t steps)
  {
    sim->start(nullptr, steps);
    for (uint32_t n = 0; sim->running() && n <= steps; n++)
      sim->step();
  }

  std::unique_ptr<app_test::parsed_app> p;
  hc12_sim *sim = nullptr;
};
