// A cockpit whose ECU only records the fixture writes, in order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "vehicle/cockpit_vehicle.h"

// The write list keeps order and repeats, so tests can compare exact sequences; the map holds the
// last value per cell. Records changed through the reference accessors leave no entry in the write
// list.
struct FakeEcu : EcuPort {
  using Write = std::pair<unsigned, std::uint32_t>;
  std::vector<Write> writes;
  std::map<unsigned, std::uint32_t> cells;
  std::uint32_t pulses = 0;
  std::array<std::uint32_t, adc_channel_count> adc{};
  std::uint32_t crank_pitch = 1600;
  std::uint32_t speed_period = 0;

  void put_fixture(unsigned cell, std::uint32_t value) override
  {
    writes.emplace_back(cell, value);
    cells[cell] = value;
  }
  std::uint32_t crank_wheel_pulses() override { return pulses; }
  std::array<std::uint32_t, adc_channel_count>& adc_record() override { return adc; }
  std::uint32_t& crank_pitch_record() override { return crank_pitch; }
  std::uint32_t& speed_period_record() override { return speed_period; }
};

struct FakeCockpit : CockpitVehicle {
  FakeEcu port;
  bool key_on = true;
  // A null port stands for key off; otherwise the pointer aims into this object and dies with it.
  EcuPort* ecu() override { return key_on ? &port : nullptr; }
};
