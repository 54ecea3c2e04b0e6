// The engine's framework instance: built at construction, torn down at
// destruction, with the peripheral block's events bound to the engine.
#include <memory>
#include <stdexcept>

#include "console/app.h"
#include "engine/engine.h"
#include "framework/app_base.h"
#include "framework/sim.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

namespace {

// The application "Corvala" made current, and its simulator with the DA660
// controller. A failure deletes what was built and clears the current
// application.
cl_sim* start_framework()
{
  auto app = std::make_unique<cl_app>();
  current_application = app.get();
  app->set_name("Corvala");
  auto sim = std::make_unique<xt_sim>(app.get());
  if (sim->init() != 0 || sim->controller == nullptr) {
    current_application = nullptr;
    throw std::runtime_error("HC12 initialization failed");
  }
  app->set_simulator(sim.get());
  app.release();
  return sim.release();
}

// Deletes the current application, and with it the simulator, the
// controller and its peripheral block.
void end_framework()
{
  if (current_application == nullptr)
    return;
  delete current_application;
  current_application = nullptr;
}

}  // namespace

NativeEngine::NativeEngine()
{
  framework_start_time = host_seconds();
  controller_type_table = hc12_controller_types;
  cl_sim* sim = start_framework();
  cpu = static_cast<xt_cpu*>(sim->controller);
  hw = cpu->peripherals;
  hw->event_sink = [this](const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
                          unsigned pc) { engine_event_sink(*this, kind, channel, value, cycle, pc); };
}

NativeEngine::~NativeEngine() { end_framework(); }

void NativeEngine::put_fixture(unsigned cell, std::uint32_t value) { hw->cfg_put(cell, value); }

std::uint32_t NativeEngine::crank_wheel_pulses() { return hw->pt1_pulse_count; }
