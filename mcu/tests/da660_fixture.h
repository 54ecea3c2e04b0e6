// The DA660 controller built as the programs build it (the simulator's
// factory, init, reset), over a memory of zeros with the reset vector at
// 0x1000, for the tests of the peripheral block's own mechanisms.
//
//   TEST_F(Da660Test, ...) {
//     write_inside(xt_reg::HPRIO, 0xEE);       // a write inside an instruction
//     EXPECT_EQ(hw->reg(xt_reg::HPRIO), 0xF2); // I was clear: kept
//   }
//
// Messages go to standard error and XT_EVENT lines to standard output;
// capture() collects both while a piece of a test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

class Da660Test : public ::testing::Test
{
protected:
  void SetUp() override
  {
    uc = static_cast<xt_cpu *>(sim.create_controller());
    sim.controller = uc;
    uc->init();
    hw = uc->peripherals;
    rom = uc->rom();
    for (t_addr a = xt_register_window; a < 0x10000; a++)
      rom->set(a, 0);
    put(0xFFFE, { 0x10, 0x00 });
    uc->reset();
  }

  void put(t_addr at, std::initializer_list<uint8_t> bytes)
  {
    for (uint8_t b : bytes)
      rom->set(at++ & 0xFFFF, b);
  }

  // A register or memory access as an instruction makes it: through the
  // cell's operators with the controller inside an instruction.
  uint8_t read_inside(t_addr address)
  {
    uc->in_instruction = true;
    const uint8_t v = uint8_t(rom->read(address));
    uc->in_instruction = false;
    return v;
  }
  void write_inside(t_addr address, uint8_t value)
  {
    uc->in_instruction = true;
    rom->write(address, value);
    uc->in_instruction = false;
  }
  uint8_t stored(t_addr address) { return uint8_t(rom->get(address)); }

  struct output
  {
    std::string out;  // standard output
    std::string err;  // standard error
  };
  output capture(const std::function<void()> &work)
  {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    work();
    fflush(stdout);
    output o;
    o.err = ::testing::internal::GetCapturedStderr();
    o.out = ::testing::internal::GetCapturedStdout();
    return o;
  }

  xt_sim sim{ nullptr };
  xt_cpu *uc = nullptr;
  xt_boot_hw *hw = nullptr;
  cl_address_space *rom = nullptr;
};
