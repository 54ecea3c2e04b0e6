// The firmware's wait for its tick, passed in one piece.
//
// Between two ticks the firmware's background loop waits on a RAM flag that
// the tick's interrupt sets:
//
//   wait:  ldaa  flag        B6 hh ll   (or LDAB: F6 hh ll)
//          beq   wait        27 FB      (or BNE: 26 FB)
//
// Most of an idle engine's instructions are this pair. Once the load has
// left its register and CC as they were (so every further pass changes
// nothing but counters and time) and the peripheral block can count for a
// while with nothing arising (mcu/quiet_cycles.h), the passes up to the end
// of that stretch, the next cycles callback or the end of the run are given
// at once: the tickers ticked as every instruction ticks them (their time
// is a sum of doubles, kept in its order), the counters the core keeps
// raised by what one pass raised them, the block advanced by all their
// cycles in one call.
#pragma once

#include <cstdint>

class NativeEngine;
class cl_memory_cell;

struct WaitLoop {
  static constexpr std::uint32_t none = 0x10000;
  std::uint32_t head = none;  // address of the load
  std::uint8_t code[5] = {};  // the pair's bytes when learned
  cl_memory_cell* cells[6] = {};  // theirs, then the flag's
  // The counters at the last arrival at the head, and what one pass on the
  // core added to them.
  bool marked = false;
  bool measured = false;
  std::uint32_t mark_exec = 0, mark_fetches = 0, mark_reads = 0, mark_writes = 0;
  std::uint64_t mark_cycles = 0;
  std::uint32_t pass_fetches = 0, pass_reads = 0, pass_writes = 0;
  std::uint64_t pass_cycles = 0;
};

// After an instruction that jumped backward: learns a wait loop at PC, or
// passes up to `left` instructions of the learned one. Returns the
// instructions passed (two per pass).
std::int32_t pass_wait_loop(NativeEngine& engine, std::int32_t left);
