// An HC12 core without hardware over a known memory image, for the tests of
// the core's own mechanisms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "cpu/hc12.h"
#include "cpu/hc12_wrap.h"

class bare_hc12 : public cl_m68hc12
{
public:
  bare_hc12() : cl_m68hc12(nullptr) {}
  void create_hw_elements() override {}
};

class Hc12CoreTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    uc.init();
    // 0x00 everywhere (an invalid instruction), the reset vector at 0x1000.
    for (t_addr a = 0; a < 0x10000; a++)
      uc.rom()->set(a, 0);
    put(0xFFFE, { 0x10, 0x00 });
    uc.reset();
  }

  void put(t_addr at, std::initializer_list<uint8_t> bytes)
  {
    for (uint8_t b : bytes)
      uc.rom()->set(at++ & 0xFFFF, b);
  }

  void put_word(t_addr at, uint16_t w) { put(at, { uint8_t(w >> 8), uint8_t(w) }); }

  uint8_t byte_at(t_addr a) { return uint8_t(uc.rom()->get(a & 0xFFFF)); }

  // Places the instruction at `at`, runs one step from there and answers
  // its stop code; `cycles` receives the cycles it ticked.
  int step_at(t_addr at, std::initializer_list<uint8_t> bytes, uint32_t *cycles = nullptr)
  {
    put(at, bytes);
    uc.PC = at;
    const uint32_t before = uc.tick_count();
    const int r = uc.do_instruction();
    if (cycles)
      *cycles = uc.tick_count() - before;
    return r;
  }

  bare_hc12 uc;
};
