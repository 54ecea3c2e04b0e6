// Opcode tables of the HC12 core: disassembler rows, cycle codes and the opcode
// map of both pages as compile-time data.
//
// The map (hc12_page0_map, hc12_page18_map) is what every opcode installs,
// expanded from the X-macro lists of hc12_opcode_map.h. The process-wide row and
// cycle tables are what the core reads at run time; the opcode wrapper fills them
// with hc12_set_default_rows, hc12_set_trap_rows, then one hc12_set_disassembly_row
// and one hc12_set_cycle_code per map line.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/hc12_opcode_map.h"
#include "framework/dis_row.h"

inline constexpr int hc12_rows_per_page = 257;  // row 256 closes a table

// A row's call mark: 1 when its text begins with "JSR ", "BSR " or "CALL ".
constexpr uint8_t hc12_is_call(const char *text)
{
  auto begins = [text](const char *prefix) {
    int i = 0;
    while (prefix[i] != '\0' && text[i] == prefix[i])
      i++;
    return prefix[i] == '\0';
  };
  return begins("JSR ") || begins("BSR ") || begins("CALL ") ? 1 : 0;
}

// Row i before any setup ran; the closing row 256 has code 0.
constexpr dis_row hc12_default_row(int i)
{
  return dis_row{ i < 256 ? uint64_t(i) : 0, 0xFF, ' ', 1, "", 0, 1 };
}

// The texts "TRAP $00" ... "TRAP $ff" of the page-0x18 bytes without an
// instruction. They are built at compile time, so rebuilding the tables for
// every new CPU object allocates nothing.
inline constexpr std::array<std::array<char, 9>, 256> hc12_trap_texts = [] {
  std::array<std::array<char, 9>, 256> texts{};
  constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 256; i++)
    texts[i] = { 'T', 'R', 'A', 'P', ' ', '$', digits[i >> 4], digits[i & 15], '\0' };
  return texts;
}();

inline constexpr int32_t hc12_trap_cycle_code = 11;
inline constexpr int8_t hc12_trap_length = 2;

// Decodes a cycle code for the cycle class that indexed addressing left
// (0, 1 or 2): a code with any of bits 8-11 set packs one 4-bit count per
// class, any other code is the count itself.
constexpr int hc12_cycle_count(int32_t cycle_code, int cycle_class)
{
  return (cycle_code & 0xF00) ? (cycle_code >> (4 * cycle_class)) & 0xF : cycle_code;
}

// What one opcode installs.
struct hc12_map_entry
{
  bool has_setup;       // false: the page's default stays (invalid op / trap)
  const char *text;     // row text
  int8_t length;        // row length
  int32_t cycle_code;   // cycle code
};

inline constexpr std::array<hc12_map_entry, 256> hc12_page0_map = [] {
  std::array<hc12_map_entry, 256> ops{};
  for (auto &op : ops)
    op = { false, "", 1, 0 };
#define HC12_MAP_ENTRY(byte, text, length, cycles) ops[0x##byte] = { true, text, length, cycles };
  HC12_PAGE0(HC12_MAP_ENTRY)
#undef HC12_MAP_ENTRY
  return ops;
}();

inline constexpr std::array<hc12_map_entry, 256> hc12_page18_map = [] {
  std::array<hc12_map_entry, 256> ops{};
  for (int i = 0; i < 256; i++)
    ops[i] = { false, hc12_trap_texts[i].data(), hc12_trap_length, hc12_trap_cycle_code };
#define HC12_MAP_ENTRY(byte, text, length, cycles) ops[0x##byte] = { true, text, length, cycles };
  HC12_PAGE18(HC12_MAP_ENTRY)
#undef HC12_MAP_ENTRY
  return ops;
}();

// Process-wide tables shared by every HC12 CPU object: row i and cycle code i
// describe byte i of page 0 or, after the prefix, of page 0x18.
extern dis_row hc12_dis_rows[hc12_rows_per_page];
extern dis_row hc12_dis_rows18[hc12_rows_per_page];
extern int32_t hc12_cycles[256];
extern int32_t hc12_cycles18[256];

// The page-0 bytes that lead to a second byte instead of a handler: 0x04
// (loop primitives) and 0x18 (page 0x18).
constexpr bool hc12_is_prefix(int code) { return code == 0x04 || code == 0x18; }

// Page 0's cycle codes as the run step loads them: hc12_cycles, except that
// the prefix bytes carry hc12_prefix_mark, so that the step finds them by the
// sign of the code it loads anyway. A code set for a prefix byte goes to
// hc12_cycles alone: the step never counts it (it takes page 0x18's code or
// the loop primitive's).
inline constexpr int32_t hc12_prefix_mark = -1;
extern std::array<int32_t, 256> hc12_step_cycles;

// Gives every row of both row tables its default value.
void hc12_set_default_rows();

// Gives every page-0x18 byte the trap row and 11 cycles; the bytes with an
// instruction overwrite theirs afterwards.
void hc12_set_trap_rows();

// Sets row `code` of page 0 or 0x18 (any other page, or a code outside
// 0-255, changes nothing); mask and spare_flag keep their values.
void hc12_set_disassembly_row(int page, int code, const char *mnemonic, char branch, int8_t length);

// Stores the cycle code of byte `code` of page 0 or 0x18 (page 0's also in
// hc12_step_cycles unless it is a prefix); other pages are ignored.
void hc12_set_cycle_code(int page, int code, int32_t cycle_code);
