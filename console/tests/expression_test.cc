/*
 * Feeds command-language texts to parse_expression and checks four things: the value, the status,
 * the messages and what the memory cells hold afterwards. The fixture gives each test a fresh
 * simulator, but cells keep their contents from one eval() to the next within a test, so the order
 * of the lines matters. messages() covers the latest eval() alone. The last test checks
 * unescape_string by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/app.h"
#include "console/expression.h"
#include "console/tests/fixture_uc.h"
#include "framework/memory.h"

namespace {

struct collected : cl_expr_messages
{
  void parser_error(const char *text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

struct Expr : ::testing::Test
{
  Expr() { sim.init(); }
  fixture::controller &uc() { return *sim.fix(); }
  cl_address_space *rom() { return uc().rom(); }
  // The value of the text, 0 when it is refused.
  int32_t eval(const char *text, int *status = nullptr)
  {
    msgs.lines.clear();
    // A refused text and a text worth 0 both come back as 0, so pass status to tell them apart.
    // The unsigned result is read as signed: 0xFFFFFFF8 becomes -8.
    uint32_t v = 0;
    int s = parse_expression(text, &uc(), &msgs, &v);
    if (status)
      *status = s;
    return s == expr_accepted ? int32_t(v) : 0;
  }
  std::string messages()
  {
    std::string s;
    for (auto &l : msgs.lines)
      s += l + ";";
    return s;
  }
  cl_app app;
  // Takes the address of app, so app must stay declared above it; members are built in this order
  // and destroyed in reverse.
  fixture::simulator sim{ &app };
  collected msgs;
};

struct expr_case
{
  const char *text;
  int32_t value;
  int status;
};

TEST_F(Expr, PrecedenceAndAssociativityOfEachLevelAgainstItsNeighbour)
{
  // Grouping decides many of these values: "5&3==3" is 5&(3==3) = 1, where (5&3)==3 would give 0,
  // and "3>2>1" is (3>2)>1 = 0.
  const expr_case cases[] = {
    { "1|2^3", 1, 0 },      { "5&3==3", 1, 0 },     { "0==2<3", 0, 0 },
    { "1<<2+1", 8, 0 },     { "3>2>1", 0, 0 },      { "1||0&&0", 1, 0 },
    { "0&&0|1", 0, 0 },     { "!0+1", 2, 0 },       { "1?2:0?3:4", 2, 0 },
    { "0?2:0?3:4", 4, 0 },  { "2*3%4", 2, 0 },      { "8-2+1", 7, 0 },
    { "-2*-3", 6, 0 },      { "~0+1", 0, 0 },       { "1,2,3", 3, 0 },
    { "(1+2)*3", 9, 0 },    { "1+2*3", 7, 0 },      { "6^3|8", 13, 0 },
    { "1!=2==1", 1, 0 },    { "2<3<<1", 1, 0 },
  };
  for (const expr_case &c : cases) {
    int s = -1;
    EXPECT_EQ(eval(c.text, &s), c.value) << c.text;
    EXPECT_EQ(s, c.status) << c.text;
  }
  // Assignment groups from the right, so b (0x22) and a (0x21) both get 3. It also binds tighter
  // than the comma: "x=1,2" stores 1 but is worth 2.
  EXPECT_EQ(eval("a=b=3"), 3);
  EXPECT_EQ(rom()->get(0x21), 3u);
  EXPECT_EQ(rom()->get(0x22), 3u);
  EXPECT_EQ(eval("x=1,2"), 2);
  EXPECT_EQ(rom()->get(0x20), 1u);
}

TEST_F(Expr, NumbersOperatorsAndCharacterLiterals)
{
  // Numbers wrap to 32 bits, so 4294967296 is 0, and a shift count is taken modulo 32, so 1<<33 is
  // 2. An octal escape needs a leading 0: '\0101' is 65, while '\101' yields its first character,
  // '1' (49). An unknown name after a complete expression ends the text quietly ("2 foo 3" is 2),
  // but on its own it is refused.
  const expr_case cases[] = {
    { "1+2*3", 7, 0 },        { "7-2-1", 4, 0 },          { "-7/2", -3, 0 },
    { "-7%2", -1, 0 },        { "1<<33", 2, 0 },          { "-8>>1", -4, 0 },
    { "0x7fffffff+1", INT32_MIN, 0 }, { "4294967296", 0, 0 }, { "$ff", 255, 0 },
    { "0xFF", 255, 0 },       { "0XfF", 255, 0 },         { "0b101", 5, 0 },
    { "017", 15, 0 },         { "0", 0, 0 },              { "09", 0, 1 },
    { "0B101", 0, 0 },        { "'A'", 65, 0 },           { "'ab'", 97, 0 },
    { "'\\0101'", 65, 0 },    { "'\\101'", 49, 0 },       { "'\\n'", 10, 0 },
    { "'\xff'", -1, 0 },      { "2 foo 3", 2, 0 },        { "foo", 0, 1 },
    { "''", 0, 1 },           { "$", 0, 1 },              { "1\r", 0, 1 },
    { "\t1 +\t2 ", 3, 0 },    { "", 0, 1 },               { "(int)5", 0, 1 },
    { "1 = 2", 0, 1 },        { "x++ ++", 0, 1 },         { "rom[1].2 += 1", 0, 1 },
    { "0xg", 0, 0 },          { "0b2", 0, 0 },            { "-2147483648/-1", INT32_MIN, 0 },
    { "-2147483648%-1", 0, 0 }, { "1 <<= 2", 0, 1 },      { "(x) = 1", 0, 1 },
    { "-x = 1", 0, 1 },       { "1 ? 2 : x = 3", 0, 1 },  { "&v", 0, 1 },
    { "(int)v", 0, 1 },       { "rom", 0, 1 },            { "integer", 0, 1 },
    { "(1", 0, 1 },           { "1)", 0, 1 },             { "rom[1", 0, 1 },
  };
  for (const expr_case &c : cases) {
    int s = -1;
    EXPECT_EQ(eval(c.text, &s), c.value) << c.text;
    EXPECT_EQ(s, c.status) << c.text;
    EXPECT_EQ(messages(), c.status ? "syntax error;" : "") << c.text;
  }
}

TEST_F(Expr, MemoryCellsBitFieldsAndVariables)
{
  rom()->set(16, 0x80);
  EXPECT_EQ(eval("rom[16]"), 128);
  // The cast extends the sign of the 8-bit cell: 0x80 reads as 128 without it and -128 with it.
  EXPECT_EQ(eval("(int)rom[16]"), -128);
  EXPECT_EQ(eval("(int)rom[17]"), 0);
  EXPECT_EQ(eval("rom[16].7"), 1);
  EXPECT_EQ(eval("rom[16][7:4]"), 8);
  EXPECT_EQ(eval("rom[16][4:7]"), 8);
  EXPECT_EQ(eval("&rom[16]"), 16);
  EXPECT_EQ(eval("&x"), 0x20);
  EXPECT_EQ(eval("rom[8*2]"), 128);
  // The bit number is a whole comma expression.
  rom()->set(1, 0x05);
  EXPECT_EQ(eval("rom[1].2 == 1"), 1);     // bit 0
  EXPECT_EQ(eval("(rom[1].2) == 1"), 1);   // bit 2
  // With bit 0 clear and bit 2 set the two readings part: the unparenthesized text asks for bit (2
  // == 1), which is bit 0.
  rom()->set(1, 0x04);
  EXPECT_EQ(eval("rom[1].2 == 1"), 0);
  EXPECT_EQ(eval("(rom[1].2) == 1"), 1);
  EXPECT_EQ(eval("rom[16].7+1"), 0);       // bit 8
  EXPECT_EQ(eval("rom[16].6,7"), 1);

  rom()->set(16, 0);
  // Assigning to a bit or a bit range yields the whole cell after the write, hence 8 and not 1. A
  // range keeps just the bits that fit: 0x1F into [3:0] stores 0xF beside the untouched 0xF0.
  EXPECT_EQ(eval("rom[16].3 = 1"), 8);
  EXPECT_EQ(rom()->get(16), 8u);
  rom()->set(16, 0xF0);
  EXPECT_EQ(eval("rom[16][3:0] = 0x1F"), 0xFF);
  EXPECT_EQ(rom()->get(16), 0xFFu);
  rom()->set(16, 0);
  EXPECT_EQ(eval("rom[16] = 0x1FF"), 0xFF);

  rom()->set(0x20, 5);
  EXPECT_EQ(eval("x++"), 5);
  EXPECT_EQ(rom()->get(0x20), 6u);
  rom()->set(0x20, 5);
  EXPECT_EQ(eval("++x"), 6);
  rom()->set(0x20, 5);
  EXPECT_EQ(eval("x += 2"), 7);
  EXPECT_EQ(eval("x--"), 7);
  EXPECT_EQ(eval("--x"), 5);
  rom()->set(1, 0);
  // && does not short-circuit: the increment happens although the left side is 0. Likewise ?:
  // below evaluates both arms, so a and b are both incremented.
  EXPECT_EQ(eval("0 && rom[1]++"), 0);
  EXPECT_EQ(rom()->get(1), 1u);
  rom()->set(0x21, 0);
  rom()->set(0x22, 0);
  EXPECT_EQ(eval("1 ? a++ : b++"), 0);
  EXPECT_EQ(rom()->get(0x21), 1u);
  EXPECT_EQ(rom()->get(0x22), 1u);
  EXPECT_EQ(eval("a = 1, a + 1"), 2);
  EXPECT_EQ(eval("++rom[1]"), 2);
  EXPECT_EQ(eval("rom[1]--"), 2);
  EXPECT_EQ(eval("(int)rom[1] + 1"), 2);

  // Compound assignments compute unsigned on the cell's value.
  const struct { const char *text; int32_t value; uint32_t cell; } compound[] = {
    { "rom[2] = 200", 200, 200 }, { "rom[2] *= 2", 144, 144 }, { "rom[2] /= 5", 28, 28 },
    { "rom[2] %= 5", 3, 3 },      { "rom[2] += 254", 1, 1 },   { "rom[2] -= 2", 255, 255 },
    { "rom[2] <<= 33", 254, 254 }, { "rom[2] >>= 4", 15, 15 }, { "rom[2] &= 6", 6, 6 },
    { "rom[2] ^= 3", 5, 5 },      { "rom[2] |= 8", 13, 13 },
  };
  // The rows depend on their order, since each starts from the cell the previous one left: 200*2 =
  // 400 is cut to 144, 144/5 = 28, 28%5 = 3. Later 255 <<= 33 shifts by 1, and 510 is cut to 254.
  for (auto &c : compound) {
    EXPECT_EQ(eval(c.text), c.value) << c.text;
    EXPECT_EQ(rom()->get(2), c.cell) << c.text;
  }
}

TEST_F(Expr, CellVariablesWrapAndShiftUnsigned)
{
  // Compound operators treat the cell as unsigned, plain ones as signed: 0xFFFFFFF8 >>= 1 gives
  // 0x7FFFFFFC, while v >> 1 gives -4. The storage is reset because each compound assignment
  // changes it.
  uc().v_storage = uint32_t(-8);
  EXPECT_EQ(eval("v"), -8);
  EXPECT_EQ(eval("v >>= 1"), 2147483644);
  uc().v_storage = uint32_t(-8);
  EXPECT_EQ(eval("v /= 2"), 2147483644);
  uc().v_storage = uint32_t(-8);
  EXPECT_EQ(eval("v >> 1"), -4);
  EXPECT_EQ(eval("v / 2"), -4);
  EXPECT_EQ(eval("v < 0"), 1);
  EXPECT_EQ(eval("v++"), -8);
  EXPECT_EQ(eval("++v"), -6);
  EXPECT_EQ(eval("v = 0x7fffffff, v += 1"), INT32_MIN);
  EXPECT_EQ(eval("v *= -1"), INT32_MIN);
}

TEST_F(Expr, DivisionByZeroAndBitAddressesReportAndGoOn)
{
  // Division by zero is reported but does not refuse the text: the quotient or remainder counts as
  // 0 and evaluation goes on, so 5%0 + 3 is 3. A compound division by zero leaves the cell as it
  // was.
  EXPECT_EQ(eval("1/0"), 0);
  EXPECT_EQ(messages(), "Division by zero.;");
  EXPECT_EQ(eval("5%0 + 3"), 3);
  EXPECT_EQ(messages(), "Division by zero.;");
  rom()->set(3, 7);
  EXPECT_EQ(eval("rom[3] /= 0"), 7);
  EXPECT_EQ(eval("rom[3] %= 0"), 7);
  EXPECT_EQ(rom()->get(3), 7u);
  EXPECT_EQ(messages(), "Division by zero.;");
  EXPECT_EQ(eval("&rom[1].0 + 1"), 0);   // the bit number is 0 + 1
  EXPECT_EQ(messages(), "Bit has no address.;");
  EXPECT_EQ(eval("(&rom[1].0) + 1"), 1);
}

TEST_F(Expr, DeepNestingIsBoundedNotRecursive)
{
  std::string open(1000, '('), close(1000, ')');
  EXPECT_EQ(eval((open + "7" + close).c_str()), 7);
  int s = 0;
  // The parentheses are never closed, yet the expected status is exhaustion and not a syntax
  // error, because the nesting limit is hit before the end of the text.
  std::string deep(20000, '(');
  EXPECT_EQ(eval((deep + "1").c_str(), &s), 0);
  EXPECT_EQ(s, expr_exhausted);
  EXPECT_EQ(messages(), "memory exhausted;");
  // The blank keeps the signs apart; "--" would be read as a decrement, which a number refuses, as
  // "--5" shows below.
  std::string minus;
  for (int i = 0; i < 20000; i++)
    minus += "- ";
  EXPECT_EQ(eval((minus + "1").c_str(), &s), 0);
  EXPECT_EQ(s, expr_exhausted);
  EXPECT_EQ(messages(), "memory exhausted;");
  std::string even;
  for (int i = 0; i < 1000; i++)
    even += "- ";
  EXPECT_EQ(eval((even + "5").c_str()), 5);
  EXPECT_EQ(eval("--5", &s), 0);
  EXPECT_EQ(s, expr_syntax_error);
}

TEST_F(Expr, WithoutControllerEveryNameEndsTheText)
{
  uint32_t v = 9;
  // Without a controller rom cannot be resolved, so the text ends after 2+3. When the name comes
  // first there is no expression before it, and the text is refused.
  EXPECT_EQ(parse_expression("2+3 rom[1]", nullptr, &msgs, &v), expr_accepted);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(parse_expression("rom[1]", nullptr, &msgs, &v), expr_syntax_error);
}

TEST(Unescape, EscapesOctalRunsAndTheLastBackslash)
{
  // Octal runs start with \0 and keep the low eight bits, so \0777 gives 0xFF. Other unknown
  // escapes just lose the backslash, and a backslash at the very end stays.
  const struct { const char *in; std::string out; } cases[] = {
    { "a\\nb", "a\nb" }, { "\\f\\r\\t\\v\\a\\b\\\"", "\f\r\t\v\a\b\"" },
    { "\\0101", "A" }, { "\\0", std::string(1, '\0') }, { "x\\0y", std::string("x\0y", 3) },
    { "\\101", "101" }, { "\\\\", "\\" }, { "\\'", "'" }, { "end\\", "end\\" },
    { "\\0777", "\xff" }, { "", "" },
  };
  for (auto &c : cases) {
    int len = -1;
    char *u = unescape_string(c.in, &len);
    // Compared by the reported length because the result can contain a NUL, as in "x\0y"; a
    // terminator still follows it. The caller owns the buffer and releases it with free().
    EXPECT_EQ(std::string(u, size_t(len)), c.out) << c.in;
    EXPECT_EQ(u[len], 0);
    free(u);
  }
}

}  // namespace
