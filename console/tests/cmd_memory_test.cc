// Reshaping memory from the console, and variables.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/cmd_session.h"
#include "framework/memory.h"
#include "framework/vars.h"

namespace {

// Types console lines that build, join and remove chips, address spaces, decoders, bankers and
// variables, then checks the printed answers and the resulting objects inside the simulated
// controller. An empty answer is what a successful command gives, though some commands are also
// silent when the named object does not exist. Chips hold the cells, and decoders or banks route
// addresses of a space to them, so both ends must exist before they are joined. State builds up
// within a test, which makes the order of its lines matter, while each test starts with a new
// session.
const std::string pad20(20, ' ');

// Builds the listing line that a command prints when its parameters don't fit. A syntax of 20 or
// more characters gets its own line, which also keeps the unsigned 20 - size() from wrapping. For
// example, "rmvar name" has 10 characters and gets 10 spaces, while "memory remove chip id" has 21
// and is split.
std::string syntax_line(const std::string &syntax, const std::string &short_help)
{
  if (syntax.size() >= 20)
    return syntax + "\n" + pad20 + short_help + "\n";
  return syntax + std::string(20 - syntax.size(), ' ') + short_help + "\n";
}

TEST(MemoryConfiguration, RefusalsInCheckOrderAndWhatIsMade)
{
  cmd_session s(core::hc12);
  const std::string chip_syntax =
    syntax_line("memory create chip id size cellsize", "Create a new memory chip");
  const std::string decoder_syntax =
    syntax_line("memory create addressdecoder addressspace begin end chip begin",
                "Create a new address decoder");
  // The rows share one session and run from top to bottom, so later rows use the c1, s, s2 and s3
  // made by earlier ones. c1 has cells 0 to 15: decoding 0 to 16 needs 17 cells, and 0 to 7
  // starting at chip cell 9 would end at cell 16, so both are refused. Banks at 0 in s3 are
  // refused because a plain decoder already covers that area, whereas 0x80 has no decoder at all.
  struct
  {
    const char *line;
    std::string answer;
  } cases[] = {
    {"memory create chip c1 16 8", ""},
    {"memory create chip c0 0", "Wrong size\n"},
    {"memory create chip c0 0x40000001", "Wrong size\n"},
    {"memory create chip c0 0 0", "Wrong size\n"},   // size before width
    {"memory create chip c0 16 0", "Wrong width\n"},
    {"memory create chip c0 16 33", "Wrong width\n"},
    {"memory create chip \"\" 16", "Wrong id\n"},
    {"memory create chip", chip_syntax + "Wrong id\n"},
    {"memory create chip 12 16", ""},
    {"memory add as s 0x100 0x100", ""},
    {"memory create addressdecoder s c1", "Specified area is out of address space\n"},
    {"memory create addressspace s3 0 0x100", ""},
    {"memory create addressspace s2 16", ""},
    {"memory create addressspace \"\" 16", "Wrong id\n"},
    {"memory create addressspace s9 0", "Wrong size\n"},
    {"memory create addressspace s9 0 16 33", "Wrong width\n"},
    {"memory create addressdecoder c1 c1", "c1 is not an address space\n"},
    {"memory create addressdecoder s3 s2", "s2 is not a memory chip\n"},
    {"memory create addressdecoder s3 5 4 c1", "Wrong address area specification\n"},
    {"memory create addressdecoder s3 0 3 c1 16", "Wrong chip area specification\n"},
    {"memory create addressdecoder s3 0 16 c1", "Specified area is out of chip size\n"},
    {"memory create addressdecoder s3 0 7 c1 9", "Specified area is out of chip size\n"},
    {"memory create addressdecoder s3", decoder_syntax},
    {"memory create addressdecoder s3 0 15 c1 0", ""},
    {"memory create bank s3 0 0 c1", "Specified area is not decoded by banker\n"},
    {"memory create bank s3 0x80 0 c1", "Specified address is not decoded, create a banker first\n"},
    {"memory create bank c1 0 0 c1", "c1 is not an address space\n"},
    {"memory create bank s3 0 0 s2", "s2 is not a memory chip\n"},
    {"memory create bank s3 0 0 c1 16", "Wrong chip area specification\n"},
    {"memory create bank s3 0x100 0 c1", "Specified area is out of address space\n"},
    {"memory create banker c1 0 1 s3 0 1", "c1 is not an address space\n"},
    {"memory create banker s2 0 1 c1 0 1", "c1 is not an address space\n"},
    {"memory create banker s2 16 1 s3 0 1", "Specified banker address is out of address space\n"},
    {"memory create banker s2 0 1 s3 0x100 1", "Specified banked start address is out of address space\n"},
    {"memory create banker s2 0 1 s3 0 0x100", "Specified banked end address is out of address space\n"},
    {"memory create bander c1 0 1 c1 0 8", "c1 is not an address space\n"},
    {"memory create bander s3 0 1 s2 0 8", "s2 is not a chip\n"},
    {"memory create bander s3 0x100 1 c1 0 8", "Specified begin address is out of address space\n"},
    {"memory create bander s3 0 0x100 c1 0 8", "Specified end address is out of address space\n"},
    {"memory create bander s3 0 1 c1 16 8", "Specified chip address is out of size\n"},
    {"memory remove chip nosuch",
     syntax_line("memory remove chip id", "Delete a memory chip") + "Wrong id\n"},
    {"memory remove chip s3", "Not chip\n"},
  };
  // A mismatch doesn't stop the loop, and the printed line tells which row failed.
  for (auto &c : cases)
    EXPECT_EQ(s.run(c.line), c.answer) << c.line;
  // An id made of digits is stored as a name, unlike variable names, which may not begin with a
  // digit.
  cl_memory *twelve = s.uc()->find_memory("12");
  ASSERT_TRUE(twelve);
  EXPECT_TRUE(twelve->is_chip());
  cl_memory *space = s.uc()->find_memory("s");
  ASSERT_TRUE(space);
  // Start 0x100 with size 0x100 gives 0x100 + 0x100 - 1 = 0x1ff as the last address.
  EXPECT_EQ(space->lowest_valid_address(), 0x100u);
  EXPECT_EQ(space->highest_valid_address(), 0x1ffu);

  // The decoded space reaches the chip.
  EXPECT_EQ(s.run("fill s3 0 15 0x5a"), "");
  cl_memory *c1 = s.uc()->find_memory("c1");
  // The value was written through s3 and is read from the chip itself, which proves that the last
  // decoded address lands in the last cell.
  EXPECT_EQ(c1->get(15), 0x5au);
  const std::string dump = s.run("dump /x s3 0 15");
  EXPECT_NE(dump.find("5a 5a"), std::string::npos) << dump;
  // Removal succeeds even though s3 was decoded to this chip.
  EXPECT_EQ(s.run("memory remove chip c1"), "");
  EXPECT_EQ(s.uc()->find_memory("c1"), nullptr);
}

TEST(MemoryConfiguration, AFillFarPastTheEndReportsWithoutKeepingEveryError)
{
  cmd_session s(core::hc12);
  // The range covers 0x10010 addresses, of which only the first 16, up to 0xffff, lie in rom.
  // Those are still filled, and the rest produce no output on the console.
  EXPECT_EQ(s.run("fill rom 0xfff0 0x1ffff 0x77"), "");
  EXPECT_EQ(s.uc()->rom()->get(0xffff), 0x77u);
  EXPECT_EQ(s.run("echo alive"), "alive\n");
}

TEST(MemoryConfiguration, BankerSwitchesBanksOfChips)
{
  cmd_session s(core::hc12);
  // A bank can be added only where a banker already decodes the area, so the spaces and chips come
  // first, then the banker, then its banks. Cell 0 of sel chooses between b0 and b1 for addresses
  // 0 to 15 of bk.
  for (const char *line : {"memory create addressspace sel 1", "memory create addressspace bk 16",
                           "memory create chip b0 16", "memory create chip b1 16",
                           "memory create banker sel 0 0x01 bk 0 15",
                           "memory create bank bk 0 0 b0", "memory create bank bk 0 1 b1"})
    EXPECT_EQ(s.run(line), "") << line;
  cl_memory *sel = s.uc()->find_memory("sel"), *bk = s.uc()->find_memory("bk");
  cl_memory *b0 = s.uc()->find_memory("b0"), *b1 = s.uc()->find_memory("b1");
  ASSERT_TRUE(sel && bk && b0 && b1);
  // Both writes go to bk address 3, but sel sends the first to b0 and the second to b1. b0 must
  // keep 0x21 after the switch, and reading bk gives 0x42 because bank 1 is still selected.
  sel->write(0, 0);
  bk->write(3, 0x21);
  sel->write(0, 1);
  bk->write(3, 0x42);
  EXPECT_EQ(b0->get(3), 0x21u);
  EXPECT_EQ(b1->get(3), 0x42u);
  EXPECT_EQ(bk->read(3), 0x42u);
}

TEST(MemoryConfiguration, CellInformation)
{
  cmd_session s(core::hc12);
  s.run("memory create chip c1 16");
  s.run("memory create addressspace s3 0 16");
  s.run("memory create addressdecoder s3 0 15 c1 0");
  const std::string out = s.run("memory cell s3 5");
  EXPECT_EQ(out.rfind("s3[", 0), 0u) << out;
  // No width was given when s3 was created, so it has 8 bits, and the mask is 2^8 - 1 = ff.
  EXPECT_NE(out.find("cell width=8 mask=ff flags="), std::string::npos) << out;
  EXPECT_NE(out.find("  decoded to c1[0x5]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Operators:\n"), std::string::npos) << out;
  // An unknown memory name gives silence here, not an error message.
  EXPECT_EQ(s.run("memory cell nosuch 1 2"), "");
}

TEST(Variables, NamesBitsPlacesAndRemoval)
{
  cmd_session s(core::hc12);
  for (const char *line : {"var 1x", "var a-b", "var \"\""})
    EXPECT_EQ(s.run(line), "name is invalid\n") << line;
  EXPECT_EQ(s.run("var _x1"), "");
  cl_cvar *x = s.uc()->vars->find("_x1");
  // is_var() is checked before the cast to cl_var below. Without a place in the command, the
  // variable gets a cell in the variables space.
  ASSERT_TRUE(x && x->is_var());
  EXPECT_EQ(static_cast<cl_var *>(x)->mem, s.uc()->variables);
  EXPECT_EQ(x->kind, 'u');
  EXPECT_EQ(s.run("var v rom 0x10 7 3"), "");
  cl_var *v = static_cast<cl_var *>(s.uc()->vars->find("v"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->bit_high, 7);
  EXPECT_EQ(v->bit_low, 3);
  // The bit numbers may come in either order, and the larger one ends up in bit_high. The variable
  // has to be looked up again afterwards, since the earlier pointer belongs to the replaced one.
  EXPECT_EQ(s.run("var v rom 0x10 3 7"), "");   // replaces the first v
  v = static_cast<cl_var *>(s.uc()->vars->find("v"));
  EXPECT_EQ(v->bit_high, 7);
  EXPECT_EQ(v->bit_low, 3);
  EXPECT_EQ(s.run("var w rom 0x10 32"), "max bit number is 32\n");
  EXPECT_EQ(s.run("var w rom 0x10000"), "invalid address\n");
  s.run("memory create chip rom_chip2 16");
  EXPECT_EQ(s.run("var w rom_chip2 0"), "rom_chip2 is not address space\n");
  // None of the three refused commands may leave a half-made w behind.
  EXPECT_EQ(s.uc()->vars->find("w"), nullptr);
  s.uc()->rom()->write(0x10, 0xa8);
  EXPECT_EQ(s.run("var cellv rom 0x10"), "");
  // cellv names no bits, so it stands for the whole cell: 0xa8 is 10 * 16 + 8 = 168.
  EXPECT_EQ(s.run("expression cellv"), "168\n");
  EXPECT_EQ(s.run("rmvar v"), "");
  EXPECT_EQ(s.uc()->vars->find("v"), nullptr);
  // Removing a name that is already gone is not an error.
  EXPECT_EQ(s.run("rmvar v"), "");
  EXPECT_EQ(s.run("rmvar"), syntax_line("rmvar name", "Remove variable"));
  EXPECT_EQ(s.run("var"), syntax_line("var name [memory addr [bit_nr]]", "Create new variable"));
  EXPECT_EQ(s.run("rmvar PC"), "");   // a register's variable goes too
  EXPECT_EQ(s.uc()->vars->find("PC"), nullptr);
}

TEST(Variables, VacantCellsOfTheVariableSpaceThenNoSpace)
{
  cmd_session s(core::hc12);
  cl_memory *space = s.uc()->variables;
  ASSERT_TRUE(space);
  const unsigned size = unsigned(space->get_size());
  // Each variable takes one cell, so exactly size of them fill the space. Stopping at the first
  // failure matters, because the checks below assume that it is full.
  for (unsigned i = 0; i < size; i++)
    ASSERT_EQ(s.run("var v" + std::to_string(i)), "") << i;
  cl_var *v2 = static_cast<cl_var *>(s.uc()->vars->find("v2"));
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->addr, space->lowest_valid_address() + 2);
  EXPECT_EQ(s.run("var more"), "no space\n");
  // Removing v1 frees the cell at offset 1, and the next variable must reuse it. The refused
  // attempt just before must not have claimed the name.
  s.run("rmvar v1");
  EXPECT_EQ(s.run("var more"), "");
  EXPECT_EQ(static_cast<cl_var *>(s.uc()->vars->find("more"))->addr,
            space->lowest_valid_address() + 1);
}

TEST(Variables, ABitVariableOnTheStorageSpaceDumpsOneBitLine)
{
  cmd_session s(core::da660);
  ASSERT_TRUE(s.uc()->find_memory("eeprom"));
  EXPECT_EQ(s.run("var e eeprom 4 6 2"), "");
  const std::string out = s.run("dump e");
  // An empty answer would slip through the next check: find would return npos, and size() - 1
  // would wrap to the same value.
  EXPECT_NE(out, "");
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;   // one line
  EXPECT_EQ(s.run("dump /h e"), "Format options may not be specified for bits\n");
}

}  // namespace
