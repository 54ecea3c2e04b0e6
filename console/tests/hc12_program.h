// The small HC12 program the command tests run, assembled and linked by
// the GNU tools once per process into Intel hex and a raw binary.
//
// 0xC000: COP off; 0x0800-0x0817 cleared by the loop at 0xC008 (24
// passes of CLR, CPX, BNE); SP at 0x0810, IX and IY at 0x0800 (LDS at
// 0xC00F, a NOP at 0xC018); JSR at 0xC019, after 78 instructions, to
// the subroutine at 0xC025, NOP at 0xC01C, LDAA at 0xC01D, LDAB at
// 0xC01F, two NOPs, BGND at 0xC023; then five zero bytes at 0xC027 and
// "AaA" at 0xC02C.
#ifndef CONSOLE_TESTS_HC12_PROGRAM_H
#define CONSOLE_TESTS_HC12_PROGRAM_H

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/peers.h"

inline void shell(const std::string &command)
{
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

inline const char *const hc12_program_source = R"(
        .text
start:  movb  #0, 0x3c
        ldx   #0x0800
clear:  clr   1,x+
        cpx   #0x0818
        bne   clear
        lds   #0x0810
        ldx   #0x0800
        ldy   #0x0800
        nop
        jsr   sub
        nop
        ldaa  #0x41
        ldab  #0x61
        nop
        nop
        bgnd
        nop
sub:    nop
        rts
        .byte 0, 0, 0, 0, 0
        .ascii "AaA"
)";

struct hc12_program
{
  hc12_program()
  {
    std::ofstream(dir.at("p.s")) << hc12_program_source;
    const std::string elf = dir.at("p.elf");
    shell("m68hc11-as -m68hc12 -o '" + dir.at("p.o") + "' '" + dir.at("p.s") + "'");
    shell("m68hc11-ld -m m68hc12elf -Ttext 0xc000 -e 0xc000 -o '" + elf + "' '" + dir.at("p.o") +
          "'");
    hex = dir.at("p.hex");
    bin = dir.at("p.bin");
    shell("m68hc11-objcopy -O ihex '" + elf + "' '" + hex + "'");
    shell("m68hc11-objcopy -O binary '" + elf + "' '" + bin + "'");
  }
  temp_dir dir;
  std::string hex, bin;
};

inline hc12_program &the_program()
{
  static hc12_program p;
  return p;
}

#endif
