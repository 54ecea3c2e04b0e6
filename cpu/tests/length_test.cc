// Instruction lengths, checked against the GNU HC12 disassembler.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cpu/hc12_length.h"
#include "cpu/tests/gnu_objdump.h"

namespace {

constexpr uint8_t nop = 0xA7;

// Length of the instruction at the start of `bytes`; the bytes after them read
// as NOPs and the address space wraps at 0xFFFF.
int length_of(const std::vector<uint8_t> &bytes, uint16_t at = 0)
{
  std::array<uint8_t, 0x10000> memory;
  memory.fill(nop);
  for (size_t i = 0; i < bytes.size(); i++)
    memory[uint16_t(at + i)] = bytes[i];
  return hc12_instruction_length([&](uint16_t address) { return memory[address]; }, at);
}

TEST(Hc12InstructionLength, Cases)
{
  struct
  {
    std::vector<uint8_t> bytes;
    int length;
    const char *what;
  } cases[] = {
    { { 0x04, 0x35, 0xFD }, 3, "DBNE X" },
    { { 0x04, 0xC0, 0x00 }, 3, "invalid loop postbyte" },
    { { 0x0C, 0x05, 0x01 }, 3, "BSET 5-bit offset" },
    { { 0x0D, 0xE0, 0x10, 0x01 }, 4, "BCLR 9-bit offset" },
    { { 0x0E, 0xE2, 0x10, 0x00, 0xF0, 0x05 }, 6, "BRSET 16-bit offset" },
    { { 0x0F, 0xE3, 0x10, 0x00, 0xF0, 0x05 }, 6, "BRCLR [16-bit,X]" },
    { { 0x0F, 0xE7, 0xF0, 0x05 }, 4, "BRCLR [D,X]" },
    { { 0x4B, 0xE3, 0x00, 0x10 }, 4, "CALL [16-bit,X]: page from memory" },
    { { 0x4B, 0xE7 }, 2, "CALL [D,X]: page from memory" },
    { { 0x4B, 0x05, 0x31 }, 3, "CALL 5-bit offset, page" },
    { { 0x4B, 0xE1, 0x00, 0x31 }, 4, "CALL 9-bit offset, page" },
    { { 0x4B, 0xE2, 0x01, 0x00, 0x31 }, 5, "CALL 16-bit offset, page" },
    { { 0x4A, 0x80, 0x00, 0x31 }, 4, "CALL extended" },
    { { 0xA6, 0xE2, 0x12, 0x34 }, 4, "LDAA 16-bit offset" },
    { { 0xA6, 0xE7 }, 2, "LDAA [D,X]" },
    { { 0x18, 0x18, 0xE2, 0x12, 0x34 }, 5, "MAXA 16-bit offset" },
    { { 0x18, 0x3F, 0xE0, 0x10 }, 4, "ETBL 9-bit offset" },
    { { 0x18, 0x20, 0xFF, 0xFC }, 4, "LBRA" },
    { { 0x18, 0x00, 0x05, 0x12, 0x34 }, 5, "MOVW #,indexed" },
    { { 0x18, 0x1E, 0xE2, 0x12, 0x34 }, 2, "0x18 0x1E traps" },
    { { 0x18, 0xFF }, 2, "0x18 0xFF traps" },
    { { 0x00 }, 1, "no setup" },
    { { 0x3E }, 1, "no setup" },
    { { 0xB7, 0xC5 }, 2, "XGDX" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(length_of(c.bytes), c.length) << c.what;
}

TEST(Hc12InstructionLength, OperandBytesWrapAtTheEndOfTheAddressSpace)
{
  EXPECT_EQ(length_of({ 0xA6, 0xE2 }, 0xFFFF), 4);        // postbyte at 0x0000
  EXPECT_EQ(length_of({ 0x18, 0x18, 0xE0 }, 0xFFFE), 4);  // postbyte at 0x0000
  EXPECT_EQ(length_of({ 0x18, 0x20 }, 0xFFFF), 4);        // second byte at 0x0000
  EXPECT_EQ(length_of({ 0x0E, 0xE3 }, 0xFFFF), 6);
}

// Cases where this core measures differently from the disassembler, on purpose.
const char *documented_exception(uint8_t b0, uint8_t b1, uint8_t b2)
{
  if (b0 != 0x18)
    return nullptr;
  if (b1 == 0x1E || b1 == 0x1F)
    return "EMAXM and EMINM have no instruction here: the bytes trap and their row has length 2";
  const bool move_with_indexed_first = b1 == 0x00 || b1 == 0x01 || b1 == 0x02 || b1 == 0x05 ||
                                       b1 == 0x08 || b1 == 0x09 || b1 == 0x0A || b1 == 0x0D;
  if (move_with_indexed_first && hc12_indexed_extension_bytes(b2) > 0)
    return "MOVB and MOVW admit only postbytes without extension bytes: their rows have fixed lengths";
  return nullptr;
}

// Addresses at which the disassembler starts an instruction; continuation
// lines of long instructions carry no mnemonic and are not starts.
std::vector<bool> objdump_starts(const std::string &objdump, const std::vector<uint8_t> &image)
{
  std::vector<bool> starts(image.size() + 1, false);
  starts[image.size()] = true;
  for (const objdump_instruction &in : objdump_listing(objdump, image))
    if (in.address < image.size())
      starts[in.address] = true;
  return starts;
}

// Every opcode with every second byte, and every page-0x18 opcode with every
// third byte: the byte that follows the opcode is the indexed postbyte where
// there is one. The remaining operand bytes are NOPs, so wherever the two
// decoders differ the listing falls back in step before the next case.
TEST(Hc12InstructionLength, EqualsTheGnuDisassemblerForEveryOpcodeAndPostbyte)
{
  const std::string objdump = find_on_path("m68hc11-objdump");
  if (objdump.empty())
    GTEST_SKIP() << "m68hc11-objdump is not installed (binutils-m68hc1x; scripts/setup installs it)";

  constexpr size_t stride = 10;
  std::vector<std::array<uint8_t, 3>> heads;
  for (int op = 0; op < 256; op++)
    for (int next = 0; next < 256; next++) {
      if (op == 0x18)
        continue;
      heads.push_back({ uint8_t(op), uint8_t(next), nop });
    }
  for (int op = 0; op < 256; op++)
    for (int next = 0; next < 256; next++)
      heads.push_back({ 0x18, uint8_t(op), uint8_t(next) });

  std::vector<uint8_t> image(heads.size() * stride, nop);
  for (size_t i = 0; i < heads.size(); i++)
    std::copy(heads[i].begin(), heads[i].end(), image.begin() + i * stride);

  const std::vector<bool> starts = objdump_starts(objdump, image);
  ASSERT_EQ(starts.size(), image.size() + 1);

  int mismatches = 0, skipped = 0;
  for (size_t i = 0; i < heads.size(); i++) {
    const auto &h = heads[i];
    if (documented_exception(h[0], h[1], h[2]) != nullptr) {
      skipped++;
      continue;
    }
    const size_t at = i * stride;
    int reference = -1;
    if (starts[at]) {
      size_t next = at + 1;
      while (!starts[next])
        next++;
      reference = int(next - at);
    }
    const int ours = hc12_instruction_length(
        [&](uint16_t address) { return image[at + address]; }, 0);
    if (ours != reference && ++mismatches <= 40)
      ADD_FAILURE() << std::hex << "bytes " << int(h[0]) << " " << int(h[1]) << " " << int(h[2])
                    << std::dec << ": length " << ours << ", disassembler "
                    << (reference < 0 ? std::string("starts no instruction here")
                                      : std::to_string(reference));
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(skipped, 2 * 256 + 8 * 16);  // two trap bytes; 8 moves x 16 postbytes with extension bytes
}

}  // namespace
