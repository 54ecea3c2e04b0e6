// Instructions assembled by the GNU HC12 assembler, each in a slot of its
// own, run one step at a time on the core without hardware: for tables of
// cases that set the registers directly and check the registers, flags,
// access counters and cycles after one instruction.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "cpu/tests/core_fixture.h"

class Hc12SlotsTest : public Hc12CoreTest
{
protected:
  static constexpr t_addr slot_base = 0x4000;
  static constexpr t_addr slot_size = 16;

  // Assembles line i at slot_base + i * slot_size and loads the image; false
  // (with a failure) when the assembler refused a line.
  bool load_slots(const std::vector<std::string> &lines)
  {
    std::string source;
    for (size_t i = 0; i < lines.size(); i++)
      source += "        .org " + std::to_string(i * slot_size) + "\n        " + lines[i] + "\n";
    const std::vector<uint8_t> image = hc12_test::assemble(source, slot_base);
    if (image.empty())
      return false;
    for (size_t i = 0; i < image.size(); i++)
      uc.rom()->set(slot_base + t_addr(i), image[i]);
    return true;
  }

  // The `line` members of a table of rows, in order.
  template <class Rows> static std::vector<std::string> lines_of(const Rows &rows)
  {
    std::vector<std::string> lines;
    for (const auto &row : rows)
      lines.push_back(row.line);
    return lines;
  }

  static t_addr slot(size_t i) { return slot_base + t_addr(i) * slot_size; }

  // What one step did.
  struct step_result
  {
    int stop;
    uint32_t cycles, reads, writes;
  };

  // One instruction step from an address.
  step_result step(t_addr at)
  {
    uc.PC = at;
    const uint32_t ticks = uc.tick_count(), reads = uc.reads, writes = uc.writes;
    const int stop = uc.do_instruction();
    return { stop, uc.tick_count() - ticks, uc.reads - reads, uc.writes - writes };
  }
};
