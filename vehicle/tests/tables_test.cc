/*
 * Compares fault_name_table and diagnostic_item_table with copies of their rows kept as text.
 * rows_of splits each text into rows of strings, and each test walks those rows and the table side
 * by side, so contents, count and order must all agree. Separate lookups then confirm that chosen
 * numbers are absent. A change to either table needs the same change in its text here.
 */
#include "vehicle/tables.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows transcribed by hand as tables of text, apart from the constant rows.
const char fault_rows_text[] = R"(
| 11 | "Cylinder identification" |
| 12 | "Crank signal" |
| 13 | "Intake pressure circuit" |
| 14 | "Intake pressure" |
| 15 | "Throttle circuit" |
| 16 | "Throttle position" |
| 19 | "Start interlock" |
| 20 | "Pressure mismatch" |
| 21 | "Coolant sensor circuit" |
| 22 | "Intake temperature circuit" |
| 23 | "Atmospheric pressure" |
| 24 | "Oxygen sensor" |
| 30 | "Lean-angle shutdown" |
| 31 | "Oxygen feedback" |
| 32 | "Oxygen feedback" |
| 33 | "Ignition coil" |
| 34 | "Ignition coil 2" |
| 37 | "Idle control" |
| 41 | "Lean-angle circuit" |
| 42 | "Speed / neutral" |
| 43 | "Supply monitor" |
| 44 | "EEPROM" |
| 46 | "System voltage" |
| 50 | "Internal memory" |
)";

// Each row needs a number, a name and a kind, in the table's iteration order, because the test
// reads three cells by index and pairs rows by position.
const char item_rows_text[] = R"(
| 1 | "Throttle position" | "sensor" |
| 3 | "Intake pressure" | "sensor" |
| 5 | "Intake temperature" | "sensor" |
| 6 | "Coolant temperature" | "sensor" |
| 7 | "Vehicle-speed pulses" | "sensor" |
| 8 | "Lean-angle input" | "sensor" |
| 9 | "Fuel-system voltage" | "sensor" |
| 20 | "Sidestand switch" | "sensor" |
| 21 | "Neutral switch" | "sensor" |
| 30 | "Ignition coil" | "actuator" |
| 36 | "Injector" | "actuator" |
| 37 | "Variant actuator 37" | "actuator" |
| 48 | "Air-induction solenoid" | "actuator" |
| 50 | "Fuel-injection relay" | "actuator" |
| 51 | "Fan relay" | "actuator" |
| 52 | "Headlight relay" | "actuator" |
| 57 | "Variant actuator 57" | "actuator" |
| 60 | "EEPROM fault detail" | "information" |
| 61 | "Stored fault history" | "history" |
| 62 | "Stored fault count" | "erase" |
| 63 | "Active oxygen-sensor faults" | "history" |
| 70 | "Program control number" | "information" |
)";

// Each table row as its number followed by its quoted texts.
std::vector<std::vector<std::string>> rows_of(const char* text)
{
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  // A match takes the leading bar and the trailing space but leaves the next bar, which the
  // following cell needs for its own match. The closing bar has no cell after it and yields
  // nothing.
  const std::regex cell(R"(\| (\d+|"[^"]*") )");
  for (std::string line; std::getline(lines, line);) {
    // The raw strings open with a newline, so their first line is empty and must not count as a
    // row.
    if (line.empty())
      continue;
    std::vector<std::string> row;
    // The iterator refers into line, which stays unchanged until the row is complete.
    for (std::sregex_iterator it(line.begin(), line.end(), cell), end; it != end; ++it) {
      std::string value = (*it)[1];
      // Numbers stay as text for the caller to convert; quoted cells lose both quotes, so "EEPROM"
      // goes from eight characters to six.
      if (value.front() == '"')
        value = value.substr(1, value.size() - 2);
      row.push_back(value);
    }
    // A nonempty line adds a row even if no cell matched, and the tests index cells without
    // checking, so malformed text would be read out of range.
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(FaultNameTable, HoldsExactlyTheDocumentedRowsInOrder)
{
  const auto rows = rows_of(fault_rows_text);
  // Must be fatal: the loop advances entry once per row with no end check, so a shorter table
  // would be run past its end.
  ASSERT_EQ(fault_name_table.size(), rows.size());
  auto entry = fault_name_table.begin();
  for (const auto& row : rows) {
    EXPECT_EQ(entry->first, std::stoi(row[0]));
    EXPECT_EQ(entry->second, row[1]);
    ++entry;
  }
  // Two fault numbers share one name, so a name does not identify a single fault.
  EXPECT_EQ(fault_name_table.at(31), fault_name_table.at(32));
  // Covers gaps inside the range, a negated fault number, and 51 and 63, which exist only as
  // diagnostic items.
  for (const int absent : {0, 17, 18, 25, 26, 27, 28, 29, 51, 63, -11})
    EXPECT_EQ(fault_name_table.count(absent), 0u) << absent;
}

TEST(DiagnosticItemTable, HoldsExactlyTheDocumentedRowsInOrder)
{
  const auto rows = rows_of(item_rows_text);
  // Stops here on a size mismatch, for the same unchecked walk as in the fault test.
  ASSERT_EQ(diagnostic_item_table.size(), rows.size());
  auto entry = diagnostic_item_table.begin();
  for (const auto& row : rows) {
    EXPECT_EQ(entry->first, std::stoi(row[0]));
    EXPECT_EQ(entry->second.name, row[1]);
    EXPECT_EQ(entry->second.kind, row[2]);
    ++entry;
  }
  // Tries gaps between items, and 64 and 71 just past the ends of their runs.
  for (const int absent : {-1, 0, 2, 4, 64, 71})
    EXPECT_EQ(diagnostic_item_table.count(absent), 0u) << absent;
}
