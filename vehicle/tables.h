// Names of the fault codes the ECU reports over the meter link and of the items
// of its diagnostic menu. The rows are constant; the maps are built from them
// once at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct FaultNameRow {
  std::int32_t code;
  std::string_view name;
};

inline constexpr FaultNameRow fault_name_rows[] = {
  {11, "Cylinder identification"},
  {12, "Crank signal"},
  {13, "Intake pressure circuit"},
  {14, "Intake pressure"},
  {15, "Throttle circuit"},
  {16, "Throttle position"},
  {19, "Start interlock"},
  {20, "Pressure mismatch"},
  {21, "Coolant sensor circuit"},
  {22, "Intake temperature circuit"},
  {23, "Atmospheric pressure"},
  {24, "Oxygen sensor"},
  {30, "Lean-angle shutdown"},
  {31, "Oxygen feedback"},
  {32, "Oxygen feedback"},
  {33, "Ignition coil"},
  {34, "Ignition coil 2"},
  {37, "Idle control"},
  {41, "Lean-angle circuit"},
  {42, "Speed / neutral"},
  {43, "Supply monitor"},
  {44, "EEPROM"},
  {46, "System voltage"},
  {50, "Internal memory"},
};

// Kinds: "sensor" (the ECU shows a reading), "actuator" (the ECU can drive it),
// "information", "history" and "erase".
struct DiagnosticItemRow {
  std::int32_t item;
  std::string_view name;
  std::string_view kind;
};

inline constexpr DiagnosticItemRow diagnostic_item_rows[] = {
  {1, "Throttle position", "sensor"},
  {3, "Intake pressure", "sensor"},
  {5, "Intake temperature", "sensor"},
  {6, "Coolant temperature", "sensor"},
  {7, "Vehicle-speed pulses", "sensor"},
  {8, "Lean-angle input", "sensor"},
  {9, "Fuel-system voltage", "sensor"},
  {20, "Sidestand switch", "sensor"},
  {21, "Neutral switch", "sensor"},
  {30, "Ignition coil", "actuator"},
  {36, "Injector", "actuator"},
  {37, "Variant actuator 37", "actuator"},
  {48, "Air-induction solenoid", "actuator"},
  {50, "Fuel-injection relay", "actuator"},
  {51, "Fan relay", "actuator"},
  {52, "Headlight relay", "actuator"},
  {57, "Variant actuator 57", "actuator"},
  {60, "EEPROM fault detail", "information"},
  {61, "Stored fault history", "history"},
  {62, "Stored fault count", "erase"},
  {63, "Active oxygen-sensor faults", "history"},
  {70, "Program control number", "information"},
};

struct DiagnosticItem {
  std::string name;
  std::string kind;
};

// Lookup by key (absent keys have no row) and iteration in ascending key order.
extern const std::map<std::int32_t, std::string> fault_name_table;
extern const std::map<std::int32_t, DiagnosticItem> diagnostic_item_table;
