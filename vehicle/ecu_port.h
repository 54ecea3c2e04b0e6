// The powered ECU as the vehicle side reaches it: the peripheral block's
// fixture cells, its crank-wheel pulse count, and the engine's records of
// what was last handed to it. The engine implements it; the cockpit's sensor
// inputs and the plant callbacks write through it, so this folder needs no
// MCU.
#pragma once

#include <array>
#include <cstdint>

inline constexpr unsigned adc_channel_count = 8;

class EcuPort {
 public:
  // One fixture cell through the block's checked write: a refused value
  // leaves the cell as it was.
  virtual void put_fixture(unsigned cell, std::uint32_t value) = 0;
  // PT1 crank-wheel pulses since the train started; 11 per revolution.
  virtual std::uint32_t crank_wheel_pulses() = 0;
  // The raw converter inputs last written, channel 0 first.
  virtual std::array<std::uint32_t, adc_channel_count>& adc_record() = 0;
  // The crank pitch and the speed-input period last handed to the block.
  virtual std::uint32_t& crank_pitch_record() = 0;
  virtual std::uint32_t& speed_period_record() = 0;

  // Converter input `channel` (its cell is channel + 1), recorded.
  void put_converter_input(unsigned channel, std::uint32_t value)
  {
    put_fixture(channel + 1, value);
    adc_record()[channel] = value;
  }

 protected:
  ~EcuPort() = default;
};
