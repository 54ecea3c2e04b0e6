// Readers of control parameters given as JSON values (control actions, cockpit
// controls). They refuse with std::invalid_argument and change nothing.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

// A JSON boolean, else "Expected a boolean".
bool control_bool(const nlohmann::json& value);

// A JSON integer (signed or unsigned; no fraction, exponent, text or boolean),
// else "Expected an integer"; outside lowest..highest, whatever its magnitude,
// "Value outside supported range".
std::int32_t control_int(const nlohmann::json& value, std::int32_t lowest, std::int32_t highest);
