// The external pulse generators driven by the fixture cells: the PT1 crank
// train, the PT2 road-speed pulse and the PT5 coil-driver acknowledgement,
// and the output-change detection of the exact step.
#include "mcu/peripheral_block.h"

void xt_boot_hw::generators_reset() { generators = {}; }

void xt_boot_hw::pt1_start() {}

void xt_boot_hw::pt2_start() {}

void xt_boot_hw::pt2_stop() {}

void xt_boot_hw::coil_ack_release() {}

void xt_boot_hw::pt1_pulse_toggle() {}

void xt_boot_hw::pt2_speed_toggle() {}

void xt_boot_hw::detect_output_changes() {}
