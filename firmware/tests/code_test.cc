// What the firmware code may use, checked on the disassembly of every image:
// the MCU model halts on the first access to a register it does not model, on a
// CPU write into flash and on a few instructions, so none of these may appear.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"

namespace {

// Register offsets the model implements.
std::set<unsigned> modelled_registers() {
  // Both ends of a pair belong to its range, so {0x12, 0x12} is one register and {0x3F, 0x5F} is
  // 33.
  const std::vector<std::pair<unsigned, unsigned>> ranges = {
      {0x00, 0x03}, {0x08, 0x09}, {0x12, 0x12}, {0x1E, 0x27}, {0x32, 0x35}, {0x37, 0x3C},
      {0x3F, 0x5F}, {0x66, 0x67}, {0x76, 0x77}, {0x82, 0x86}, {0x8B, 0x8B}, {0x8D, 0x8D},
      {0x8F, 0x9F}, {0xAC, 0xC4}, {0xC8, 0xDB}, {0xDD, 0xDD}, {0xE0, 0xE2}, {0xE8, 0xEA},
      {0xEE, 0xEE}, {0xF0, 0xF2}, {0xF8, 0xF8}, {0x100, 0x106}};
  std::set<unsigned> offsets;
  for (auto [first, last] : ranges)
    for (unsigned r = first; r <= last; ++r) offsets.insert(r);
  return offsets;
}

// Modelled, but refused for most values or a clock change: left alone.
const std::set<unsigned> untouched_registers = {0x12, 0x34, 0x35, 0x39, 0x3A, 0xC4, 0xD9, 0x103};

// These access two bytes, so code_problems checks the named address and the one after it.
const std::set<std::string> word_operations = {"ldd", "std", "ldx", "stx", "ldy", "sty", "lds", "sts", "cpd",
                                               "cpx", "cpy", "cps", "addd", "subd", "movw"};
// A mnemonic missing from this set counts as a read, which may name a flash address without being
// reported. Accumulator forms such as clra have names of their own and do not match.
const std::set<std::string> memory_writes = {"staa", "stab", "std", "stx", "sty", "sts", "clr", "inc", "dec",
                                             "com", "neg", "lsr", "lsl", "asl", "asr", "rol", "ror", "bset",
                                             "bclr", "movb", "movw"};

// One decoded instruction: bytes begins with the opcode and includes the bytes of continuation
// lines, and operands holds the printed operand texts in order, without symbol annotations.
struct instruction {
  unsigned address;
  std::vector<unsigned> bytes;
  std::string mnemonic;
  std::vector<std::string> operands;
};

// Runs objdump and turns each line that matches the pattern into an instruction; headings and
// labels do not match and are skipped. A failed run throws, so it cannot pass for an image without
// problems.
std::vector<instruction> disassemble(const std::filesystem::path& elf) {
  std::string text;
  const std::string command = std::string(DA660_HC12_OBJDUMP) + " -d -m m68hc12 " + quoted(elf);
  if (run_command(command, &text) != 0) throw std::runtime_error("objdump failed: " + command);
  // The groups are address, hex bytes, mnemonic and operands. The last two are optional because a
  // long instruction wraps onto a line that carries only bytes.
  static const std::regex line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*(?:\t(\S+)\s*(.*))?$)");
  static const std::regex annotation(R"( <[^>]*>)");
  std::vector<instruction> code;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::vector<unsigned> bytes;
    std::istringstream hex(m[2].str());
    for (std::string b; hex >> b;) bytes.push_back(std::stoul(b, nullptr, 16));
    if (!m[3].matched) {  // continuation of the previous instruction's bytes
      if (!code.empty()) code.back().bytes.insert(code.back().bytes.end(), bytes.begin(), bytes.end());
      continue;
    }
    instruction i{static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16)), bytes, m[3].str(), {}};
    const std::string operands = std::regex_replace(m[4].str(), annotation, "");
    std::size_t start = 0;
    // Splits only at a comma followed by a space: "#0x01, 0xd9" gives two operands, while a comma
    // without a space stays inside its operand. After the last operand, start lies past the end
    // and the loop stops.
    while (start < operands.size()) {
      std::size_t comma = operands.find(", ", start);
      if (comma == std::string::npos) comma = operands.size();
      i.operands.push_back(operands.substr(start, comma - start));
      start = comma + 2;
    }
    code.push_back(i);
  }
  return code;
}

bool is_control_transfer(const std::string& m) {
  static const std::set<std::string> branches = {"bra", "brn", "bhi", "bls", "bcc", "bcs", "bhs", "blo",
                                                 "bne", "beq", "bvc", "bvs", "bpl", "bmi", "bge", "blt",
                                                 "bgt", "ble"};
  static const std::set<std::string> others = {"jmp",  "jsr",  "bsr",  "brset", "brclr", "dbeq",
                                               "dbne", "ibeq", "ibne", "tbeq",  "tbne"};
  // A long branch is recognised by dropping its leading l: lbne becomes bne, which is in the set,
  // while lsr becomes sr, which is not.
  return others.count(m) || branches.count(m) || (m[0] == 'l' && branches.count(m.substr(1)));
}

// Opcodes the model stops on, traps on, or computes differently from the manual.
std::string opcode_problem(const instruction& i) {
  // Bytes are read with at(), so an instruction too short for its opcode throws instead of being
  // read past its end.
  const unsigned op = i.bytes.at(0);
  if (op == 0x00 || op == 0x3C || op == 0x3E) return "stops the run";
  if (op == 0x4A || op == 0x4B || op == 0x0A) return "banked CALL/RTC";
  if (op == 0x01) return "fuzzy MEM";
  // The second byte selects the operation in its upper bits and the register in its low three.
  // 0x34 passes (upper two bits 00, register 4); 0x32 is refused for register 2, and 0xC4 for
  // having both upper bits set.
  if (op == 0x04 && ((i.bytes.at(1) & 0xC0) == 0xC0 || (i.bytes.at(1) & 0x07) == 2 || (i.bytes.at(1) & 0x07) == 3))
    return "invalid loop primitive";
  if (op == 0x18) {
    const unsigned second = i.bytes.at(1);
    // The second byte selects the instruction on this opcode page. STOP, 0x18 0x3E, is in none of
    // the accepted ranges and so is reported as a trap.
    const bool implemented = second <= 0x1D || (second >= 0x20 && second <= 0x2F) || second == 0x3A ||
                             second == 0x3D || second == 0x3F;
    if (!implemented) return "unimplemented-opcode trap";
    if (second == 0x12 || second == 0x3A || second == 0x3D || second == 0x3F) return "EMACS/REV/TBL/ETBL";
    // The exempted values up to 0x0D are the moves without an indexed side (0x03, 0x04, 0x0B,
    // 0x0C) and two instructions that are not moves (0x06, 0x07).
    if (second <= 0x0D && second != 0x03 && second != 0x04 && second != 0x06 && second != 0x07 &&
        second != 0x0B && second != 0x0C)
      return "indexed MOVB/MOVW";
  }
  return {};
}

// Register offsets named by absolute operands.
std::set<unsigned> registers_named(const std::vector<instruction>& code) {
  // The whole operand must be an address, optionally after a star, so an immediate such as #0x3c
  // does not count as naming register 0x3C.
  static const std::regex address_operand(R"(^\*?0x([0-9a-f]+)$)");
  std::set<unsigned> named;
  for (const auto& i : code)
    for (const auto& operand : i.operands) {
      std::smatch m;
      if (std::regex_match(operand, m, address_operand)) {
        const unsigned a = std::stoul(m[1].str(), nullptr, 16);
        if (a < 0x200) named.insert(a);
      }
    }
  return named;
}

std::vector<std::string> code_problems(const std::vector<instruction>& code) {
  const auto modelled = modelled_registers();
  std::set<unsigned> starts;
  // Collected before the checks begin, so that forward branches find their targets too.
  for (const auto& i : code) starts.insert(i.address);
  static const std::regex address_operand(R"(^\*?0x([0-9a-f]+)$)");

  std::vector<std::string> problems;
  for (const auto& i : code) {
    char where[8];
    std::snprintf(where, sizeof where, "%04x", i.address);
    const std::string at = std::string(where) + " " + i.mnemonic + ": ";
    if (const std::string p = opcode_problem(i); !p.empty()) problems.push_back(at + p);

    std::vector<unsigned> addresses;
    for (const auto& operand : i.operands) {
      std::smatch m;
      if (std::regex_match(operand, m, address_operand)) addresses.push_back(std::stoul(m[1].str(), nullptr, 16));
    }
    if (addresses.empty()) continue;
    std::vector<unsigned> data = addresses;
    // The last address of a control transfer is its target and must not be checked as data. In a
    // brset on 0x88c that branches to 0x5010, 0x5010 is looked up among the starts, while 0x88c
    // stays in data.
    if (is_control_transfer(i.mnemonic)) {
      if (!starts.count(addresses.back())) problems.push_back(at + "target is not an instruction");
      data.pop_back();
    }
    for (std::size_t k = 0; k < data.size(); ++k) {
      // Moves write their last operand, the other listed instructions their first. In a movb from
      // 0x6000 to 0x900 only 0x900 is a write, so reading the flash source is accepted.
      const bool written = memory_writes.count(i.mnemonic) &&
                           (i.mnemonic.rfind("mov", 0) == 0 ? k == data.size() - 1 : k == 0);
      const unsigned width = word_operations.count(i.mnemonic) ? 2 : 1;
      // Each byte is judged separately, so one word store into flash gives two problems. Addresses
      // 0x800 to 0xFFF match no branch below and are accepted as RAM.
      for (unsigned a = data[k]; a < data[k] + width; ++a) {
        if (a < 0x200) {
          if (!modelled.count(a)) problems.push_back(at + "unmodelled register " + std::to_string(a));
          if (untouched_registers.count(a)) problems.push_back(at + "register left alone touched " + std::to_string(a));
        } else if (a < 0x800 || (a >= 0x1000 && a < 0x1800)) {
          problems.push_back(at + "memory outside RAM " + std::to_string(a));
        } else if (a >= 0x1800 && written) {
          problems.push_back(at + "flash write " + std::to_string(a));
        }
      }
    }
  }
  return problems;
}

std::filesystem::path elf_of(const std::string& id) { return binary_dir() / "firmware/obj" / (id + ".elf"); }

// The set drops duplicates, so an overlapping range changes this total, as does a bound mistyped
// to a wider or narrower range.
TEST(FirmwareCode, ModelledRegisterTableHasItsSize) { EXPECT_EQ(modelled_registers().size(), 152u); }

TEST(FirmwareCode, UsesOnlyModelledRegistersRamAndAcceptedInstructions) {
  for (const auto& entry : image_list()) {
    const std::string id = entry.at("id").get<std::string>();
    const auto code = disassemble(elf_of(id));
    // Without this, output that the line pattern no longer matches would give an empty list, and
    // an empty list has no problems.
    ASSERT_GT(code.size(), 100u) << id;
    // COP, SCI1 status and data, SPI data, storage ready, chip select, AD status.
    const auto named = registers_named(code);
    // These must turn up as operands, which also shows that the address pattern still fits
    // objdump's output; if it matched nothing, the register checks below would pass unnoticed.
    for (unsigned r : {0x3C, 0x3F, 0xD4, 0xD7, 0xDD, 0xE8, 0xF0, 0x86}) EXPECT_TRUE(named.count(r)) << id << " " << r;
    const auto problems = code_problems(code);
    EXPECT_TRUE(problems.empty()) << id << ": " << problems.size() << " problems, first: "
                                  << (problems.empty() ? "" : problems.front());
  }
}

// The checks above find what they look for.
TEST(FirmwareCode, ProblemsInAFixtureAreFound) {
  const std::vector<instruction> fixture = {
      {0x5000, {0xB6, 0x00, 0x04}, "ldaa", {"0x4"}},              // unmodelled register
      {0x5003, {0x7A, 0x60, 0x00}, "staa", {"0x6000"}},           // flash write
      {0x5006, {0xB6, 0x60, 0x00}, "ldaa", {"0x6000"}},           // flash read: fine
      {0x5009, {0x7A, 0x02, 0x00}, "staa", {"0x200"}},            // outside RAM
      {0x500C, {0x3E}, "", {}},                                   // WAI
      {0x500D, {0x18, 0x3E}, "trap", {}},                         // STOP
      {0x500F, {0x06, 0x50, 0x01}, "jmp", {"0x5001"}},            // into an instruction
      {0x5012, {0x18, 0x0B, 0x01, 0x00, 0xD9}, "movb", {"#0x01", "0xd9"}},  // SPI0CR2
      {0x5017, {0xFC, 0x00, 0x5F}, "ldd", {"0x5f"}},              // second byte at 0x60
  };
  // Each entry except the flash read contributes exactly one problem. The last one does so because
  // 0x5F is modelled and only its second byte, 0x60, is not.
  EXPECT_EQ(code_problems(fixture).size(), 8u);
}

// The rev limiter's flag byte is read as a cut while bits 1 and 3 are both
// set: only one BSET and one BCLR of exactly these bits write it. The
// neutral input is read from the port B latch, so DDRB stays an input.
TEST(FirmwareCode, CutFlagsChangeTogetherAndPortBStaysAnInput) {
  constexpr unsigned cut_flags = 0x088C, ddrb = 0x03;
  for (const auto& entry : image_list()) {
    const std::string id = entry.at("id").get<std::string>();
    std::map<std::string, int> flag_writes;
    for (const auto& i : disassemble(elf_of(id))) {
      if (i.operands.empty() || !memory_writes.count(i.mnemonic)) continue;
      const std::string& target = i.mnemonic.rfind("mov", 0) == 0 ? i.operands.back() : i.operands.front();
      // An operand that is not a plain address becomes ~0, which equals neither address, so this
      // test looks at directly addressed writes only.
      const unsigned long a = target.rfind("0x", 0) == 0 ? std::stoul(target.substr(2), nullptr, 16) : ~0ul;
      // The key joins mnemonic and mask, as in "bset #0x0a". A store without a second operand gets
      // a key of its own and so breaks the comparison below.
      if (a == cut_flags) flag_writes[i.mnemonic + " " + (i.operands.size() > 1 ? i.operands[1] : "")]++;
      EXPECT_NE(a, ddrb) << id << " " << std::hex << i.address;
    }
    // The mask 0x0A is bits 1 and 3 (2 + 8). Two clearing places and one setting place are
    // expected; the whole map is compared, so another writer or mask fails too.
    EXPECT_EQ(flag_writes, (std::map<std::string, int>{{"bclr #0x0a", 2}, {"bset #0x0a", 1}})) << id;
  }
}

TEST(FirmwareCode, FixedAddressesAndVectorsAreInstructionStarts) {
  for (const auto& entry : image_list()) {
    const std::string id = entry.at("id").get<std::string>();
    std::set<unsigned> starts;
    for (const auto& i : disassemble(elf_of(id))) starts.insert(i.address);
    const firmware_layout& layout = layout_for_entry(entry.at("entry").get<std::string>());
    std::vector<unsigned> fixed = {layout.entry, layout.reviewed_entry, layout.initializer,
                                   layout.initializer + 17u, 0xF7A0, 0xF800};
    fixed.insert(fixed.end(), layout.routines.begin(), layout.routines.end());
    for (unsigned a : fixed) EXPECT_TRUE(starts.count(a)) << id << " " << std::hex << a;
    const auto image = built_image(id);
    // All 64 vectors are checked, so even one the firmware does not expect to use must lead to an
    // instruction. The image is indexed by address, high byte first: 0x50, 0x00 means 0x5000.
    for (unsigned v = 0xFF80; v < 0x10000; v += 2) {
      const unsigned handler = image[v] << 8 | image[v + 1];
      EXPECT_TRUE(starts.count(handler)) << id << " vector " << std::hex << v << " -> " << handler;
    }
  }
}

}  // namespace
