// The engine's framework instance: the engine's application started at
// construction and ended at destruction, with the peripheral block's events
// bound to the engine.
#include <stdexcept>

#include "console/app.h"
#include "engine/application.h"
#include "engine/engine.h"
#include "framework/sim.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

NativeEngine::NativeEngine()
{
  xt_app* app = engine_application_start();
  cpu = dynamic_cast<xt_cpu*>(app->sim->uc());
  if (cpu == nullptr || cpu->peripherals == nullptr) {
    engine_application_end();
    throw std::runtime_error("HC12 initialization failed");
  }
  hw = cpu->peripherals;
  hw->event_sink = [this](const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
                          unsigned pc) { engine_event_sink(*this, kind, channel, value, cycle, pc); };
}

NativeEngine::~NativeEngine() { engine_application_end(); }

void NativeEngine::put_fixture(unsigned cell, std::uint32_t value) { hw->cfg_put(cell, value); }

std::uint32_t NativeEngine::crank_wheel_pulses() { return hw->pt1_pulse_count; }
