/*
 * Checks how FakeCockpit turns its fields into numbered cell writes on its port. Each test sets a
 * few fields, calls apply_sensor_inputs or update_intake_ripple, then compares what the port
 * recorded: writes keeps address and value pairs in call order, cells is read by address, and adc
 * holds the eight channels. Several expectations cover the whole write sequence, so moving a write
 * breaks them even when the final cell values agree.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vehicle/tests/fake_ecu.h"

namespace {

using Writes = std::vector<FakeEcu::Write>;

TEST(SensorInputs, KeyOffWritesNothing)
{
  // Key off means an untouched port, not one filled with zeros.
  FakeCockpit c;
  c.key_on = false;
  EXPECT_NO_THROW(c.apply_sensor_inputs());
  EXPECT_TRUE(c.port.writes.empty());
}

// Port B, the eight channels, pressure and ripple again, the relay fixture:
// every cell in that order, every channel recorded.
TEST(SensorInputs, WritesEveryInputInOrderAndRecordsTheChannels)
{
  FakeCockpit c;
  c.throttle = 25;
  c.coolant = 700;
  c.apply_sensor_inputs();
  // Cell 2 appears twice, first as a channel and then again beside ripple cell 39. The engine is
  // not turning here, so ripple is 0 and supply on cell 5 stays at 614.
  const Writes expected = {{10, 2},  {1, 148}, {2, 512}, {3, 512}, {4, 512}, {5, 614}, {6, 512},
                           {7, 700}, {8, 512}, {2, 512}, {39, 0},  {40, 1}};
  EXPECT_EQ(c.port.writes, expected);
  // Index 0 is channel 1, so each entry sits one below its cell number. The second write to cell 2
  // adds no ninth entry.
  const std::array<std::uint32_t, 8> recorded = {148, 512, 512, 512, 614, 512, 700, 512};
  EXPECT_EQ(c.port.adc, recorded);
}

TEST(SensorInputs, ThrottleReadingFromTheGripAndPortBFromGearAndStarter)
{
  // The reading is linear, 64 + 336 x throttle / 100: a throttle of 25 adds 84 and gives 148.
  const int throttles[] = {0, 25, 50, 75, 100};
  const std::uint32_t readings[] = {64, 148, 232, 316, 400};
  for (int i = 0; i < 5; i++) {
    FakeCockpit c;
    c.throttle = throttles[i];
    c.apply_sensor_inputs();
    EXPECT_EQ(c.port.cells[1], readings[i]) << throttles[i];
  }
  struct Case {
    int gear;
    bool starting;
    std::uint32_t port_b;
  };
  // Port B adds 2 while not starting and 16 for a nonzero gear, so gear 3 at rest gives 18.
  for (const Case k : {Case{0, false, 2}, Case{3, false, 18}, Case{0, true, 0}, Case{1, true, 16}}) {
    // A fresh cockpit per case keeps front() pointing at this case's first write.
    FakeCockpit c;
    c.gear = k.gear;
    c.starting = k.starting;
    c.apply_sensor_inputs();
    EXPECT_EQ(c.port.writes.front(), FakeEcu::Write(10, k.port_b)) << k.gear << " " << k.starting;
  }
}

TEST(SensorInputs, PresetsOverrideTheirChannelsAndNoneRestoresThem)
{
  struct Case {
    const char* preset;
    std::array<std::uint32_t, 8> channels;
    std::uint32_t ripple;
  };
  // Throttle 50 reads 232, and ripple is 115 x 0.625 = 71.875, rounded to 72. The pressure preset
  // also forces ripple to 0.
  const Case cases[] = {
    {"none", {232, 512, 512, 512, 737, 512, 600, 512}, 72},
    {"coolant", {232, 512, 512, 512, 737, 512, 1023, 512}, 72},
    {"throttle", {0, 512, 512, 512, 737, 512, 600, 512}, 72},
    {"pressure", {232, 0, 512, 512, 737, 512, 600, 512}, 0},
    {"air", {232, 512, 512, 1023, 737, 512, 600, 512}, 72},
    {"combined", {0, 512, 512, 512, 737, 512, 1023, 512}, 72},
  };
  // One cockpit serves all the presets, so an override that outlived its case would show up in the
  // next: coolant must fall from 1023 back to 600 when "throttle" follows.
  FakeCockpit c;
  c.throttle = 50;
  c.coolant = 600;
  c.rotating = true;
  c.crank_pitch = 2500;  // 115 before the throttle factor 0.625
  for (const Case& k : cases) {
    c.sensor_fault = k.preset;
    c.apply_sensor_inputs();
    EXPECT_EQ(c.port.adc, k.channels) << k.preset;
    EXPECT_EQ(c.port.cells[39], k.ripple) << k.preset;
    EXPECT_EQ(c.port.cells[2], k.channels[1]) << k.preset;
  }
}

// Zero unless the engine turns; clamped to 64..224 before the throttle
// factor 1 - 0.75 x throttle.
TEST(SensorInputs, RippleFollowsPitchAndThrottleWhileTheEngineTurns)
{
  struct Case {
    bool starting, rotating;
    int pitch, throttle;
    std::uint32_t ripple;
  };
  // Starting or rotating alone is enough for ripple. The extreme pitches hit the clamps first and
  // are scaled afterwards, so full throttle takes 224 to 56 and 64 to 16, below the lower clamp.
  const Case cases[] = {
    {false, true, 2500, 0, 115},  {false, true, 2500, 100, 29}, {true, false, 2500, 0, 115},
    {false, false, 2500, 0, 0},   {false, true, 32, 0, 224},    {false, true, 31250, 0, 64},
    {false, true, 32, 100, 56},   {false, true, 31250, 100, 16},
  };
  for (const Case& k : cases) {
    FakeCockpit c;
    c.starting = k.starting;
    c.rotating = k.rotating;
    c.crank_pitch = k.pitch;
    c.throttle = k.throttle;
    c.update_intake_ripple();
    const Writes expected = {{2, 512}, {39, k.ripple}};
    EXPECT_EQ(c.port.writes, expected) << k.pitch << " " << k.throttle;
  }
}

TEST(SensorInputs, SupplyByMeterModeRunSwitchAndEngine)
{
  struct Case {
    const char* mode;
    bool run, rotating;
    std::int32_t supply;
    std::uint32_t relay;
  };
  // Normal mode holds 614 even with run off and reaches 737 only with run and rotation together.
  // In the other modes run off drops supply to 0, and the relay stays 0 whatever the supply.
  const Case cases[] = {
    {"normal", true, false, 614, 1},     {"normal", false, false, 614, 1},   {"normal", true, true, 737, 1},
    {"normal", false, true, 614, 1},     {"diagnostic", false, false, 0, 0}, {"diagnostic", true, false, 614, 0},
    {"hold-menu", true, true, 737, 0},   {"hold-confirm", false, true, 0, 0},
  };
  for (const Case& k : cases) {
    FakeCockpit c;
    c.meter.mode = k.mode;
    c.run = k.run;
    c.rotating = k.rotating;
    EXPECT_EQ(c.supply_counts(), k.supply) << k.mode << " " << k.run << " " << k.rotating;
    c.apply_sensor_inputs();
    EXPECT_EQ(c.port.cells[5], std::uint32_t(k.supply)) << k.mode;
    EXPECT_EQ(c.port.writes.back(), FakeEcu::Write(40, k.relay)) << k.mode;
  }
}

TEST(SensorInputs, ChannelAboveTheRangeThrowsWithTheChannelsBeforeItWritten)
{
  FakeCockpit c;
  // One above 1023, the highest reading the coolant preset produces.
  c.coolant = 1024;
  try {
    c.apply_sensor_inputs();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ADC range");
  }
  // Coolant is channel 7, so its check fires after cells 1 to 6 are out; nothing is rolled back,
  // and cells 7, 8, 39 and 40 get no write.
  const Writes expected = {{10, 2}, {1, 64}, {2, 512}, {3, 512}, {4, 512}, {5, 614}, {6, 512}};
  EXPECT_EQ(c.port.writes, expected);
}

}  // namespace
