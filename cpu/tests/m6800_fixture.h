// The M6800 controller without hardware, and a fixture that runs it one step
// at a time from slots assembled for the M6800 subset of the 68HC11.
//
// Programs that use it make no HC12 core: the M6800 dispatch table is shared
// by the family, and the HC12 core's initialisation empties it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/m6800.h"
#include "cpu/tests/asm_run.h"
#include "cpu/tests/bare_core_fixture.h"
#include "framework/hw.h"

class bare_m6800 : public cl_m6800
{
public:
  bare_m6800() : cl_m6800(nullptr) {}
  void create_hw_elements() override {}
};

class bare_m68hcbase : public cl_m68hcbase
{
public:
  bare_m68hcbase() : cl_m68hcbase(nullptr) {}
  void create_hw_elements() override {}
};

class M6800Test : public BareCoreTest<bare_m6800>
{
protected:
  static constexpr t_addr slot_base = 0x4000;
  static constexpr t_addr slot_size = 16;
  static constexpr t_addr stack_top = 0x0200;

  static t_addr slot(size_t i) { return slot_base + t_addr(i) * slot_size; }

  // Assembles line i at slot(i) and loads it. "@start" and "@end" in a line
  // stand for the addresses of that line's instruction and of the byte after
  // it (the assembler's "." is not the instruction's address in a branch).
  // Answers the length of each instruction as the assembler counted it
  // (empty on a failure).
  std::vector<unsigned> load_slots(const std::vector<std::string> &lines)
  {
    std::string source;
    char text[200];
    for (size_t i = 0; i < lines.size(); i++) {
      std::string line = lines[i];
      for (const auto &[word, label] : { std::pair{ "@end", "e" }, std::pair{ "@start", "s" } }) {
        const size_t at = line.find(word);
        if (at != std::string::npos)
          line.replace(at, strlen(word), label + std::to_string(i));
      }
      snprintf(text, sizeof text, "        .org %zu\ns%zu:     %s\ne%zu:\n", i * slot_size, i, line.c_str(), i);
      source += text;
    }
    // The lengths after the slots, one byte each.
    source += "        .org " + std::to_string(lines.size() * slot_size) + "\n";
    for (size_t i = 0; i < lines.size(); i++)
      source += "        .byte e" + std::to_string(i) + "-s" + std::to_string(i) + "\n";
    const std::vector<uint8_t> image = hc12_test::assemble_m6800(source, slot_base);
    if (image.size() != lines.size() * (slot_size + 1))
      return {};
    for (size_t i = 0; i < image.size(); i++)
      uc.rom()->set(slot_base + t_addr(i), image[i]);
    return { image.end() - std::ptrdiff_t(lines.size()), image.end() };
  }

  struct step_result
  {
    int stop;
    uint32_t cycles, fetches, reads, writes;
  };

  step_result step(t_addr at)
  {
    uc.PC = at;
    const uint32_t ticks = uc.tick_count(), fetches = uc.fetches, reads = uc.reads, writes = uc.writes;
    const int stop = uc.do_instruction();
    return { stop, uc.tick_count() - ticks, uc.fetches - fetches, uc.reads - reads, uc.writes - writes };
  }

  // Registers before a step.
  void set_registers(uint8_t a, uint8_t b, uint16_t ix, uint16_t sp, uint8_t cc)
  {
    uc.acc = { b, a };
    uc.IX = ix;
    uc.SP = sp;
    uc.CC = cc;
  }

  // An interrupt source of this controller: enable bit 0 of 0x0070, request
  // bit 0 of `request_at`, cleared on acceptance. The controller owns it.
  cl_it_src *add_source(int nr, t_addr request_at, t_addr vector, const char *name)
  {
    uc.rom()->set(0x70, 1);
    auto *s = new cl_it_src(&uc, nr, uc.rom()->get_cell(0x70), 1, uc.rom()->get_cell(request_at), 1, vector,
                            true, false, name);
    s->init();
    uc.it_sources->add(s);
    return s;
  }

  // The seven-byte frame below `top`: PC, IX, A, B, CC from the top down.
  void expect_frame(t_addr top, uint16_t pc, uint16_t ix, uint8_t a, uint8_t b, uint8_t cc)
  {
    const uint8_t frame[7] = { uint8_t(pc), uint8_t(pc >> 8), uint8_t(ix), uint8_t(ix >> 8), a, b, cc };
    for (int i = 0; i < 7; i++)
      EXPECT_EQ(byte_at(top - t_addr(i)), frame[i]) << "frame byte " << i;
  }
};
