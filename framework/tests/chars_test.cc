/*
 * Pins down the string class and the colour words built on it. The string tests follow who owns
 * the text, where formatted output is cut, how tokens move the read position, and how numbers are
 * read from imperfect text. Null and empty text are kept apart throughout, since comparisons treat
 * them as different. The last test parses single colour words and "#" values into codes and
 * components.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/chars.h"
#include "framework/color_name.h"

namespace {

TEST(Chars, OwnershipAndAssignment)
{
  const char *lent = "lent";
  // A borrowed string keeps the caller's pointer, while the plain constructor makes its own copy.
  chars b(chars_borrow, lent);
  EXPECT_EQ(b.c_str(), lent);
  EXPECT_FALSE(b.is_owned());
  chars c(lent);
  EXPECT_NE(c.c_str(), lent);
  EXPECT_TRUE(c.is_owned());

  chars self("same");
  // Self-assignment must not free the text before copying it.
  self = self;
  EXPECT_STREQ(self.c_str(), "same");
  self.assign(nullptr);
  EXPECT_EQ(self.c_str(), nullptr);
  EXPECT_EQ(self.len(), 0);

  chars copy(c);
  EXPECT_STREQ(copy.c_str(), "lent");
  EXPECT_NE(copy.c_str(), c.c_str());

  chars joined = chars("ab") + "cd";
  EXPECT_STREQ(joined.c_str(), "abcd");
  EXPECT_EQ(joined.len(), 4);
  // Adding null to a null string stays null and does not become "".
  EXPECT_EQ((chars() + nullptr).c_str(), nullptr);
  joined.append(nullptr);
  joined.append_char('e');
  joined.append_format("%d", 12);
  EXPECT_STREQ(joined.c_str(), "abcde12");
}

TEST(Chars, FormattingIsCutAt998)
{
  std::string long_text(1200, 'x');
  chars f("", "%s", long_text.c_str());
  // The limit holds for each formatting call and not for the whole string, so appending to "ab"
  // gives 2 + 998.
  EXPECT_EQ(f.len(), 998);
  chars g;
  g.format("%s!", long_text.c_str());
  EXPECT_EQ(g.len(), 998);
  chars h("ab");
  h.append_format("%s", long_text.c_str());
  EXPECT_EQ(h.len(), 2 + 998);

  // This call has no such limit, and the caller releases the result with free().
  char *any = alloc_printf("%s", long_text.c_str());
  EXPECT_EQ(strlen(any), 1200u);
  free(any);
}

TEST(Chars, Tokens)
{
  chars line("  load  file.hex ");
  EXPECT_STREQ(line.token(" \t").c_str(), "load");
  EXPECT_STREQ(line.token(" \t").c_str(), "file.hex");
  // Leading and trailing blanks give no empty tokens; at the end the token is empty and the
  // position equals the length.
  EXPECT_EQ(line.token(" \t").len(), 0);
  EXPECT_EQ(line.read_position(), line.len());
  chars same("a b");
  // Without delimiters nothing is taken and the position does not move.
  EXPECT_EQ(same.token("").len(), 0);
  EXPECT_EQ(same.read_position(), 0);
}

TEST(Chars, Substrings)
{
  chars t("abcdef");
  EXPECT_STREQ(t.substr(2, 3).c_str(), "cde");
  // A count that runs past the end is clipped to the two characters left.
  EXPECT_STREQ(t.substr(4, 10).c_str(), "ef");
  EXPECT_EQ(t.substr(6, 1).len(), 0);
  EXPECT_EQ(t.substr(1, 0).len(), 0);
  EXPECT_EQ(chars().substr(0, 1).len(), 0);
}

TEST(Chars, NumberReading)
{
  struct int_case
  {
    const char *text;
    int value;
  };
  // Reading stops at the first digit foreign to the base: "019" is octal and gives 1. Values too
  // large are held at 0x7fffffff, with the sign applied afterwards.
  for (int_case c : {int_case{"0x1F", 31}, {"-0b101", -5}, {"017", 15}, {"0o17", 15},
                     {"0d19", 19}, {"+42", 42}, {"0", 0}, {"", 0}, {"12abc", 12},
                     {"0X7fffffff", 0x7fffffff}, {"0x1FFFFFFFF", 0x7fffffff},
                     {"-0x80000000", -0x7fffffff}, {"0b102", 2}, {"019", 1}})
    EXPECT_EQ(chars(c.text).int_value(), c.value) << c.text;

  struct hex_case
  {
    const char *text;
    uint64_t hex;
    uint32_t digits;
  };
  // hex_value() stops at "z", while hex_digits_value() counts it as a zero digit, giving 0x1F09,
  // and keeps only the low 32 bits.
  for (hex_case c : {hex_case{"1fz9", 0x1F, 0x1F09}, {"", 0, 0}, {"FFFFFFFFF", 0xFFFFFFFFFull, 0xFFFFFFFF},
                     {"g", 0, 0}, {"aB", 0xAB, 0xAB}}) {
    EXPECT_EQ(chars(c.text).hex_value(), c.hex) << c.text;
    EXPECT_EQ(chars(c.text).hex_digits_value(), c.digits) << c.text;
  }
  EXPECT_EQ(chars().hex_value(), 0u);
}

TEST(Chars, Comparisons)
{
  EXPECT_TRUE(chars("Black").equal_nocase("BLACK"));
  EXPECT_FALSE(chars("blac").equal_nocase("black"));
  // Null equals null only, not "".
  EXPECT_TRUE(chars().equal_nocase(nullptr));
  EXPECT_FALSE(chars("x").equal_nocase(nullptr));
  EXPECT_FALSE(chars().equal_nocase(""));
  EXPECT_TRUE(str_equal(nullptr, nullptr));
  EXPECT_FALSE(str_equal(nullptr, ""));
  EXPECT_TRUE(str_equal("a", "a"));
}

TEST(ColorName, Words)
{
  cl_color_name bred;
  bred.parse(chars(" bred "));
  EXPECT_TRUE(bred.valid);
  EXPECT_EQ(bred.code, 1);
  EXPECT_TRUE(bred.bright);

  cl_color_name rgb;
  rgb.parse(chars("#ff8000"));
  EXPECT_TRUE(rgb.valid);
  EXPECT_TRUE(rgb.given_as_rgb);
  EXPECT_EQ(rgb.red, 255);
  EXPECT_EQ(rgb.green, 128);
  EXPECT_EQ(rgb.blue, 0);

  cl_color_name shortrgb;
  // Set beforehand to show that "#f" changes red alone.
  shortrgb.green = 7;
  shortrgb.blue = 9;
  shortrgb.parse(chars("#f"));
  EXPECT_EQ(shortrgb.red, 15);
  EXPECT_EQ(shortrgb.green, 7);
  EXPECT_EQ(shortrgb.blue, 9);

  cl_color_name unknown;
  unknown.parse(chars("purple"));
  unknown.parse(chars(""));
  EXPECT_FALSE(unknown.valid);

  cl_color_name white;
  white.parse(chars("white"));
  EXPECT_EQ(white.code, 7);
  EXPECT_FALSE(white.bright);
}

}  // namespace
