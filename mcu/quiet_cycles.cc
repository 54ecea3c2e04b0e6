// The quiet stretch of the peripheral block (see quiet_cycles.h).
//
// Why one advance equals many inside it: the window's advance only counts
// (countdowns lowered, the timer's prescaler and TCNT inside its quiet
// ticks, the clock's oscillator fraction carried as a remainder), and
// counting by a then b is counting by a + b as long as nothing reaches its
// end, which the batch rule and the clock bound exclude.
#include "mcu/quiet_cycles.h"

#include <algorithm>

#include "mcu/peripheral_block.h"

uint64_t xt_quiet_cycles(xt_boot_hw &hw)
{
  if (hw.reference_stepping || hw.model_fault || !hw.fixtures_active() ||
      hw.timer.output_levels != hw.timer.levels_seen)
    return 0;
  return std::min(hw.batch_room, xt_clock_quiet_cycles(hw));
}
