// A core of the M6800 family without hardware over a known memory image:
// 0x00 everywhere, the reset vector at 0x1000, the core reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "framework/memory.h"

template <class Core> class BareCoreTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    uc.init();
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

  Core uc;
};
