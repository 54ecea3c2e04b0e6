// The M6800 machine with its hardware, in the test process: an application
// with its options made current and a commander (not initialised: only
// the displays), the controller initialised and reset over memory cleared
// to 0.
//
// Programs that use it make no HC12 core: the M6800 dispatch table is shared
// by the family, and the HC12 core's initialisation empties it.
#pragma once

#include <gtest/gtest.h>

#include "console/app.h"
#include "console/commander.h"
#include "framework/memory.h"
#include "framework/vars.h"
#include "m6800/acia.h"
#include "m6800/irq.h"
#include "m6800/pia.h"

class MachineTest : public ::testing::Test
{
protected:
  MachineTest()
  {
    current_application = &app;
    app.make_options();
    // The displays live in the commander.
    app.commander = new cl_commander(&app, nullptr);
  }
  ~MachineTest() override
  {
    delete uc;
    current_application = nullptr;
  }

  // Again for each row of a table: a fresh controller.
  void SetUp() override
  {
    delete uc;
    uc = new cl_m6800_machine(nullptr);
    uc->init();
    for (t_addr a = 0; a < 0x8000; a++)
      uc->rom()->set(a, 0);
    for (t_addr a = 0x9000; a < 0x10000; a++)
      uc->rom()->set(a, 0);
    uc->reset();
  }

  template <class T> T *element(const char *name, int nr)
  {
    return dynamic_cast<T *>(uc->find_named_hw(name, nr, nullptr));
  }
  cl_cia *uart(int nr) { return element<cl_cia>("uart", nr); }
  cl_pia *pia(int nr) { return element<cl_pia>("pia", nr); }
  cl_irq_hw *irq() { return element<cl_irq_hw>("irq", 0); }

  t_mem bus_read(t_addr a) { return uc->rom()->read(a); }
  void bus_write(t_addr a, t_mem v) { uc->rom()->write(a, v); }
  void tick(int n)
  {
    for (int i = 0; i < n; i++)
      uc->tick_hardware(1);
  }

  cl_app app;
  cl_m6800_machine *uc = nullptr;
};
