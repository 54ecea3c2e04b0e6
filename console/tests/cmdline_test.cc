/*
 * Feeds text to cl_cmdline and checks what comes out: command name, typed parameters, raw tokens,
 * the rest after a semicolon, messages and redirections. Tests build a line, call init() to split
 * it and only then query it or match it against a syntax string; the token helpers alone are used
 * without init(). Parsed parameters are turned into short strings so that whole argument lists fit
 * in tables. A console that records instead of redirecting catches the side effects, and the later
 * tests add a simulated controller, which some syntax letters need.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "console/tests/fixture_uc.h"

namespace {

// Collects messages and the redirections asked for.
struct recording_console : cl_console_sout
{
  using cl_console_sout::cl_console_sout;
  // Overrides the real redirection, so nothing is opened. The brackets keep several requests apart
  // and make an empty file name visible, as in "[|w]".
  void redirect_output(const char *fname, const char *mode) override
  {
    redirects += std::string("[") + fname + "|" + mode + "]";
  }
  // Only ever appended to, so a console must not be reused between cases.
  std::string redirects;
};

// Writes a parameter as a type letter and its value, going down into the parts of compound ones:
// "mem[5].3" becomes b(a(y'mem',i5),i3,-).
std::string describe(cl_cmd_arg *a)
{
  // An absent part, such as the range of a single bit address, shows as "-".
  if (!a)
    return "-";
  if (auto *b = dynamic_cast<cl_cmd_bit_arg *>(a))
    return "b(" + describe(b->address_part) + "," + describe(b->bit_part) + "," +
           describe(b->range_part) + ")";
  if (auto *r = dynamic_cast<cl_cmd_array_arg *>(a))
    return "a(" + describe(r->name_part) + "," + describe(r->index_part) + ")";
  if (dynamic_cast<cl_cmd_int_arg *>(a))
    return "i" + std::to_string(a->int_value);
  if (dynamic_cast<cl_cmd_str_arg *>(a))
    return std::string("s'") + a->get_svalue() + "'";
  // Whatever none of the casts recognised is shown as a plain word. Its text may be null, which
  // must not be added to a std::string.
  return std::string("y'") + (a->get_svalue() ? a->get_svalue() : "") + "'";
}

// One input line with what splitting it must yield. The args string is the describe() form of the
// parameters, joined by blanks.
struct split_case
{
  const char *line;
  // Null demands has_name() to be false. That differs from an empty line, whose name is "\n".
  const char *word;   // null: none
  const char *args;
  const char *rest;   // null: none
  const char *messages;
  const char *redirects;
};

TEST(CommandLine, SplittingTable)
{
  // Numbers are read as far as they make sense: "0b12" stops at the 2 and gives 1, "017" is octal
  // 15, "-x" gives 0. Values beyond 32 signed bits are clamped, so 0xffffffff becomes 2147483647.
  // In "P1[7:4]" the second number is the bit part and the first the range part. A redirection
  // takes its file name only when it follows directly; after "> " the name is empty and "out.txt"
  // is parsed as a bit address.
  const split_case cases[] = {
    { "", "\n", "", nullptr, "", "" },
    { "\n", "\n", "", nullptr, "", "" },
    { "  \n", "\n", "", nullptr, "", "" },
    { " ,\t, ", nullptr, "", nullptr, "", "" },
    { "# all comment", nullptr, "", nullptr, "", "" },
    { " ; next", nullptr, "", " next", "", "" },
    { "dump 0x10 20 ; pc", "dump", "i16 i20", " pc", "", "" },
    { "echo a # b", "echo", "y'a'", nullptr, "", "" },
    { "echo a#b", "echo", "y'a'", nullptr, "", "" },
    { "n 0b101 0b -5 +5 -x", "n", "i5 i0 i-5 i5 i0", nullptr, "", "" },
    { "n 0x100000000 -0x80000001 0xffffffff 2147483648", "n",
      "i2147483647 i-2147483648 i2147483647 i2147483647", nullptr, "", "" },
    { "n 017 0b12", "n", "i15 i1", nullptr, "", "" },
    { "q \"a b\"", "q", "s'a b'", nullptr, "", "" },
    { "q \"x\\\"y\" z", "q", "s'x\\\"y' y'z'", nullptr, "", "" },
    { "q \"a;b#c\" d", "q", "s'a;b#c' y'd'", nullptr, "", "" },
    { "q \"abc", "q", "s'abc'", nullptr, "Unterminated string", "" },
    { "q \"ab\\", "q", "s'ab\\'", nullptr, "Unterminated string", "" },
    { "b P1.3 .5", "b", "b(y'P1',i3,-) y'.5'", nullptr, "", "" },
    { "b P1[7:4]", "b", "b(y'P1',i4,i7)", nullptr, "", "" },
    { "b mem[5] mem[5].3", "b", "a(y'mem',i5) b(a(y'mem',i5),i3,-)", nullptr, "", "" },
    { "b mem[2][7:4] 0x10.7 v.x", "b", "b(a(y'mem',i2),i4,i7) b(i16,i7,-) b(y'v',y'x',-)",
      nullptr, "", "" },
    { "b mem[", "b", "", nullptr, "Incomplete array", "" },
    { "b mem[5", "b", "", nullptr, "Missing ']' in array index", "" },
    { "b mem[] x", "b", "y'x'", nullptr, "Incomplete array index", "" },
    { "b P1[7:4", "b", "", nullptr, "Incomplete bit address", "" },
    { "b P1.", "b", "", nullptr, "Incomplete bit address", "" },
    { "dump >out.txt", "dump", "", nullptr, "", "[out.txt|w]" },
    { "dump >>out.txt 5", "dump", "i5", nullptr, "", "[out.txt|a]" },
    { "dump > out.txt", "dump", "b(y'out',y'txt',-)", nullptr, "", "[|w]" },
    { "dump >\"a b\\tc\";x", "dump", "", "x", "", "[a b\tc|w]" },
    { "e $(a", "e", "y'$(a'", nullptr, "Syntax error: unbalanced command expansion", "" },
    { "e $(a) \\$(b", "e", "y'$(a)' y'\\$(b'", nullptr, "", "" },
    { "e $(a))", "e", "y'$(a))'", nullptr, "Syntax error: unbalanced command expansion", "" },
  };
  cl_app app;
  for (const split_case &c : cases) {
    // A fresh console for each case, so messages and redirections of an earlier line cannot show
    // up in this one.
    recording_console con(&app);
    cl_cmdline cl(&app, c.line, &con);
    cl.init();
    if (c.word)
      EXPECT_STREQ(cl.get_name(), c.word) << c.line;
    else
      EXPECT_FALSE(cl.has_name()) << c.line;
    std::string args;
    for (int i = 0; i < cl.param_count(); i++)
      args += (i ? " " : "") + describe(cl.param(i));
    EXPECT_EQ(args, c.args) << c.line;
    if (c.rest)
      EXPECT_STREQ(cl.get_rest(), c.rest) << c.line;
    else
      EXPECT_EQ(cl.get_rest(), nullptr) << c.line;
    EXPECT_STREQ(con.get_text(), c.messages) << c.line;
    EXPECT_EQ(con.redirects, c.redirects) << c.line;
  }
}

// Tokens hold the source text, while parameters hold the parsed form, so the two lists can differ
// in length.
TEST(CommandLine, EmptyLineAndTokensKeepTheRawText)
{
  cl_app app;
  cl_cmdline empty(&app, "", nullptr);
  empty.init();
  EXPECT_TRUE(empty.is_empty_line());
  // The null console means the incomplete "mem[" has nowhere to report to; splitting must go on
  // regardless.
  cl_cmdline cl(&app, "w \"q\\n\" mem[ >x 5 ; y", nullptr);
  cl.init();
  EXPECT_FALSE(cl.is_empty_line());
  // The redirection leaves no token, but "mem[" does although it produces no parameter. That gives
  // three tokens and two parameters, so param(2) is null below.
  ASSERT_EQ(cl.tokens->count, 3);
  EXPECT_STREQ(static_cast<char *>(cl.tokens->at(0)), "q\\n");
  EXPECT_STREQ(static_cast<char *>(cl.tokens->at(1)), "mem[");
  EXPECT_STREQ(static_cast<char *>(cl.tokens->at(2)), "5");
  EXPECT_STREQ(cl.get_command_text(), "w \"q\\n\" mem[ >x 5 ");
  EXPECT_EQ(cl.param(-1), nullptr);
  EXPECT_EQ(cl.param(2), nullptr);
  // An index past the end appends. The parameters go from q, 5 to q, 5, 7 and, after the insertion
  // at 0, to 6, q, 5, 7.
  cl.insert_param(9, new cl_cmd_int_arg(7));
  cl.insert_param(0, new cl_cmd_int_arg(6));
  EXPECT_EQ(cl.param(0)->int_value, 6);
  EXPECT_EQ(cl.param(2)->int_value, 5);
  EXPECT_EQ(cl.param(3)->int_value, 7);
  // Makes the text after the semicolon the current command and returns false once there is none
  // left.
  EXPECT_TRUE(cl.shift_rest());
  EXPECT_STREQ(cl.get_command_text(), " y");
  EXPECT_FALSE(cl.shift_rest());
}

// The length counts source characters, quotes and backslashes included, while the copy has them
// resolved: "x\"y" with its quotes is 6 long and copies to x"y.
TEST(CommandLine, TokenLengthAndCopyOnQuotedTargets)
{
  cl_app app;
  cl_cmdline cl(&app, "", nullptr);
  const struct { const char *text; int length; const char *value; } cases[] = {
    { "", 0, "" },
    { "out.txt rest", 7, "out.txt" },
    { "a;b", 1, "a" },
    { "a#b", 3, "a#b" },
    { "\"\"", 2, "" },
    { "\"a b\" c", 5, "a b" },
    { "\"x\\\"y\"z", 6, "x\"y" },
    { "\"\\a\\b\\e\\f\\n\\r\\t\\v\\'\\q\"", 22, "\a\b\033\f\n\r\t\v'q" },
    { "\"open", 5, "open" },
    { "\"end\\", 5, "end" },
  };
  for (auto &c : cases) {
    EXPECT_EQ(cl.token_length(c.text), c.length) << c.text;
    EXPECT_STREQ(cl.copy_token(c.text).c_str(), c.value) << c.text;
  }
  EXPECT_EQ(cl.token_length(nullptr), 0);
}

TEST(CommandLine, SyntaxMatchAndDataLists)
{
  cl_app app;
  // Returns a line already split. The pointer keeps it alive while its parameters are examined.
  auto line = [&](const char *text) {
    auto *c = new cl_cmdline(&app, text, nullptr);
    c->init();
    return std::unique_ptr<cl_cmdline>(c);
  };
  EXPECT_TRUE(line("x")->syntax_match(nullptr, ""));
  EXPECT_FALSE(line("x 1")->syntax_match(nullptr, ""));
  EXPECT_FALSE(line("x")->syntax_match(nullptr, "n"));
  // A null syntax matches nothing, even when there are no parameters; "" is the way to ask for
  // none.
  EXPECT_FALSE(line("x")->syntax_match(nullptr, nullptr));
  EXPECT_FALSE(line("x a b c")->syntax_match(nullptr, "ss"));
  EXPECT_FALSE(line("x a")->syntax_match(nullptr, "ss"));
  EXPECT_TRUE(line("x a b")->syntax_match(nullptr, "ss"));
  EXPECT_TRUE(line("x anything")->syntax_match(nullptr, "a"));
  EXPECT_FALSE(line("x sym")->syntax_match(nullptr, "n"));
  EXPECT_TRUE(line("x sym")->syntax_match(nullptr, "d"));   // a word's value is 0
  EXPECT_TRUE(line("x 5 \"s\" q")->syntax_match(nullptr, "nsz"));
  auto l = line("x 3 q");
  EXPECT_TRUE(l->syntax_match(nullptr, "ns"));
  EXPECT_STREQ(l->matched_syntax, "ns");
  EXPECT_EQ(l->param(0)->converted.number, 3u);
  EXPECT_STREQ(l->param(1)->converted.string.text, "q");

  auto d = line("x 1 \"AB\" 2");
  ASSERT_TRUE(d->syntax_match(nullptr, "D"));
  cl_cmd_arg *first = d->param(0);
  // Stops the test before four elements are read from the array below.
  ASSERT_EQ(first->converted.data.count, 4);
  EXPECT_EQ(std::vector<int32_t>(first->converted.data.array, first->converted.data.array + 4),
            (std::vector<int32_t>{ 1, 65, 66, 2 }));
  auto o = line("x 7 \"\\0377\"");
  ASSERT_TRUE(o->syntax_match(nullptr, "nD"));
  ASSERT_EQ(o->param(1)->converted.data.count, 1);
  // Characters are stored signed: octal 377 is 255 and comes out as -1.
  EXPECT_EQ(o->param(1)->converted.data.array[0], -1);
  EXPECT_FALSE(line("x 1")->syntax_match(nullptr, "nD"));
  EXPECT_FALSE(line("x 1 2")->syntax_match(nullptr, "Dn"));
  // Starts behind the only parameter, so the list is empty, which still counts as success.
  int index = 1;
  auto e = line("x 1");
  EXPECT_TRUE(e->collect_data_list(e->param(0), &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(e->param(0)->converted.data.count, 0);
}

TEST(CommandLine, SyntaxLettersConvertWithAController)
{
  cl_app app;
  fixture::simulator sim(&app);
  sim.init();
  cl_uc *uc = sim.uc();
  auto match = [&](const char *text, const char *syntax) {
    cl_cmdline c(&app, text, nullptr);
    c.init();
    return c.syntax_match(uc, syntax);
  };
  EXPECT_TRUE(match("x x", "a"));
  EXPECT_FALSE(match("x nothing", "a"));
  EXPECT_TRUE(match("x rom", "m"));
  EXPECT_FALSE(match("x 5", "m"));
  EXPECT_TRUE(match("x pia", "h"));
  EXPECT_FALSE(match("x timer", "h"));
  EXPECT_TRUE(match("x rom[3] v", "cc"));
  EXPECT_TRUE(match("x x.3 rom[1][7:4]", "bb"));
  // Bit 3 of the same cell was accepted above; 32 is out of range.
  EXPECT_FALSE(match("x x.32", "b"));
}

// Drops the command word so that its first parameter becomes the name, as a super command needs.
// The part after the semicolon survives, and without a parameter restart() returns false.
TEST(CommandLine, RestartStepsToTheSubcommand)
{
  cl_app app;
  cl_cmdline show(&app, "show option xtal ; next", nullptr);
  show.init();
  ASSERT_TRUE(show.restart());
  EXPECT_STREQ(show.get_name(), "option");
  ASSERT_EQ(show.param_count(), 1);
  EXPECT_STREQ(show.param(0)->get_svalue(), "xtal");
  EXPECT_STREQ(show.get_rest(), " next");
  cl_cmdline conf(&app, "conf", nullptr);
  conf.init();
  EXPECT_FALSE(conf.restart());
  cl_cmdline blank(&app, "conf  ", nullptr);
  blank.init();
  EXPECT_FALSE(blank.restart());
}

}  // namespace
