// The registered images running on the DA660 controller, keyed on by the
// cockpit: the storage initializer, the supply byte, the meter line and the
// immobiliser, the reference path, and the watchdog, tick and sampling over
// a longer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/constants.h"
#include "firmware/tests/run_support.h"
#include "mcu/fixture_cells.h"
#include "mcu/register_map.h"

namespace {

using namespace firmware_run;
using cockpit_test::logged_requests;
using cockpit_test::storage_of;

// The storage initializer once more on a keyed-on engine, from reset as
// key-on runs it (RAM cleared, the storage on the SPI, port S bit 4, the SPI
// baud, SP, CCR and PC) but with every cell of the chip holding `chip`
// first and no plant; what the chip holds at the closing loop.
std::vector<uint8_t> initializer_from(NativeEngine& engine, const firmware_layout& layout, uint8_t chip) {
  engine.on_output = nullptr;
  engine.on_cycles = nullptr;
  engine.reset_machine();
  for (uint32_t a = 0; a < xt_storage_size; a++) engine.hw->eeprom->set(a, chip);
  for (uint32_t a = 0x0800; a < 0x1000; a++) engine.cpu->rom()->set(a, 0);
  engine.put_fixture(xt_cell::spi_mode, 2);
  engine.put_fixture(xt_cell::input_ps, 0x10);
  engine.cpu->rom()->write(xt_reg::SPI0BR, 3);
  engine.cpu->SP = 0x0FF0;
  engine.cpu->CC = 0xD0;
  engine.cpu->PC = layout.initializer;
  const uint32_t closing_loop = layout.initializer + 17;
  for (int check = 0; check < 1000000 && uint32_t(engine.cpu->PC) != closing_loop; check++)
    engine.run_instructions(1);
  if (uint32_t(engine.cpu->PC) != closing_loop) throw std::runtime_error("the closing loop was not reached");
  return storage_of(engine);
}

// Key-on's own run ends with the default content, whose digest key-on
// expects; run again from an erased chip, and from a chip holding a byte
// found nowhere in that content, it ends with the same content: every cell
// was written and no write was lost while the chip was busy.
TEST(FirmwareRun, StorageInitializerWritesTheDefaultContentWithEitherLayout) {
  constexpr uint8_t foreign = 0x5A;
  ASSERT_EQ(std::count(default_storage_content.begin(), default_storage_content.end(), foreign), 0);
  const std::vector<uint8_t> expected(default_storage_content.begin(), default_storage_content.end());
  for (const auto& c : images()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_THROW(cockpit->power(true)) << c.id;
    NativeEngine& engine = *cockpit->engine;
    EXPECT_EQ(engine.storage_description.at("sha256"), expected_storage_digest) << c.id;
    for (uint8_t chip : {uint8_t(0xFF), foreign}) {
      std::vector<uint8_t> produced;
      ASSERT_NO_THROW(produced = initializer_from(engine, *c.layout, chip)) << c.id;
      EXPECT_EQ(produced, expected) << c.id << " from a chip of " << int(chip);
      EXPECT_EQ(sha256_hex(produced), expected_storage_digest) << c.id;
    }
  }
}

TEST(FirmwareRun, SupplyByteFollowsTheSupplyThroughTheRelay) {
  for (const auto& c : one_image_per_layout()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_THROW(cockpit->power(true)) << c.id;
    NativeEngine& engine = *cockpit->engine;
    EXPECT_EQ(memory(engine, c.supply_byte), 153) << c.id;  // 614 counts, 12 V
    engine.put_fixture(xt_cell::adc4, 737);                 // charging
    engine.run_instructions(20000);
    EXPECT_EQ(memory(engine, c.supply_byte), 184) << c.id;
    engine.put_fixture(xt_cell::adc4, 614);
    engine.run_instructions(20000);
    EXPECT_EQ(memory(engine, c.supply_byte), 153) << c.id;
  }
}

// Every request of key-on and the requests 254 and 1 after it each get one
// five-byte frame on SCI1; nothing is sent unasked, before, between or
// after them, and nothing on SCI0.
TEST(FirmwareRun, MeterRequestsGetExactlyOneFrameAndNothingIsSentUnasked) {
  const std::vector<int> healthy = {0x00, 0x00, 0x00, 0x39, 0x39};  // engine code 0, coolant code 57
  for (const auto& c : images()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_THROW(cockpit->power(true)) << c.id;
    NativeEngine& engine = *cockpit->engine;
    event_record record(engine);
    const std::size_t key_on_exchanges = engine.serial_log.size();
    EXPECT_EQ(record.of(xt_event_serial_tx).size(), 5 * key_on_exchanges) << c.id;

    std::vector<int> reply;
    ASSERT_NO_THROW(reply = frame_of(engine.serial_exchange(254))) << c.id;
    EXPECT_EQ(reply[2] & 0x40, 0) << c.id;
    for (int round = 0; round < 3; round++) {
      ASSERT_NO_THROW(reply = frame_of(engine.serial_exchange(1))) << c.id;
      EXPECT_EQ(reply[2] & 0x40, 0) << c.id << ": request 1 must carry no diagnostic status";
      EXPECT_EQ(reply, healthy) << c.id;
    }
    engine.run_instructions(600000);
    const auto sent = record.of(xt_event_serial_tx);
    EXPECT_EQ(sent.size(), 5 * (key_on_exchanges + 4)) << c.id;
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const EngineEvent& e) { return e.channel == 1; }))
        << c.id << ": all on SCI1";
  }
}

// Right key: 62, 61, three challenges and four 63s, all answered as the key
// side expects (or key-on fails), then the wake-up and the first frame;
// wrong key: 62, 61, three acknowledged challenges and one refused 63.
// Either outcome stands for later 63s, and the meter line works on
// afterwards.
TEST(FirmwareRun, ImmobiliserAcceptsTheRightKeyInNineExchangesAndRefusesAWrongOneInSix) {
  for (const auto& c : images()) {
    if (!c.immobiliser) continue;
    for (bool wrong_key : {false, true}) {
      const std::string what = c.id + (wrong_key ? ", wrong key" : ", right key");
      auto cockpit = cockpit_for(c);
      ASSERT_NO_THROW(cockpit->power(true, wrong_key)) << what;
      NativeEngine& engine = *cockpit->engine;
      EXPECT_EQ(cockpit->authentication, wrong_key ? "Key rejected" : "Key accepted") << what;
      EXPECT_EQ(logged_requests(engine).size(), wrong_key ? 6u : 9u + 2) << what;
      EXPECT_EQ(frame_of(engine.serial_exchange(63)),
                frame_of(wrong_key ? authentication_refuse_frame : authentication_accept_frame))
          << what;
      std::vector<int> reply;
      ASSERT_NO_THROW(reply = frame_of(engine.serial_exchange(1))) << what;
      EXPECT_EQ(reply[2] & 0x40, 0) << what;
    }
  }
}

// The validation's reference mode runs the same firmware cycle by cycle: the
// key-on with its handshake and a meter request pass there too, with the
// very same events at the very same bus cycles, the same serial log and the
// same storage.
TEST(FirmwareRun, ReferencePathRunsKeyOnAndTheMeterLineAlike) {
  const auto picked = one_image_per_layout(immobiliser::on);
  ASSERT_EQ(picked.size(), 2u);
  for (const auto& c : picked) {
    std::vector<std::vector<EngineEvent>> runs;
    std::vector<nlohmann::json> logs, storages;
    for (bool reference : {false, true}) {
      const std::string what = c.id + (reference ? " (reference)" : "");
      auto cockpit = cockpit_for(c);
      cockpit->reference_stepping = reference;
      ASSERT_NO_THROW(cockpit->power(true)) << what;
      NativeEngine& engine = *cockpit->engine;
      EXPECT_EQ(engine.reference_stepping, reference) << what;
      EXPECT_EQ(cockpit->authentication, "Key accepted") << what;
      event_record record(engine);
      std::vector<int> reply;
      ASSERT_NO_THROW(reply = frame_of(engine.serial_exchange(1))) << what;
      EXPECT_EQ(reply[2] & 0x40, 0) << what;
      runs.push_back(record.events);
      logs.push_back(engine.serial_log);
      storages.push_back(engine.storage_description);
    }
    std::string difference;
    EXPECT_TRUE(same_events(runs[0], runs[1], &difference)) << c.id << " " << difference;
    EXPECT_EQ(logs[0], logs[1]) << c.id;
    EXPECT_EQ(storages[0], storages[1]) << c.id;
    EXPECT_EQ(storages[0].at("sha256"), expected_storage_digest) << c.id;
  }
}

// Over one and a half watchdog periods from reset: the COP is serviced, the
// 1 ms tick runs at exactly 16,000 bus cycles and starts one conversion
// sequence of eight channels each time.
TEST(FirmwareRun, LongRunKeepsTheWatchdogTheTickAndTheSampling) {
  constexpr uint64_t tick_cycles = 16000;
  constexpr uint64_t cop_period = 8388608;  // 2^24 oscillator ticks of two per bus cycle
  for (const auto& c : one_image_per_layout()) {
    auto cockpit = cockpit_for(c);
    ASSERT_NO_THROW(cockpit->power(true)) << c.id;
    NativeEngine& engine = *cockpit->engine;
    event_record record(engine);
    const uint64_t cycles_before = bus_cycles(engine);
    const uint32_t cop_before = engine.hw->cop_services;
    const uint32_t conversions_before = engine.hw->adc_conversions;
    while (bus_cycles(engine) < cop_period * 3 / 2) ASSERT_NO_THROW(engine.run_instructions(100000)) << c.id;
    const uint64_t ms = (bus_cycles(engine) - cycles_before) / tick_cycles;

    // An interrupt is taken at the next instruction boundary after its
    // compare, so single intervals vary by a few cycles but never drift.
    std::vector<uint64_t> ticks;
    for (const auto& e : record.of(xt_event_irq))
      if (e.channel == 0xFFE6 && e.cycle >= cycles_before) ticks.push_back(e.cycle);
    ASSERT_GE(ticks.size(), ms - 1) << c.id;
    for (std::size_t i = 1; i < ticks.size(); i++)
      ASSERT_NEAR(double(ticks[i] - ticks[i - 1]), double(tick_cycles), 16.0) << c.id << " tick " << i;
    EXPECT_NEAR(double(ticks.back() - ticks.front()), double(tick_cycles * (ticks.size() - 1)), 16.0) << c.id;
    EXPECT_GE(engine.hw->cop_services - cop_before, ms - 1) << c.id;
    EXPECT_NEAR(double(engine.hw->adc_conversions - conversions_before), 8.0 * double(ms), 16.0) << c.id;
  }
}

}  // namespace
