// State of the clock generator: PLL lock, real-time interrupt and COP
// watchdog. Time is bus cycles; the clock settings only change how bus
// cycles turn into the oscillator ticks that drive the RTI and the COP.
//
// mcu/clock.cc implements these xt_boot_hw members: clock_reset,
// clock_write (SYNR, REFDV, PLLCTL, RTICTL, COPCTL, ARMCOP) and clock_advance
// (oscillator ticks, RTI, COP, then the PLL lock countdown).
#pragma once

#include <cstdint>

struct xt_clock_state
{
  uint32_t oscillator_remainder = 0;  // bus-cycle fraction of the next oscillator tick
  uint32_t rti_count = 0;             // oscillator ticks since the last RTI period
  uint32_t rti_events = 0;            // RTI periods completed (status report)
  uint32_t cop_count = 0;             // oscillator ticks since the last COP restart
  uint8_t cop_written = 0;            // COPCTL has been written since reset
  uint8_t cop_armed = 0;              // 0x55 seen on ARMCOP
  uint32_t pll_lock_countdown = 0;    // bus cycles until LOCK; 0 when not locking
};

inline constexpr uint32_t xt_pll_lock_cycles = 64;

// COP period exponents (oscillator ticks) by COPCTL bits 2:0; 0 is off.
inline constexpr unsigned xt_cop_rates[8] = { 0, 14, 16, 18, 20, 22, 23, 24 };

class xt_boot_hw;
// Bus cycles the clock generator takes in advances of any split, from now,
// before its RTI flag can rise, its COP can run out or its PLL lock: at most
// UINT64_MAX.
uint64_t xt_clock_quiet_cycles(xt_boot_hw &hw);
