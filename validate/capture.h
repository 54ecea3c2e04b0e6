// A fingerprint of the running engine at one point of a scenario: simulated
// time, the CPU's place, digests of RAM, register block and storage, the
// event digest and counts, the last meter frame and four cockpit facts.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/cockpit.h"

// The 13-key capture of a cockpit whose key is on. Reads without side
// effects and changes nothing. Throws std::runtime_error "Flash differs from
// registered BIN" first when MCU memory 0x1800-0xFFFF is not the image.
nlohmann::json capture_engine(const NativeCockpit& cockpit);

// The cockpit's engine; throws std::runtime_error "Key is off" without one.
NativeEngine& engine_of(NativeCockpit& cockpit);

// `count` cockpit steps.
void run_steps(NativeCockpit& cockpit, int count);

// The meter state's "fault" is the number 0; false before the first frame.
bool meter_fault_clear(const MeterLink& meter);

// A meter frame's bytes as an array of unsigned numbers.
nlohmann::json meter_frame_json(const MeterFrame& frame);
