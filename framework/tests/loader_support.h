// A controller with the memories the loader tests load into, temporary
// files, and the GNU HC12 tools that make reference images.
#ifndef FRAMEWORK_TESTS_LOADER_SUPPORT_H
#define FRAMEWORK_TESTS_LOADER_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/sim.h"
#include "framework/uc.h"
#include "test_support.h"

namespace loader {

// rom: 64 KB over "rom_chip", with a four-bank window 0x8000-0xBFFF onto
// "flash" whose bank is selected by the low two bits at 0x0030; chips
// "xram" (256 bytes) and "wide" (256 words of 16 bits).
struct controller : cl_uc
{
  explicit controller(cl_sim *s) : cl_uc(s) {}
  void make_memories() override
  {
    rom_space = new cl_address_space("rom", 0, 0x10000, 8);
    rom_space->init();
    address_spaces->add_memory(rom_space);
    rom_chip = new_memory_chip("rom_chip", 0x10000, 8, 0);
    memchips->add_memory(rom_chip);
    auto *d = new cl_address_decoder(rom_space, rom_chip, 0, 0xFFFF, 0);
    rom_space->get_decoders()->add(d);
    d->activate(nullptr);
    for (const char *n : { "xram", "wide" }) {
      cl_memory_chip *c = new_memory_chip(n, 0x100, n[0] == 'w' ? 16 : 8, 0);
      memchips->add_memory(c);
    }
    flash = new_memory_chip("flash", 0x10000, 8, 0);
    memchips->add_memory(flash);
    banker = new cl_banker(rom_space, 0x30, 0x03, rom_space, 0x8000, 0xBFFF);
    banker->init();
    rom_space->undecode_area(nullptr, 0x8000, 0xBFFF, nullptr);
    rom_space->get_decoders()->add(banker);
    for (int b = 0; b < 4; b++)
      banker->add_bank(b, flash, t_addr(b * 0x4000));
  }
  cl_memory_chip *rom_chip = nullptr;
  cl_memory_chip *flash = nullptr;
  cl_banker *banker = nullptr;
};

struct simulator : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new loader::controller(this); }
  loader::controller *ctl() { return static_cast<loader::controller *>(uc()); }
};

// A directory of its own for the files of one test.
struct temp_dir
{
  temp_dir()
  {
    char name[] = "/tmp/da660-loaders-XXXXXX";
    path = mkdtemp(name) ? name : "";
  }
  ~temp_dir()
  {
    if (!path.empty())
      std::filesystem::remove_all(path);
  }
  std::string at(const std::string &name) const { return path + "/" + name; }
  std::string file(const std::string &name, const std::string &content) const
  {
    std::ofstream(at(name), std::ios::binary) << content;
    return at(name);
  }
  std::string path;
};

inline std::string file_bytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool have_gnu_tools()
{
  return std::system("command -v m68hc11-as >/dev/null && command -v m68hc11-ld >/dev/null && "
                     "command -v m68hc11-objcopy >/dev/null") == 0;
}

// Runs a shell command; its failure fails the test.
inline void shell(const std::string &command)
{
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Assembles and links the source at the address into dir/name.elf.
inline std::string gnu_program(const temp_dir &dir, const std::string &name,
                               const std::string &source, unsigned address)
{
  std::string s = dir.file(name + ".s", source);
  std::string o = dir.at(name + ".o"), elf = dir.at(name + ".elf");
  char text[32];
  snprintf(text, sizeof text, "0x%x", address);
  shell("m68hc11-as -m68hc12 -o '" + o + "' '" + s + "'");
  shell("m68hc11-ld -m m68hc12elf -Ttext " + std::string(text) + " -o '" + elf + "' '" + o + "'");
  return elf;
}

}  // namespace loader

#endif
