// The firmware's workshop side, driven as the instrument meter drives it:
// sensor faults shown and stored, the two-stage entry into the diagnostic
// menu, the variant's menu walked both ways with its values, the stored
// history read and erased, and the ignition-coil test.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "firmware/tests/meter_driver.h"
#include "firmware/tests/run_support.h"
#include "mcu/event_trace.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace firmware_run;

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

image_case image_named(const std::string& id) {
  for (const auto& c : images())
    if (c.id == id) return c;
  throw std::runtime_error("no image " + id);
}

// Key-on as the cockpit does it: the firmware up, the key presented where
// the image asks for one, the power-on request.
void key_on(firmware_bench& bench, const image_case& c, const std::array<uint8_t, xt_storage_size>* retained) {
  bench.key_on(retained ? *retained : bench.run_storage_initializer(*c.layout));
  bench.run_to(c.layout->reviewed_entry, reviewed_arrivals, reviewed_checks);
  bench.connect_vehicle();
  if (c.immobiliser) present_key(bench, false);
  bench.exchange(254);
}

// The meter's way into the menu from a fresh key-on: at most 240 steps.
void enter_diagnostics(meter_driver& meter) {
  meter.hold_menu_buttons();
  for (int i = 0; i < 240 && meter.mode != "diagnostic"; i++) meter.step();
}

std::array<uint8_t, 4> history_bytes(firmware_bench& bench) {
  const auto storage = bench.storage();
  return {storage[history_offset], storage[history_offset + 1], storage[history_offset + 2],
          storage[history_offset + 3]};
}

// Both layouts: the holds last 8 s and more than 2 s, the menu starts on item
// 1, shows the throttle's high eight bits live, and walks the variant's item
// list forwards (wrapping to 1) and backwards (1 back to 70) with each item's
// value.
TEST(FirmwareDiagnostic, EntryHoldsThenTheVariantMenuBothWaysWithItsValues) {
  for (const auto& c : one_image_per_layout()) {
    firmware_bench bench(built_image(c.id));
    ASSERT_NO_THROW(key_on(bench, c, nullptr)) << c.id;
    meter_driver meter(bench);
    ASSERT_NO_THROW(enter_diagnostics(meter)) << c.id;
    ASSERT_EQ(meter.mode, "diagnostic") << c.id;
    ASSERT_EQ(meter.holds.size(), 2u) << c.id;
    EXPECT_GT(meter.holds[0], 127999999u) << c.id;
    EXPECT_GT(meter.holds[1], 31999999u) << c.id;
    EXPECT_LT(meter.holds[1], 48000000u) << c.id << ": the confirmation is 2.5 s";
    EXPECT_EQ(meter.id, 1) << c.id;

    // Throttle: 64 + 3.36 per percent counts, shown as counts / 4; 0 when
    // the circuit is open, nothing substituted.
    const std::vector<std::pair<uint32_t, int>> throttle = {{64, 16},  {148, 37}, {232, 58}, {316, 79},
                                                            {400, 100}, {0, 0},   {64, 16}};
    for (auto [counts, shown] : throttle) {
      bench.fixture(xt_cell::adc0, counts);
      meter.steps(3);
      EXPECT_EQ(meter.id, 1) << c.id;
      EXPECT_EQ(meter.value, shown) << c.id << " throttle " << counts;
    }

    // Stopped engine, run switch off, neutral, sidestand up, nominal sensors.
    const std::map<int, int> values = {{1, 16}, {3, 128}, {5, 128}, {6, 128}, {7, 0}, {8, 128}, {9, 0},
                                       {20, 1}, {21, 1},  {70, program_control_number(c)}};
    const auto menu = menu_of(c);
    for (int item : menu) {
      EXPECT_EQ(meter.id, item) << c.id << ": forwards";
      const auto v = values.find(item);
      EXPECT_EQ(meter.value, v == values.end() ? 0 : v->second) << c.id << " item " << item;
      ASSERT_NO_THROW(meter.step_diagnostic(+1)) << c.id;
    }
    EXPECT_EQ(meter.id, 1) << c.id << ": wraps after the last item";
    for (auto it = menu.rbegin(); it != menu.rend(); ++it) {
      ASSERT_NO_THROW(meter.step_diagnostic(-1)) << c.id;
      EXPECT_EQ(meter.id, *it) << c.id << ": backwards";
    }
    EXPECT_FALSE(bench.hw->model_fault) << c.id;
    EXPECT_TRUE(bench.events_of(xt_event_storage_write).empty()) << c.id << ": nothing to store";
  }
}

// Pressure and intake-air faults have their codes; a turning engine with
// healthy sensors reports none.
TEST(FirmwareDiagnostic, PressureAndAirFaultsAreShownAndAHealthyRunningEngineShowsNone) {
  for (const auto& c : one_image_per_layout()) {
    firmware_bench bench(built_image(c.id));
    ASSERT_NO_THROW(key_on(bench, c, nullptr)) << c.id;
    meter_driver meter(bench);
    struct fault_case {
      unsigned cell;
      uint32_t bad;
      int code;
    };
    for (const auto& f : {fault_case{xt_cell::adc1, 0, 13}, fault_case{xt_cell::adc3, 1023, 22}}) {
      bench.fixture(f.cell, f.bad);
      for (int i = 0; i < 40 && meter.fault != f.code; i++) meter.step();
      EXPECT_EQ(meter.fault, f.code) << c.id;
      EXPECT_EQ(meter.last_frame[2], 0x80 | f.code) << c.id << ": warning lamp";
      bench.fixture(f.cell, 512);
      for (int i = 0; i < 40 && meter.fault != 0; i++) meter.step();
      EXPECT_EQ(meter.fault, 0) << c.id;
      EXPECT_EQ(meter.last_frame[2], 0) << c.id;
    }

    // Idling: pitch 1800 with the intake ripple and the charging supply.
    bench.fixture(xt_cell::pt1_interval, 1800 * 32);
    bench.fixture(xt_cell::pt1_low_width, 1800 * 16);
    bench.fixture(xt_cell::pt1_run, 1);
    bench.fixture(xt_cell::pt1_continuous, 1);
    bench.fixture(xt_cell::intake_ripple, 160);
    bench.fixture(xt_cell::adc4, 737);
    for (int i = 0; i < 40; i++) {
      ASSERT_NO_THROW(meter.step()) << c.id;
      ASSERT_EQ(meter.fault, 0) << c.id << " step " << i;
    }
    EXPECT_EQ(bench.memory(c.ram.sync) & 0x80, 0x80) << c.id;
    EXPECT_EQ(meter.seen, (std::vector<int>{13, 22})) << c.id;
  }
}

class FirmwareWorkshop : public ::testing::TestWithParam<std::string> {};

// The workshop scenario on one image: combined faults seen, rotated and
// stored at once; cleared; after a key cycle the menu's history shows both
// codes and the count 2; the run switch going on with item 62 erases the
// history (the storage back to its default content); with item 30 it gives
// five coil pulses one second apart, with the warning bit, and no more.
TEST_P(FirmwareWorkshop, FaultsStoredReadErasedAndTheCoilTest) {
  const image_case c = image_named(GetParam());
  firmware_bench bench(built_image(c.id));
  ASSERT_NO_THROW(key_on(bench, c, nullptr));
  {
    meter_driver meter(bench);
    bench.fixture(xt_cell::adc0, 0);
    bench.fixture(xt_cell::adc6, 1023);
    const auto both_seen = [&] {
      return std::count(meter.seen.begin(), meter.seen.end(), 15) && std::count(meter.seen.begin(), meter.seen.end(), 21);
    };
    for (int i = 0; i < 200 && !both_seen(); i++) ASSERT_NO_THROW(meter.step());
    ASSERT_TRUE(both_seen());
    EXPECT_EQ(meter.seen.size(), 2u);
    EXPECT_TRUE(meter.warning_seen);
    EXPECT_EQ(bench.memory(c.ram.faults), 0x10);      // 15
    EXPECT_EQ(bench.memory(c.ram.faults + 1), 0x01);  // 21
    EXPECT_EQ(history_bytes(bench), (std::array<uint8_t, 4>{0x10, 0x01, 0, 0})) << "stored at once";

    bench.fixture(xt_cell::adc0, 64);
    bench.fixture(xt_cell::adc6, 512);
    for (int i = 0; i < 160 && meter.fault != 0; i++) meter.step();
    EXPECT_EQ(meter.fault, 0);
    EXPECT_EQ(meter.last_frame[2], 0) << "lamp off";
    meter.steps(6);
    EXPECT_EQ(bench.memory(c.ram.faults), 0);
    EXPECT_EQ(bench.memory(c.ram.faults + 1), 0);
  }
  const auto before = bench.storage();
  EXPECT_EQ(history_bytes(bench), (std::array<uint8_t, 4>{0x10, 0x01, 0, 0}));

  ASSERT_NO_THROW(key_on(bench, c, &before));
  meter_driver meter(bench);
  ASSERT_NO_THROW(enter_diagnostics(meter));
  ASSERT_EQ(meter.mode, "diagnostic");

  const auto select = [&](int item) {
    for (int round = 0; round < 24 && meter.id != item; round++) meter.step_diagnostic(-1);
    ASSERT_EQ(meter.id, item);
  };
  ASSERT_NO_FATAL_FAILURE(select(61));
  std::set<int> history;
  for (int i = 0; i < 400 && history.size() < 2; i++) {
    if (meter.value > 0) history.insert(meter.value);
    if (history.size() < 2) meter.step();
  }
  EXPECT_EQ(history, (std::set<int>{15, 21}));

  ASSERT_NO_FATAL_FAILURE(select(62));
  EXPECT_EQ(meter.value, 2);

  meter.set_run(false);
  meter.steps(4);
  meter.set_run(true);
  meter.steps(4);
  for (int i = 0; i < 80 && meter.value != 0; i++) meter.step();
  EXPECT_EQ(meter.value, 0);
  meter.steps(6);
  const auto after = bench.storage();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, default_storage_content) << "only the history changed, back to zero";

  // Forwards to the coil, run switch off, then on: the test.
  for (std::size_t i = 0; i < menu_of(c).size() && meter.id != 30; i++) meter.step_diagnostic(+1);
  ASSERT_EQ(meter.id, 30);
  meter.set_run(false);
  meter.steps(2);
  meter.set_run(true);
  meter.warning_seen = false;
  const unsigned long long c0 = bench.hw->bus_cycles;
  const std::size_t from = bench.events.size();
  while (bench.hw->bus_cycles - c0 <= 95999999) {
    ASSERT_NO_THROW(bench.run(1000000));
    ASSERT_NO_THROW(meter.menu_step());
  }
  std::vector<unsigned long long> rises, falls;
  for (std::size_t i = from; i < bench.events.size(); i++) {
    const auto& e = bench.events[i];
    if (e.kind == xt_event_output && e.channel == 3) (e.value ? rises : falls).push_back(e.cycle);
  }
  ASSERT_EQ(rises.size(), 5u);
  ASSERT_EQ(falls.size(), 5u);
  EXPECT_TRUE(meter.warning_seen);
  EXPECT_LT(rises.front() - c0, 24000000u) << "starts within 1.5 s of the switch";
  for (std::size_t i = 0; i < 5; i++) {
    EXPECT_NEAR(double(falls[i] - rises[i]), 3 * 16000.0, 200.0) << "pulse " << i;
    if (i > 0) {
      EXPECT_NEAR(double(rises[i] - rises[i - 1]), 16000000.0, 200.0) << "pulse " << i;
    }
  }
  EXPECT_EQ(meter.value, 0) << "the test is over";

  // No repeat while the switch stays on, none with it off, none for an item
  // without a test.
  const auto coil_edges_from = [&](std::size_t index) {
    std::size_t n = 0;
    for (std::size_t i = index; i < bench.events.size(); i++)
      n += bench.events[i].kind == xt_event_output && bench.events[i].channel == 3;
    return n;
  };
  std::size_t mark = bench.events.size();
  meter.steps(20);
  meter.set_run(false);
  meter.steps(20);
  EXPECT_EQ(coil_edges_from(mark), 0u);
  meter.step_diagnostic(+1);
  ASSERT_EQ(meter.id, 36);
  mark = bench.events.size();
  meter.set_run(true);
  meter.steps(20);
  EXPECT_EQ(coil_edges_from(mark), 0u);
  EXPECT_FALSE(bench.hw->model_fault);
}

INSTANTIATE_TEST_SUITE_P(Images, FirmwareWorkshop,
                         ::testing::Values("da660-2004-2006-companion", "da660-2c1-10-immo-off"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
