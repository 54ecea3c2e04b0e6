// State of the external pulse generators that the fixture cells drive: the
// PT1 crank train, the PT2 road-speed pulse, the PT5 coil-driver
// acknowledgement, and the pin levels last seen by the output-change
// detection. The PT1 pulse count is the block's pt1_pulse_count.
//
// mcu/pulse_generators.cc implements these xt_boot_hw members:
// generators_reset, pt1_start, pt2_start, pt2_stop, coil_ack_release (the
// side effects of fixture writes), pt1_pulse_toggle, pt2_speed_toggle and
// detect_output_changes (the work of an exact step).
#pragma once

#include <cstdint>

struct xt_pulse_generators
{
  uint32_t pt1_countdown = 0;   // bus cycles to the next PT1 edge
  uint8_t pt1_level = 0;        // 0 high phase, 1 low phase
  uint32_t pt2_countdown = 0;
  uint8_t pt2_level = 0;        // 0 high, 1 low
  uint32_t pt2_pulse_count = 0;
  uint32_t coil_countdown = 0;  // bus cycles PT5 stays low
  uint8_t last_port_a = 0;      // pins as last seen by the output-change detection
  uint8_t last_port_p = 0;
  uint8_t last_port_t = 0;
};

inline constexpr uint32_t xt_coil_ack_cycles = 128;
