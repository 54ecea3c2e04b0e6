// An HC12 core without hardware over a known memory image, for the tests of
// the core's own mechanisms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "cpu/hc12.h"
#include "cpu/hc12_wrap.h"
#include "cpu/tests/bare_core_fixture.h"

class bare_hc12 : public cl_m68hc12
{
public:
  bare_hc12() : cl_m68hc12(nullptr) {}
  void create_hw_elements() override {}
};

class Hc12CoreTest : public BareCoreTest<bare_hc12>
{
protected:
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
};
