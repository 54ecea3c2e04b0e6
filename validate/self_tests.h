// The vehicle model's own checks, run before validate looks at any image. Each
// returns normally or throws std::invalid_argument with the failed check's text.
#pragma once

#include <cstdint>
#include <functional>

#include "vehicle/meter.h"

// In this order: meter speed decoding, plant combustion rules, gear table
// against stock road speeds, gear changes and neutral coasting.
void check_meter_speed();
void check_plant_combustion();
void check_gear_table();
void check_plant_shifts();

// check_meter_speed with every frame taken through the given decoder instead of
// MeterLink::decode_meter_frame; lets a test show that a wrong decoder fails.
using MeterDecoder = std::function<void(MeterLink& link, const MeterFrame& frame, int request, std::uint64_t cycle)>;
void check_meter_speed_with(const MeterDecoder& decode);
