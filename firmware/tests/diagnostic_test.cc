// The firmware's workshop side, driven through the cockpit as the
// instrument meter drives it: sensor faults shown and stored, the two-stage
// entry into the diagnostic menu, the variant's menu walked both ways with
// its values, the stored history read and erased, and the ignition-coil
// test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "firmware/constants.h"
#include "firmware/tests/run_support.h"
#include "mcu/event_trace.h"
#include "vehicle/tables.h"

namespace {

using namespace firmware_run;
using cockpit_test::storage_of;
using nlohmann::json;

constexpr uint32_t history_offset = 36;

std::vector<int> menu_of(const image_case& c) {
  std::vector<int> menu = {1, 3, 5, 6, 7, 8, 9, 20, 21, 30, 36, 48, 50, 51, 52, 60, 61, 62};
  if (c.layout->entry == 0x4800) menu.push_back(63);
  menu.push_back(70);
  return menu;
}

int program_control_number(const image_case& c) {
  for (const auto& entry : image_list())
    if (entry.at("id") == c.id) return entry.at("pcn").get<int>();
  throw std::runtime_error("no image " + c.id);
}

int fault_of(const NativeCockpit& cockpit) { return cockpit.meter.last_frame.at(2) & 0x3F; }
bool warning_of(const NativeCockpit& cockpit) { return (cockpit.meter.last_frame.at(2) & 0x80) != 0; }

void steps(NativeCockpit& cockpit, int n) {
  for (int i = 0; i < n; i++) cockpit.step();
}

// Steps while the condition fails, at most `limit` times.
template <class Condition>
void steps_until(NativeCockpit& cockpit, int limit, Condition condition) {
  for (int i = 0; i < limit && !condition(); i++) cockpit.step();
}

// The meter's way into the menu: a key cycle with the menu buttons held and
// the run switch off, then at most 240 steps.
void enter_diagnostics(NativeCockpit& cockpit) {
  cockpit.set_diagnostic_mode(true);
  ASSERT_EQ(cockpit.meter.mode, "hold-menu");
  ASSERT_FALSE(cockpit.run);
  for (int i = 0; i < 240 && cockpit.meter.mode != "diagnostic"; i++) cockpit.step();
}

std::vector<uint8_t> history_bytes(const std::vector<uint8_t>& storage) {
  return {storage.begin() + history_offset, storage.begin() + history_offset + 4};
}

// Both layouts: the holds last 8 s and more than 2 s, the menu starts on item
// 1, shows the throttle's high eight bits live, and walks the variant's item
// list forwards (wrapping to 1) and backwards (1 back to 70) with each item's
// value. Nothing is stored.
TEST(FirmwareDiagnostic, EntryHoldsThenTheVariantMenuBothWaysWithItsValues) {
  for (const auto& c : one_image_per_layout()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_FATAL_FAILURE(enter_diagnostics(*cockpit)) << c.id;
    ASSERT_EQ(cockpit->meter.mode, "diagnostic") << c.id;
    NativeEngine& engine = *cockpit->engine;
    event_record record(engine, since::now);
    const json& holds = cockpit->meter.holds;
    ASSERT_EQ(holds.size(), 2u) << c.id;
    EXPECT_GT(holds[0].at("cycles").get<uint64_t>(), 127999999u) << c.id;
    EXPECT_GT(holds[1].at("cycles").get<uint64_t>(), 31999999u) << c.id;
    EXPECT_LT(holds[1].at("cycles").get<uint64_t>(), 48000000u) << c.id << ": the confirmation is 2.5 s";
    EXPECT_EQ(cockpit->meter.diagnostic_id, 1) << c.id;

    // Throttle: 64 + 3.36 per percent counts, shown as counts / 4; 0 when
    // the circuit is open, nothing substituted.
    struct throttle_case {
      int percent;
      std::string preset;
      int shown;
    };
    const std::vector<throttle_case> throttle = {{0, "none", 16},  {25, "none", 37},    {50, "none", 58},
                                                 {75, "none", 79}, {100, "none", 100}, {0, "throttle", 0},
                                                 {0, "none", 16}};
    for (const auto& t : throttle) {
      cockpit->set_control("throttle", t.percent);
      cockpit->set_control("fault", t.preset);
      steps(*cockpit, 3);
      EXPECT_EQ(cockpit->meter.diagnostic_id, 1) << c.id;
      EXPECT_EQ(cockpit->meter.diagnostic_value, t.shown) << c.id << " throttle " << t.percent << " " << t.preset;
    }

    // Stopped engine, run switch off, neutral, sidestand up, nominal sensors.
    const std::map<int, int> values = {{1, 16}, {3, 128}, {5, 128}, {6, 128}, {7, 0}, {8, 128}, {9, 0},
                                       {20, 1}, {21, 1},  {70, program_control_number(c)}};
    const auto menu = menu_of(c);
    for (int item : menu) {
      EXPECT_EQ(cockpit->meter.diagnostic_id, item) << c.id << ": forwards";
      const auto v = values.find(item);
      EXPECT_EQ(cockpit->meter.diagnostic_value, v == values.end() ? 0 : v->second) << c.id << " item " << item;
      ASSERT_NO_THROW(cockpit->step_diagnostic(+1)) << c.id;
      EXPECT_FALSE(cockpit->run) << c.id;
    }
    EXPECT_EQ(cockpit->meter.diagnostic_id, 1) << c.id << ": wraps after the last item";
    for (auto it = menu.rbegin(); it != menu.rend(); ++it) {
      ASSERT_NO_THROW(cockpit->step_diagnostic(-1)) << c.id;
      EXPECT_EQ(cockpit->meter.diagnostic_id, *it) << c.id << ": backwards";
    }
    EXPECT_TRUE(record.of(xt_event_storage_write).empty()) << c.id << ": nothing to store";
  }
}

// Pressure and intake-air faults have their codes, names and the warning
// lamp, and clear with their cause; a started engine idling on the plant
// with healthy sensors reports none.
TEST(FirmwareDiagnostic, PressureAndAirFaultsAreShownAndAHealthyRunningEngineShowsNone) {
  for (const auto& c : one_image_per_layout()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_THROW(cockpit->power(true)) << c.id;
    const auto meter = [&] { return cockpit->meter.meter_json(bus_cycles(*cockpit->engine)); };
    for (const auto& [preset, code] : std::vector<std::pair<std::string, int>>{{"pressure", 13}, {"air", 22}}) {
      cockpit->set_control("fault", preset);
      steps_until(*cockpit, 40, [&] { return fault_of(*cockpit) == code; });
      EXPECT_EQ(fault_of(*cockpit), code) << c.id << " " << preset;
      EXPECT_EQ(cockpit->meter.last_frame[2], 0x80 | code) << c.id << ": warning lamp";
      EXPECT_EQ(meter().at("fault_name"), fault_name_table.at(code)) << c.id;
      cockpit->set_control("fault", "none");
      steps_until(*cockpit, 40, [&] { return fault_of(*cockpit) == 0; });
      EXPECT_EQ(fault_of(*cockpit), 0) << c.id << " " << preset;
      EXPECT_EQ(cockpit->meter.last_frame[2], 0) << c.id;
    }

    // Idling: started, turning by itself, charging, the intake ripple on.
    cockpit->start();
    steps_until(*cockpit, 100, [&] { return cockpit->rotating; });
    ASSERT_TRUE(cockpit->rotating) << c.id;
    for (int i = 0; i < 40; i++) {
      ASSERT_NO_THROW(cockpit->step()) << c.id;
      ASSERT_EQ(fault_of(*cockpit), 0) << c.id << " step " << i;
      ASSERT_TRUE(cockpit->rotating) << c.id << " step " << i;
    }
    EXPECT_EQ(memory(*cockpit->engine, c.ram.sync) & 0x80, 0x80) << c.id;
    EXPECT_EQ(cockpit->meter.seen, (std::vector<int>{13, 22})) << c.id;
  }
}

class FirmwareWorkshop : public ::testing::TestWithParam<std::string> {};

// The workshop scenario on one image: combined faults seen, rotated and
// stored at once; cleared; after a key cycle the menu's history shows both
// codes and the count 2; the run switch going on with item 62 erases the
// history (the storage back to its default content); the coil test from
// item 30 gives five pulses one second apart, with the warning bit, and no
// more.
TEST_P(FirmwareWorkshop, FaultsStoredReadErasedAndTheCoilTest) {
  const image_case c = image_named(GetParam());
  auto cockpit = cockpit_for(c);
  ASSERT_NO_THROW(cockpit->power(true));
  {
    NativeEngine& engine = *cockpit->engine;
    cockpit->set_control("fault", "combined");  // throttle circuit open (15), coolant disconnected (21)
    bool warning = false;
    std::set<std::string> names;
    const auto both_seen = [&] {
      const auto& seen = cockpit->meter.seen;
      return std::count(seen.begin(), seen.end(), 15) && std::count(seen.begin(), seen.end(), 21);
    };
    for (int i = 0; i < 200 && !both_seen(); i++) {
      ASSERT_NO_THROW(cockpit->step());
      warning = warning || warning_of(*cockpit);
      const json meter = cockpit->meter.meter_json(bus_cycles(engine));
      if (meter.at("fault") != 0) names.insert(meter.at("fault_name").get<std::string>());
    }
    ASSERT_TRUE(both_seen());
    EXPECT_EQ(cockpit->meter.seen.size(), 2u);
    EXPECT_TRUE(warning);
    EXPECT_EQ(names, (std::set<std::string>{fault_name_table.at(15), fault_name_table.at(21)}));
    EXPECT_EQ(memory(engine, c.ram.faults), 0x10);      // 15
    EXPECT_EQ(memory(engine, c.ram.faults + 1), 0x01);  // 21
    EXPECT_EQ(history_bytes(storage_of(engine)), (std::vector<uint8_t>{0x10, 0x01, 0, 0})) << "stored at once";

    cockpit->set_control("fault", "none");
    steps_until(*cockpit, 160, [&] { return fault_of(*cockpit) == 0; });
    EXPECT_EQ(fault_of(*cockpit), 0);
    EXPECT_EQ(cockpit->meter.last_frame[2], 0) << "lamp off";
    steps(*cockpit, 6);
    EXPECT_EQ(memory(engine, c.ram.faults), 0);
    EXPECT_EQ(memory(engine, c.ram.faults + 1), 0);
  }
  const auto before = storage_of(*cockpit->engine);
  EXPECT_EQ(history_bytes(before), (std::vector<uint8_t>{0x10, 0x01, 0, 0}));

  // The key cycle keeps the chip; the firmware reads its history at boot.
  ASSERT_NO_FATAL_FAILURE(enter_diagnostics(*cockpit));
  EXPECT_EQ(cockpit->storage_fixture, before);
  EXPECT_EQ(cockpit->engine->storage_description.at("origin"), "Retained external storage fixture");
  ASSERT_EQ(cockpit->meter.mode, "diagnostic");
  NativeEngine& engine = *cockpit->engine;
  event_record record(engine, since::now);

  ASSERT_NO_THROW(cockpit->select_diagnostic_item(61));
  std::set<int> history;
  for (int i = 0; i < 400 && history.size() < 2; i++) {
    if (cockpit->meter.diagnostic_value > 0) history.insert(cockpit->meter.diagnostic_value);
    if (history.size() < 2) cockpit->step();
  }
  EXPECT_EQ(history, (std::set<int>{15, 21}));

  ASSERT_NO_THROW(cockpit->select_diagnostic_item(62));
  EXPECT_EQ(cockpit->meter.diagnostic_value, 2);

  ASSERT_FALSE(cockpit->run);
  steps(*cockpit, 4);
  cockpit->set_control("run", true);
  steps(*cockpit, 4);
  steps_until(*cockpit, 80, [&] { return cockpit->meter.diagnostic_value == 0; });
  EXPECT_EQ(cockpit->meter.diagnostic_value, 0);
  steps(*cockpit, 6);
  const auto after = storage_of(engine);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, std::vector<uint8_t>(default_storage_content.begin(), default_storage_content.end()))
      << "only the history changed, back to zero";

  // Forwards to the coil, run switch off, then on: the test.
  for (std::size_t i = 0; i < menu_of(c).size() && cockpit->meter.diagnostic_id != 30; i++)
    cockpit->step_diagnostic(+1);
  ASSERT_EQ(cockpit->meter.diagnostic_id, 30);
  cockpit->diagnostic_test(true);
  ASSERT_TRUE(cockpit->run);
  bool warning = false;
  const uint64_t c0 = bus_cycles(engine);
  const std::size_t from = record.events.size();
  while (bus_cycles(engine) - c0 <= 95999999) {
    ASSERT_NO_THROW(engine.run_instructions(1000000));
    ASSERT_NO_THROW(cockpit->meter.diagnostic_menu_step(engine));
    warning = warning || warning_of(*cockpit);
  }
  std::vector<uint64_t> rises, falls;
  for (std::size_t i = from; i < record.events.size(); i++) {
    const auto& e = record.events[i];
    if (e.kind == xt_event_output && e.channel == 3) (e.value ? rises : falls).push_back(e.cycle);
  }
  ASSERT_EQ(rises.size(), 5u);
  ASSERT_EQ(falls.size(), 5u);
  EXPECT_TRUE(warning);
  EXPECT_LT(rises.front() - c0, 24000000u) << "starts within 1.5 s of the switch";
  for (std::size_t i = 0; i < 5; i++) {
    EXPECT_NEAR(double(falls[i] - rises[i]), 3 * 16000.0, 200.0) << "pulse " << i;
    if (i > 0) {
      EXPECT_NEAR(double(rises[i] - rises[i - 1]), 16000000.0, 200.0) << "pulse " << i;
    }
  }
  EXPECT_EQ(cockpit->meter.diagnostic_value, 0) << "the test is over";

  // No repeat while the switch stays on, none when the test is switched off,
  // none for an item the firmware has no test for.
  const auto coil_edges_from = [&](std::size_t index) {
    std::size_t n = 0;
    for (std::size_t i = index; i < record.events.size(); i++)
      n += record.events[i].kind == xt_event_output && record.events[i].channel == 3;
    return n;
  };
  std::size_t mark = record.events.size();
  steps(*cockpit, 20);
  cockpit->diagnostic_test(false);
  EXPECT_FALSE(cockpit->run);
  steps(*cockpit, 46);  // 6 s
  EXPECT_EQ(coil_edges_from(mark), 0u);
  cockpit->step_diagnostic(+1);
  ASSERT_EQ(cockpit->meter.diagnostic_id, 36);
  mark = record.events.size();
  cockpit->diagnostic_test(true);
  EXPECT_TRUE(cockpit->run);
  steps(*cockpit, 20);
  EXPECT_EQ(coil_edges_from(mark), 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, FirmwareWorkshop,
                         ::testing::Values("da660-2004-2006-companion", "da660-2c1-10", "da660-2c1-10-immo-off"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
