// Seeded random texts through the command-line splitter and the
// expression evaluator: whatever the text, no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "console/expression.h"
#include "console/tests/fixture_uc.h"

namespace {

// Counts the errors, so the test can tell that some texts really were rejected.
struct silent : cl_expr_messages
{
  void parser_error(const char *) override { count++; }
  int count = 0;
};

// Keeps a random > in a text from redirecting output to a file named by the text around it.
struct quiet_console : cl_console_sout
{
  using cl_console_sout::cl_console_sout;
  void redirect_output(const char *, const char *) override { redirects++; }
  int redirects = 0;
};

// Joins up to max_len whole pieces rather than single characters, so that operators, unclosed
// quotes and half-open brackets turn up often. The text may be empty.
std::string random_text(std::mt19937 &gen, size_t max_len)
{
  static const char *pieces[] = {
    "rom", "x", "v", "a", "b", "rom_chip", "int", "(", ")", "[", "]", ".", ":", "?", ",",
    "=", "+=", ">>=", "<<=", "++", "--", "-", "+", "*", "/", "%", "&", "&&", "|", "||",
    "^", "~", "!", "<", ">", "==", "!=", "0", "1", "7", "0x", "0b1", "$f", "'", "\"",
    "\\", "'a'", "#", ";", " ", "\t", "0x7fffffff", "-2147483648", "$(", "timer", "[7:4]",
    "\r", "\v", "\xff", "09", "0B1", "foo",
  };
  // Both bounds are included, hence the - 1.
  std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof *pieces - 1);
  std::uniform_int_distribution<size_t> len(0, max_len);
  std::string s;
  for (size_t n = len(gen); n > 0; n--)
    s += pieces[piece(gen)];
  return s;
}

TEST(RandomText, SplitterAndEvaluatorSurviveAnyText)
{
  cl_app app;
  fixture::simulator sim(&app);
  sim.init();
  // A fixed seed repeats the same texts, so a failure can be reproduced.
  std::mt19937 gen(20261219);
  silent msgs;
  quiet_console con(&app);
  const char *syntaxes[] = { "", "n", "s", "a", "b", "c", "h", "m", "d", "D", "nD", "mab", "sss" };
  for (int i = 0; i < 20000; i++) {
    std::string t = random_text(gen, 24);
    uint32_t v = 0;
    int r = parse_expression(t.c_str(), sim.uc(), &msgs, &v);
    ASSERT_TRUE(r == expr_accepted || r == expr_syntax_error) << t;
    // The leading w is a fixed first word, so the random text never starts the line.
    cl_cmdline line(&app, ("w " + t).c_str(), &con);
    line.init();
    // Each syntax is tried with a controller and with none on the same parsed line, so one match
    // must leave the line usable for the next.
    for (const char *s : syntaxes) {
      line.syntax_match(sim.uc(), s);
      line.syntax_match(nullptr, s);
    }
    line.token_length(t.c_str());
    line.copy_token(t.c_str());
    if (line.restart())
      line.syntax_match(sim.uc(), "D");
  }
  EXPECT_GT(msgs.count, 0);
}

}  // namespace
