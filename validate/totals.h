// What the scenarios count besides the report: the bus cycles of the engines
// they powered, taken from each engine just before it goes.
#pragma once

#include <cstdint>

#include "engine/cockpit.h"
#include "mcu/peripheral_block.h"

struct ScenarioTotals {
  std::uint64_t bus_cycles = 0;
};

// Adds the cycles of the cockpit's engine, when it has one and totals are
// kept; call it before anything that turns the key off.
inline void count_engine(const NativeCockpit& cockpit, ScenarioTotals* totals)
{
  if (totals != nullptr && cockpit.engine)
    totals->bus_cycles += cockpit.engine->hw->bus_cycles;
}
