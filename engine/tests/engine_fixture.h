// Engines running small images assembled by the GNU HC12 assembler.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/tests/asm_run.h"
#include "engine/engine.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

namespace engine_test {

inline constexpr std::uint32_t boot_address = 0xF800;

// The program assembled at `origin` (the reset target), the reset vector
// pointing at it; every byte it leaves out is 0x00.
inline std::array<std::uint8_t, engine_image_size> image_of(const std::string& source,
                                                             std::uint32_t origin = boot_address)
{
  const std::vector<std::uint8_t> bytes =
    hc12_test::assemble(source + "\n        .org 0xFFFE-ORIGIN\n        .word ORIGIN\n", origin);
  EXPECT_EQ(bytes.size(), engine_image_size - origin) << "the program did not assemble:\n" << source;
  std::array<std::uint8_t, engine_image_size> image{};
  for (std::size_t i = 0; i < bytes.size() && origin + i < engine_image_size; i++)
    image[origin + i] = bytes[i];
  return image;
}

// An engine loaded with the image and reset.
inline void load(NativeEngine& engine, const std::array<std::uint8_t, engine_image_size>& image)
{
  engine.image = image;
  engine.reset_machine();
}

// The watchdog off, then nothing but a branch to itself.
inline const char silent_source[] = R"(
        movb    #0, 0x003C      ; COPCTL: watchdog off
idle:   bra     idle
)";

// The watchdog off and SCI1 at the meter's divisor; every byte received is
// answered with the bytes at `reply`, `REPLY_LENGTH` of them.
inline std::string responder_source(const std::vector<int>& reply)
{
  std::string table;
  for (int b : reply)
    table += "        .byte   " + std::to_string(b) + "\n";
  return R"(
        movb    #0, 0x003C      ; COPCTL: watchdog off
        movb    #0, 0x00D0      ; SCI1BDH
        movb    #64, 0x00D1     ; SCI1BDL
        movb    #0, 0x00D2      ; SCI1CR1
        movb    #0x0C, 0x00D3   ; SCI1CR2: TE, RE
wait:   brclr   0x00D4, #0x20, wait
        ldaa    0x00D4
        ldab    0x00D7          ; the request
        ldx     #reply
        ldy     #)" + std::to_string(reply.size()) + R"(
send:   brclr   0x00D4, #0x80, send
        movb    1,x+, 0x00D7
        dbne    y, send
        bra     wait
reply:
)" + table;
}

// The exception text of what throws, "" when it does not throw.
template <class F>
std::string error_of(F&& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace engine_test
