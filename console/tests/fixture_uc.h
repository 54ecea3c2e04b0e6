// A small controller for the command-language tests: an 8-bit "rom" of 128
// cells (the toy controller's), variables x, a, b on it, a 32-bit cell
// variable v, and hardware elements "timer" 0 and 1 and "pia".
#ifndef CONSOLE_TESTS_FIXTURE_UC_H
#define CONSOLE_TESTS_FIXTURE_UC_H

#include "framework/app_base.h"
#include "framework/hw.h"
#include "framework/tests/toy_uc.h"
#include "framework/vars.h"

namespace fixture {

struct controller : toy::controller
{
  explicit controller(cl_sim *s) : toy::controller(s) {}
  int init() override
  {
    int r = toy::controller::init();
    make_memory_var(rom(), 0x20, "x", "", 'u');
    make_memory_var(rom(), 0x21, "a", "", 'u');
    make_memory_var(rom(), 0x22, "b", "", 'u');
    v_cell.init();
    register_cell_var(&v_cell, &v_storage, "v", "a 32-bit cell");
    add_hw(new cl_hw(this, 1, 0, "timer"));
    add_hw(new cl_hw(this, 1, 1, "timer"));
    add_hw(new cl_hw(this, 2, 0, "pia"));
    return r;
  }
  ~controller() override { drop_register_cell_operators(); }
  cl_cell32 v_cell;
  uint32_t v_storage = 0;
};

struct simulator : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new fixture::controller(this); }
  fixture::controller *fix() { return static_cast<fixture::controller *>(uc()); }
};

// Makes the simulator the application's for the scope without handing it
// over.
struct attached
{
  attached(cl_app_base *a, cl_sim *s) : app(a) { app->sim = s; }
  ~attached() { app->sim = nullptr; }
  cl_app_base *app;
};

}  // namespace fixture

#endif
