/*
 * Tests the callbacks that join the simulated plant to the ECU's inputs and outputs. On a cycle
 * callback the plant is integrated first; in normal mode its speed then drives the crank fixture,
 * the speed input and the end of a start. Output edges go the other way, from the ECU to the
 * plant's injector and coil. The fake port records fixture writes, so the tests can compare
 * values, order and the absence of writes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vehicle/firmware_ram.h"
#include "vehicle/tests/fake_ecu.h"

namespace {

using Writes = std::vector<FakeEcu::Write>;

double omega_at(double rpm) { return rpm * 6.283185307179586 / 60; }

TEST(PlantLink, CrankPitchAndSpeedPeriod)
{
  EXPECT_EQ(crank_pitch_for(1000), 2500u);
  EXPECT_EQ(crank_pitch_for(5995.2038369304555), 417u);
  EXPECT_EQ(crank_pitch_for(80), 31250u);
  EXPECT_EQ(crank_pitch_for(1e6), 32u);
  // The pitch is 2,500,000 / rpm, rounded with halves to even and never below 32: 2500.5 gives
  // 2500 and 2501.5 gives 2502.
  EXPECT_EQ(crank_pitch_for(2.5e6 / 2500.5), 2500u);  // a tie goes to the even pitch
  EXPECT_EQ(crank_pitch_for(2.5e6 / 2501.5), 2502u);
  EXPECT_EQ(speed_period_for(0), 0u);
  // Below one pulse per second the period is 0, which means no speed signal; from 1 Hz on it is
  // 16,000,000 / Hz.
  EXPECT_EQ(speed_period_for(0.999), 0u);
  EXPECT_EQ(speed_period_for(1), 16000000u);

  PlantModel plant;
  plant.model_da660r = true;
  plant.wheel_speed = 50 / 3.6 / 0.31990143561470963;
  EXPECT_EQ(speed_period_for(plant.speed_pulse_hz()), 38592u);
}

// The crank fixture starts at the first callback at or above 80 rpm, takes
// pitch changes between pulses, and stops at the first below it.
TEST(PlantLink, CrankFixtureStartsFollowsAndStopsWithTheCrank)
{
  FakeCockpit c;
  c.plant.crank_speed = omega_at(1000);
  c.plant.combustion_test_cycle = 7;
  plant_on_cycles(c, 1000);  // starts the plant's clock: the speed stays
  // The pitch of 2500 reaches the cells in cycles, 32 to the unit: 2500 * 32 = 80000, with half of
  // that in cell 20.
  const Writes start = {{24, 0}, {19, 80000}, {20, 40000}, {21, 11}, {22, 2}, {23, 4092}, {24, 1}, {37, 1},
                        {35, 80000}, {2, 512}, {39, 0}};
  EXPECT_EQ(c.port.writes, start);
  EXPECT_TRUE(c.crank_fixture_running);
  EXPECT_EQ(c.crank_pitch, 2500);
  EXPECT_EQ(c.port.crank_pitch, 2500u);
  EXPECT_EQ(c.plant.combustion_test_cycle, -1);

  c.port.writes.clear();
  // A zero last cycle makes the next callback restart the clock without integrating. Otherwise
  // friction would slow the crank and the pitch would no longer be exactly the expected one.
  c.plant.last_cycle = 0;
  plant_on_cycles(c, 5000);
  EXPECT_TRUE(c.port.writes.empty()) << "same pitch, nothing written";

  c.plant.last_cycle = 0;
  c.plant.crank_speed = omega_at(5995.2038369304555);
  c.rotating = true;
  plant_on_cycles(c, 9000);
  // While the fixture runs, a new pitch rewrites these cells alone; the start sequence with cell
  // 24 is not repeated.
  const Writes faster = {{35, 417 * 32}, {2, 512}, {39, 224}};
  EXPECT_EQ(c.port.writes, faster);
  EXPECT_EQ(c.port.crank_pitch, 417u);

  c.port.writes.clear();
  c.plant.last_cycle = 0;
  c.plant.crank_speed = omega_at(79.9);
  plant_on_cycles(c, 13000);
  const Writes stop = {{24, 0}, {37, 0}, {35, 0}, {2, 512}, {39, 0}, {5, 614}};
  EXPECT_EQ(c.port.writes, stop);
  EXPECT_FALSE(c.crank_fixture_running);
  EXPECT_FALSE(c.rotating);
  // The sensor reading goes into the ADC record as well as into cell 5, and the two must agree.
  EXPECT_EQ(c.port.adc[4], 614u);

  c.port.writes.clear();
  c.plant.last_cycle = 0;
  plant_on_cycles(c, 17000);
  EXPECT_TRUE(c.port.writes.empty()) << "already stopped";
}

TEST(PlantLink, SpeedInputWrittenOnlyWhenItsPeriodChanges)
{
  FakeCockpit c;
  c.plant.model_da660r = true;
  c.plant.gear = 1;
  c.plant.wheel_speed = 50 / 3.6 / 0.31990143561470963;
  c.plant.crank_speed = c.plant.wheel_speed * PlantModel::total_ratio(1);
  c.crank_fixture_running = true;
  // Fixture and pitch are preset to match the crank, so the crank side has nothing to write and
  // the speed input's write stands alone.
  c.crank_pitch = int(crank_pitch_for(c.plant.rpm()));
  plant_on_cycles(c, 1000);
  EXPECT_EQ(c.port.writes, (Writes{{36, 38592}}));
  plant_on_cycles(c, 1000);
  EXPECT_EQ(c.port.writes.size(), 1u);
  EXPECT_EQ(c.port.speed_period, 38592u);

  FakeCockpit standing;
  // The new period is compared with the one in the ECU's own record, so a leftover 5000 is cleared
  // even though this cockpit has written nothing before.
  standing.port.speed_period = 5000;
  plant_on_cycles(standing, 1000);
  EXPECT_EQ(standing.port.writes, (Writes{{36, 0}}));
}

// Diagnostic modes leave crank fixture, start and speed input alone; the
// plant is still integrated.
TEST(PlantLink, OutsideNormalModeOnlyThePlantAdvances)
{
  for (const char* mode : {"hold-menu", "hold-confirm", "diagnostic"}) {
    FakeCockpit c;
    c.meter.mode = mode;
    c.plant.crank_speed = omega_at(1000);
    c.plant.wheel_speed = 40;
    c.plant.last_cycle = 1;
    c.starting = true;
    c.plant.combustions = 10;
    // The callback comes 12.5 s after the plant's last cycle and ten combustions are set, yet the
    // start stays pending: outside normal mode it isn't examined.
    plant_on_cycles(c, 200000000);
    EXPECT_TRUE(c.port.writes.empty()) << mode;
    EXPECT_TRUE(c.starting) << mode;
    EXPECT_EQ(c.plant.last_cycle, 200000000u) << mode;
  }
}

TEST(PlantLink, StartEndsRunningAfterFourCombustionsAbove900RpmOrAfterFiveSeconds)
{
  FakeCockpit c;
  c.starting = true;
  c.plant.cranking = true;
  c.start_cycle = 1000;
  c.start_combustions = 5;
  c.plant.combustions = 8;
  c.plant.crank_speed = omega_at(950);
  plant_on_cycles(c, 2000);
  EXPECT_TRUE(c.starting) << "three combustions are not enough";
  // Combustions count from the start: 9 - 5 = 4 is enough, while the 8 - 5 = 3 before was not.
  c.plant.combustions = 9;
  c.plant.last_cycle = 0;
  plant_on_cycles(c, 3000);
  EXPECT_FALSE(c.starting);
  EXPECT_TRUE(c.rotating);
  EXPECT_FALSE(c.plant.cranking);
  EXPECT_EQ(c.port.cells[5], 737u) << "the sensor inputs follow the running engine";
  EXPECT_EQ(c.port.cells[10], 2u);

  FakeCockpit slow;
  slow.starting = true;
  slow.plant.cranking = true;
  slow.start_cycle = 1000;
  slow.plant.combustions = 20;
  slow.plant.crank_speed = omega_at(850);
  // Exactly 80,000,000 cycles, five seconds, still count as inside the limit; one more cycle ends
  // the attempt. At 850 rpm the 20 combustions don't make it a success.
  plant_on_cycles(slow, 1000 + 80000000);
  EXPECT_TRUE(slow.starting) << "not yet past five seconds";
  slow.plant.last_cycle = 0;
  plant_on_cycles(slow, 1000 + 80000001);
  EXPECT_FALSE(slow.starting);
  EXPECT_FALSE(slow.plant.cranking);
  EXPECT_FALSE(slow.rotating);
  EXPECT_EQ(slow.port.cells[10], 2u) << "starter released";
}

// The revolution handed to the plant is the crank-wheel pulse count / 11:
// an odd revolution's spark burns the injected fuel, an even one's is wasted.
TEST(PlantLink, OutputEdgesReachThePlantWithTheCrankRevolution)
{
  // The division drops the remainder: 33 and 43 pulses both give revolution 3, which burns, and 44
  // gives revolution 4, which doesn't.
  for (std::uint32_t pulses : {33u, 43u, 44u}) {
    FakeCockpit c;
    c.plant.crank_speed = omega_at(1000);
    c.port.pulses = pulses;
    plant_on_output(c, 6, 0, 16000);
    plant_on_output(c, 6, 1, 32000);
    plant_on_output(c, 3, 1, 40000);
    plant_on_output(c, 3, 0, 48000);
    EXPECT_EQ(c.plant.injections, 1u) << pulses;
    EXPECT_EQ(c.plant.sparks, 1u) << pulses;
    EXPECT_EQ(c.plant.combustions, pulses < 44 ? 1u : 0u) << pulses;
    EXPECT_TRUE(c.port.writes.empty());
  }
}

TEST(FirmwareRam, AddressesByEntryVariant)
{
  const FirmwareRamAddresses& a = firmware_ram_addresses(true);
  const FirmwareRamAddresses& b = firmware_ram_addresses(false);
  // Both lists and the expected arrays must keep the same field order, as they are compared by
  // index. The variants can't be mixed: 0x08B1 is the lean-sensor fault in one and the fault field
  // in the other.
  const std::uint32_t entry_5000[] = {a.synchronized, a.pitch_ticks, a.authentication_inhibit,
                                      a.authentication_complete, a.lean_sensor_fault, a.faults,
                                      a.sidestand_inhibit};
  const std::uint32_t entry_4800[] = {b.synchronized, b.pitch_ticks, b.authentication_inhibit,
                                      b.authentication_complete, b.lean_sensor_fault, b.faults,
                                      b.sidestand_inhibit};
  const std::uint32_t expected_5000[] = {0x0BFE, 0x0A2E, 0x0D08, 0x0D06, 0x08B1, 0x08AF, 0x088C};
  const std::uint32_t expected_4800[] = {0x0C20, 0x0A38, 0x0D21, 0x0D1F, 0x08B3, 0x08B1, 0x088C};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(entry_5000[i], expected_5000[i]) << i;
    EXPECT_EQ(entry_4800[i], expected_4800[i]) << i;
  }
}

}  // namespace
