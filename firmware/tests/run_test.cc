// The registered images running on the DA660 controller: power-on to the
// reviewed entry, the storage initializer, the supply byte, the meter line
// and the immobiliser, as the emulator's key-on and meter drive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/constants.h"
#include "firmware/tests/bench.h"
#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"
#include "firmware/tests/run_support.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace firmware_run;

// The boot code, the start-up and the background loop from reset, with no
// model fault on the way.
TEST(FirmwareRun, EveryImagePassesItsReviewedEntry1000TimesFromReset) {
  for (const auto& c : images()) {
    firmware_bench bench(built_image(c.id));
    bench.key_on(bench.run_storage_initializer(*c.layout));
    EXPECT_NO_THROW(bench.run_to(c.layout->reviewed_entry, reviewed_arrivals, reviewed_checks)) << c.id;
    EXPECT_FALSE(bench.hw->model_fault) << c.id;
  }
}

// From an erased chip the run ends with the default content, whose digest is
// the one key-on expects; from a chip holding a byte found nowhere in that
// content it ends with the same content, so every cell was written and no
// write was lost while the chip was busy.
TEST(FirmwareRun, StorageInitializerWritesTheDefaultContentWithEitherLayout) {
  constexpr uint8_t foreign = 0x5A;
  ASSERT_EQ(std::count(default_storage_content.begin(), default_storage_content.end(), foreign), 0);
  for (const auto& c : images()) {
    firmware_bench bench(built_image(c.id));
    const auto erased = bench.run_storage_initializer(*c.layout);
    EXPECT_EQ(sha256_hex(erased), expected_storage_digest) << c.id;
    EXPECT_FALSE(bench.hw->model_fault) << c.id;
    EXPECT_EQ(bench.run_storage_initializer(*c.layout, foreign), default_storage_content) << c.id;
  }
}

TEST(FirmwareRun, SupplyByteFollowsTheSupplyThroughTheRelay) {
  for (const auto& c : one_image_per_layout()) {
    firmware_bench bench(built_image(c.id));
    power_on(bench, c);
    EXPECT_EQ(bench.memory(c.supply_byte), 153) << c.id;  // 614 counts, 12 V
    bench.fixture(xt_cell::adc4, 737);                    // charging
    bench.run(20000);
    EXPECT_EQ(bench.memory(c.supply_byte), 184) << c.id;
    bench.fixture(xt_cell::adc4, 614);
    bench.run(20000);
    EXPECT_EQ(bench.memory(c.supply_byte), 153) << c.id;
  }
}

// Requests 1 and 254 each get one five-byte frame; nothing is sent unasked,
// before, between or after them.
TEST(FirmwareRun, MeterRequestsGetExactlyOneFrameAndNothingIsSentUnasked) {
  const std::vector<int> healthy = {0x00, 0x00, 0x00, 0x39, 0x39};  // engine code 0, coolant code 57
  for (const auto& c : images()) {
    firmware_bench bench(built_image(c.id));
    power_on(bench, c);
    EXPECT_TRUE(bench.events_of(xt_event_serial_tx).empty()) << c.id;

    std::vector<int> reply;
    ASSERT_NO_THROW(reply = bench.exchange(254)) << c.id;
    EXPECT_EQ(reply[2] & 0x40, 0) << c.id;
    for (int round = 0; round < 3; round++) {
      ASSERT_NO_THROW(reply = bench.exchange(1)) << c.id;
      EXPECT_EQ(reply[2] & 0x40, 0) << c.id << ": request 1 must carry no diagnostic status";
      EXPECT_EQ(reply, healthy) << c.id;
    }
    bench.run(600000);
    EXPECT_TRUE(bench.sci1_sent.empty()) << c.id;
    EXPECT_EQ(bench.events_of(xt_event_serial_tx).size(), 20u) << c.id << ": four frames on SCI1, none on SCI0";
  }
}

// Right key: 62, 61, three challenges and four 63s, all answered as the key
// side expects; wrong key: 62, 61, three acknowledged challenges and one
// refused 63. Either outcome stands for later 63s, and the meter line works
// on afterwards.
TEST(FirmwareRun, ImmobiliserAcceptsTheRightKeyInNineExchangesAndRefusesAWrongOneInSix) {
  for (const auto& c : images()) {
    if (!c.immobiliser) continue;
    for (bool wrong_key : {false, true}) {
      const std::string what = c.id + (wrong_key ? ", wrong key" : ", right key");
      firmware_bench bench(built_image(c.id));
      power_on(bench, c);
      std::vector<int> requests;
      ASSERT_NO_THROW(requests = present_key(bench, wrong_key)) << what;
      EXPECT_EQ(requests.size(), wrong_key ? 6u : 9u) << what;
      EXPECT_EQ(bench.exchange(63), frame_of(wrong_key ? authentication_refuse_frame : authentication_accept_frame))
          << what;
      std::vector<int> reply;
      ASSERT_NO_THROW(reply = bench.exchange(1)) << what;
      EXPECT_EQ(reply[2] & 0x40, 0) << what;
    }
  }
}

// The validation's reference mode runs the same firmware cycle by cycle: the
// key-on, the handshake and a meter request pass there too, with the very
// same events at the very same bus cycles.
TEST(FirmwareRun, ReferencePathRunsKeyOnAndTheMeterLineAlike) {
  const auto picked = one_image_per_layout(true);
  ASSERT_EQ(picked.size(), 2u);
  for (const auto& c : picked) {
    std::vector<std::vector<firmware_bench::event>> runs;
    for (bool reference : {false, true}) {
      firmware_bench bench(built_image(c.id));
      bench.reference_stepping = reference;
      ASSERT_NO_THROW(power_on(bench, c)) << c.id;
      ASSERT_NO_THROW(present_key(bench, false)) << c.id << (reference ? " (reference)" : "");
      std::vector<int> reply;
      ASSERT_NO_THROW(reply = bench.exchange(1)) << c.id;
      EXPECT_EQ(reply[2] & 0x40, 0) << c.id;
      runs.push_back(bench.events);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size()) << c.id;
    for (std::size_t i = 0; i < runs[0].size(); i++) {
      const auto& a = runs[0][i];
      const auto& b = runs[1][i];
      ASSERT_TRUE(a.kind == b.kind && a.channel == b.channel && a.value == b.value && a.cycle == b.cycle)
          << c.id << " event " << i << ": " << a.kind << " " << a.cycle << " / " << b.kind << " " << b.cycle;
    }
  }
}

// Over one and a half watchdog periods from reset: the COP is serviced, the
// 1 ms tick runs at exactly 16,000 bus cycles and starts one conversion
// sequence of eight channels each time.
TEST(FirmwareRun, LongRunKeepsTheWatchdogTheTickAndTheSampling) {
  constexpr uint64_t tick_cycles = 16000;
  constexpr uint64_t cop_period = 8388608;  // 2^24 oscillator ticks of two per bus cycle
  for (const auto& c : one_image_per_layout()) {
    firmware_bench bench(built_image(c.id));
    power_on(bench, c);
    const uint64_t cycles_before = bench.hw->bus_cycles;
    const uint32_t cop_before = bench.hw->cop_services;
    const uint32_t conversions_before = bench.hw->adc_conversions;
    while (bench.hw->bus_cycles < cop_period * 3 / 2) ASSERT_NO_THROW(bench.run(100000)) << c.id;
    const uint64_t ms = (bench.hw->bus_cycles - cycles_before) / tick_cycles;

    // An interrupt is taken at the next instruction boundary after its
    // compare, so single intervals vary by a few cycles but never drift.
    std::vector<unsigned long long> ticks;
    for (const auto& e : bench.events_of(xt_event_irq))
      if (e.channel == 0xFFE6 && e.cycle >= cycles_before) ticks.push_back(e.cycle);
    ASSERT_GE(ticks.size(), ms - 1) << c.id;
    for (std::size_t i = 1; i < ticks.size(); i++)
      ASSERT_NEAR(double(ticks[i] - ticks[i - 1]), double(tick_cycles), 16.0) << c.id << " tick " << i;
    EXPECT_NEAR(double(ticks.back() - ticks.front()), double(tick_cycles * (ticks.size() - 1)), 16.0) << c.id;
    EXPECT_GE(bench.hw->cop_services - cop_before, ms - 1) << c.id;
    EXPECT_NEAR(double(bench.hw->adc_conversions - conversions_before), 8.0 * double(ms), 16.0) << c.id;
  }
}

}  // namespace
