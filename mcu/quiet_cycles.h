// How long the peripheral block may run on with nothing to look at: the bus
// cycles it may be given in one advance, from now, with the result of the
// same cycles given in any number of smaller advances, and with no flag,
// pin, event or fault arising on the way. A loop that knows the controller
// does nothing but count during those cycles (a wait on a RAM flag) may hand
// them over at once.
#pragma once

#include <cstdint>

class xt_boot_hw;

// 0 unless the batched path has its window open: fixtures active, no
// reference stepping, no fault, the timer's pins as its last step saw them.
// Inside that window no countdown ends (the batch rule bounds it); the clock
// generator's RTI flag and COP timeout, which the window lets happen, bound
// it further.
uint64_t xt_quiet_cycles(xt_boot_hw &hw);
