/*
 * Checks how one word of a command line turns into a number, address, text, memory, cell, hardware
 * element or bit reference. The fixture builds a controller and parses a line with a single
 * argument; a test then asks that argument for a conversion and, if it returns true, reads the
 * result from its converted member. The same argument can be converted several times, and each
 * result is read before the next conversion is asked for. The last test leaves the fixture aside
 * and uses another simulator, where it also evaluates an expression.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/expression.h"
#include "console/tests/fixture_uc.h"
#include "framework/memory.h"
#include "mcu/controller.h"

namespace {

// Member order matters: the simulator is built from the application, and the line, which refers to
// the application too, is destroyed first.
struct Args : ::testing::Test
{
  Args() { sim.init(); }
  cl_uc *uc() { return sim.uc(); }
  // The first argument of a line "x WORD".
  cl_cmd_arg *arg(const char *word)
  {
    // Replacing the line destroys the one before it, so an argument returned earlier must not be
    // used after another call.
    line.reset(new cl_cmdline(&app, (std::string("x ") + word).c_str(), nullptr));
    line->init();
    return line->param(0);
  }
  cl_app app;
  fixture::simulator sim{ &app };
  std::unique_ptr<cl_cmdline> line;
};

TEST_F(Args, NumbersConvertToNumberAddressAndText)
{
  cl_cmd_arg *a = arg("0x1f");
  ASSERT_TRUE(a->as_number());
  EXPECT_EQ(a->converted.number, 31u);
  ASSERT_TRUE(a->as_address(uc()));
  EXPECT_EQ(a->converted.number, 31u);
  ASSERT_TRUE(a->as_string());
  // The text form is decimal whatever base was typed: 0x1f reads back as "31".
  EXPECT_STREQ(a->converted.string.text, "31");
  a = arg("-1");
  ASSERT_TRUE(a->as_string());
  EXPECT_STREQ(a->converted.string.text, "-1");
  EXPECT_EQ(a->converted.string.length, 2);
  ASSERT_TRUE(a->as_address(uc()));
  // An address is unsigned 32 bits wide, so -1 wraps to the highest one.
  EXPECT_EQ(a->converted.number, 0xFFFFFFFFu);
  // Values above the int range are clamped to 2147483647, not wrapped: 0xffffffff would otherwise
  // come out as -1.
  EXPECT_EQ(arg("0x100000000")->int_value, 2147483647);
  EXPECT_EQ(arg("0xffffffff")->int_value, 2147483647);
  EXPECT_EQ(arg("0b101")->int_value, 5);
  EXPECT_FALSE(arg("0x10")->as_memory(uc()));
  EXPECT_FALSE(arg("5")->as_hw(uc()));
  EXPECT_FALSE(arg("5")->as_cell(uc()));
}

TEST_F(Args, SymbolsNameMemoriesVariablesAndElements)
{
  cl_cmd_arg *a = arg("rom");
  EXPECT_FALSE(a->as_number());
  EXPECT_TRUE(a->as_data());   // a word's integer value is 0
  EXPECT_EQ(a->converted.number, 0u);
  ASSERT_TRUE(a->as_memory(uc()));
  EXPECT_EQ(a->converted.memory.memory, uc()->rom());
  EXPECT_EQ(a->converted.memory.address_space, uc()->rom());
  // A name sets either the address space or the chip and leaves the other null, so callers can
  // tell the two kinds of memory apart.
  EXPECT_EQ(a->converted.memory.memchip, nullptr);
  // Memory names match without regard to case.
  EXPECT_TRUE(arg("ROM")->as_memory(uc()));
  a = arg("rom_chip");
  ASSERT_TRUE(a->as_memory(uc()));
  EXPECT_NE(a->converted.memory.memchip, nullptr);
  EXPECT_EQ(a->converted.memory.address_space, nullptr);
  EXPECT_FALSE(arg("nothing")->as_memory(uc()));

  a = arg("x");
  ASSERT_TRUE(a->as_address(uc()));
  EXPECT_EQ(a->converted.number, 0x20u);
  ASSERT_TRUE(a->as_cell(uc()));
  EXPECT_EQ(a->converted.cell, uc()->rom()->get_cell(0x20));
  EXPECT_FALSE(arg("v")->as_address(uc()));   // a cell variable has no address
  // This variable is bound to a cell that belongs to the fixture, not to a place in a memory, so
  // only the cell conversion can succeed.
  a = arg("v");
  ASSERT_TRUE(a->as_cell(uc()));
  EXPECT_EQ(a->converted.cell, &sim.fix()->v_cell);
  EXPECT_FALSE(arg("nothing")->as_cell(uc()));
  EXPECT_FALSE(cl_cmd_sym_arg("").as_address(uc()));

  // Hardware: a word that begins two element names is refused.
  EXPECT_FALSE(arg("timer")->as_hw(uc()));
  EXPECT_FALSE(arg("t")->as_hw(uc()));
  // An abbreviation is enough when only one element name begins with it.
  a = arg("pi");
  ASSERT_TRUE(a->as_hw(uc()));
  EXPECT_STREQ(a->converted.hw->get_name(), "pia");
  // The index picks one of several elements with the same name; an index without an element, such
  // as 2, is refused.
  a = arg("timer[1]");
  ASSERT_TRUE(a->as_hw(uc()));
  EXPECT_EQ(a->converted.hw->number, 1);
  EXPECT_FALSE(arg("timer[2]")->as_hw(uc()));
  EXPECT_FALSE(arg("cpu")->as_hw(uc()));   // this controller has no processor element
}

TEST_F(Args, BitReferences)
{
  cl_cmd_arg *a = arg("x.3");
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.mem, uc()->rom());
  EXPECT_EQ(a->converted.bit.address, 0x20u);
  EXPECT_EQ(a->converted.bit.high, 3);
  EXPECT_EQ(a->converted.bit.low, 3);
  // A bare number has no memory of its own, so its cell is taken from rom.
  a = arg("0x10.7");
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.mem, uc()->rom());
  EXPECT_EQ(a->converted.bit.address, 0x10u);
  EXPECT_EQ(a->converted.bit.high, 7);
  // The bounds of a range may come in either order; the larger ends in high, so 4:7 and 7:4 both
  // give 7 and 4. The last form has a cell index before the range.
  for (const char *w : { "x[4:7]", "x[7:4]", "0x10[4:7]", "rom[1][7:4]" }) {
    a = arg(w);
    ASSERT_TRUE(a->as_bit(uc())) << w;
    EXPECT_EQ(a->converted.bit.high, 7) << w;
    EXPECT_EQ(a->converted.bit.low, 4) << w;
  }
  // Bit numbers end at 31; 32 is refused alone and as a bound of a range.
  EXPECT_FALSE(arg("x.32")->as_bit(uc()));
  EXPECT_FALSE(arg("x[32:1]")->as_bit(uc()));
  EXPECT_FALSE(arg("nothing.1")->as_bit(uc()));
  a = arg("x.bit");   // a bit number written as a word is 0
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.high, 0);

  a = arg("rom[0x20]");
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.mem, uc()->rom());
  EXPECT_EQ(a->converted.bit.address, 0x20u);
  // Both bounds at -1 mean that no bit was given and the reference covers the whole cell.
  EXPECT_EQ(a->converted.bit.high, -1);
  EXPECT_EQ(a->converted.bit.low, -1);
  ASSERT_TRUE(a->as_cell(uc()));
  EXPECT_EQ(a->converted.cell, uc()->rom()->get_cell(0x20));
  EXPECT_TRUE(arg("rom[x]")->as_cell(uc()));
  // The cell index is checked against the memory: 0x20 is accepted above, 0x80 is not.
  EXPECT_FALSE(arg("rom[0x80]")->as_bit(uc()));
  EXPECT_FALSE(arg("rom[0x80]")->as_cell(uc()));
  EXPECT_FALSE(arg("nomem[1]")->as_cell(uc()));
  EXPECT_FALSE(arg("rom_chip[1]")->as_cell(uc()));   // a chip has no cells
  a = arg("5");
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.mem, uc()->rom());
  EXPECT_EQ(a->converted.bit.high, -1);
  a = arg("v");
  ASSERT_TRUE(a->as_bit(uc()));
  EXPECT_EQ(a->converted.bit.mem, nullptr);   // bound to a cell only
  EXPECT_EQ(a->converted.bit.high, -1);
  EXPECT_FALSE(arg("\"s\"")->as_bit(uc()));
  EXPECT_TRUE(arg("x.3")->as_address(uc()));
  EXPECT_TRUE(arg("x.3")->as_number());   // compound words hold 0
}

TEST_F(Args, StringsResolveEscapesSymbolsKeepThem)
{
  cl_cmd_arg *a = arg("\"a\\nb\\0c\"");
  ASSERT_TRUE(a->as_string());
  // The resolved text is five characters: a, newline, b, zero, c. Because of the zero inside, the
  // length must be used and not a C string comparison.
  EXPECT_EQ(std::string(a->converted.string.text, 5), std::string("a\nb\0c", 5));
  EXPECT_EQ(a->converted.string.length, 5);
  EXPECT_TRUE(a->is_string());
  EXPECT_FALSE(a->as_number());
  // A failed conversion also clears the earlier result, so the text obtained above is gone.
  EXPECT_TRUE(a->as_bit(uc()) == false && a->converted.string.text == nullptr);
  a = arg("a\\nb");
  ASSERT_TRUE(a->as_string());
  EXPECT_STREQ(a->converted.string.text, "a\\nb");
  EXPECT_FALSE(a->is_string());
  EXPECT_FALSE(arg("rom[1]")->as_string());   // compound words have no text
}

// Gathers error texts, each closed by a semicolon, so that comparing the whole string checks their
// number and order too.
struct collected : cl_expr_messages
{
  void parser_error(const char *text) override { lines += std::string(text) + ";"; }
  std::string lines;
};

TEST(OnDa660, CpuIsRefusedAndBitsHaveNoAddress)
{
  cl_app app;
  xt_sim sim(&app);
  ASSERT_EQ(sim.init(), 0);
  cl_cmdline line(&app, "x cpu", nullptr);
  line.init();
  EXPECT_FALSE(line.param(0)->as_hw(sim.uc()));
  collected msgs;
  // Not zero at the start, so the 0 below must come from the parser. The expression is accepted
  // even though an error is reported, which means the status alone does not reveal the problem.
  uint32_t v = 5;
  EXPECT_EQ(parse_expression("&rom[1].0", sim.uc(), &msgs, &v), expr_accepted);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(msgs.lines, "Bit has no address.;");
}

}  // namespace
