// State of the AD converter: one conversion sequence at a time over the raw
// counts of fixture cells 1-8.
//
// mcu/atd.cc implements these xt_boot_hw members: atd_reset, atd_read
// (ATDSTAT1, ATDDR0-ATDDR7), atd_write (ATDCTL2-ATDCTL5, ATDSTAT0),
// adc_start_sequence and atd_advance (called only while running). The count of
// completed conversions is the block's adc_conversions.
#pragma once

#include <cstdint>

struct xt_atd_state
{
  uint8_t running = 0;              // a sequence is in progress
  uint32_t conversion_countdown = 0;
  uint32_t sample_countdown = 0;    // 0 once the current conversion has sampled
  uint32_t sampled_value = 0;
  uint8_t result_slot = 0;          // result register of the next conversion (0-7)
  uint32_t conversions_done = 0;    // in the current sequence
  uint32_t sequence_length = 8;
  uint32_t conversion_time = 0;     // bus cycles per conversion, fixed at the sequence start
  uint8_t seen_ccf = 0;             // ATDSTAT1 bits read as set
  uint32_t sequences = 0;           // sequences completed since reset
};
