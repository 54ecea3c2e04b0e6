// The DA660 controller of Da660Test with every event recorded, for the tests
// of the AD converter, the serial interfaces, the SPI with its storage and
// the flash module.
//
//   TEST_F(PeriphTest, ...) {
//     write_inside(xt_reg::SCI1DRL, 0x41);
//     advance(10240);                        // the cycles of the instructions
//     EXPECT_EQ(events_of(xt_event_serial_tx).size(), 1u);
//   }
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "mcu/tests/da660_fixture.h"

class PeriphTest : public Da660Test
{
protected:
  struct event
  {
    std::string kind;
    unsigned channel;
    unsigned value;
    unsigned long long cycle;

    bool operator==(const event &) const = default;
    friend void PrintTo(const event &e, std::ostream *os)
    {
      *os << e.kind << " channel=" << e.channel << " value=" << e.value << " cycle=" << e.cycle;
    }
  };

  void SetUp() override
  {
    Da660Test::SetUp();
    hw->event_sink = [this](const char *kind, unsigned channel, unsigned value, unsigned long long cycle,
                            unsigned) { events.push_back({ kind, channel, value, cycle }); };
  }

  // Bus cycles executed by the controller, handed to the time engine as
  // after an instruction.
  void advance(uint32_t cycles) { hw->schedule_peripherals(cycles); }

  // A register pair read inside an instruction, high byte first.
  uint16_t read16_inside(t_addr address)
  {
    const uint8_t high = read_inside(address);
    return uint16_t(high << 8 | read_inside(address + 1));
  }

  std::vector<event> events_of(const std::string &kind) const
  {
    std::vector<event> found;
    for (const event &e : events)
      if (e.kind == kind)
        found.push_back(e);
    return found;
  }

  std::vector<event> events;
};
