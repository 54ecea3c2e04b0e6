/*
 * Checks the terminal escape sequences made from colour specifications, and the factors of unit
 * prefixes. A specification is turned into text through the options of the current application, so
 * each colour test first builds an application that installs itself as the current one. Exact
 * strings are compared, which fixes the order too: attributes, then background, then foreground.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/color_name.h"
#include "framework/options.h"
#include "framework/tests/test_support.h"

namespace {

// An application with the three options the colour specifications read.
struct color_app : plain_app
{
  color_app()
  {
    options->add_option(bg = new cl_string_option(this, "color_bg", ""));
    options->add_option(fg = new cl_string_option(this, "color_fg", ""));
    options->add_option(bw = new cl_bool_option(this, "black_and_white", ""));
    bg->set_value_text("black");
    fg->set_value_text("white");
    current_application = this;
  }
  // Clears the global pointer, so that no later test reaches a dead application.
  ~color_app() override { current_application = nullptr; }
  cl_option *bg, *fg, *bw;
};

// A null result becomes "". The temporary lives until the returned string has been built from its
// text.
std::string escape(const char *spec) { return color_spec_escape(spec).c_str() ? color_spec_escape(spec).c_str() : ""; }

TEST(ColorSpec, ExamplesGiveTheirExactSequences)
{
  color_app app;
  struct row
  {
    const char *spec;
    const char *escape;
  };
  // Colours count from the left, foreground before background, and bright ones use the 90 and 100
  // ranges, so "bwhite" is 97. "#12" fills red only, 0x12 being 18.
  const row rows[] = {
    { "bwhite:black", "\33[40m\33[97m" },
    { "b:yellow:black", "\33[1m\33[40m\33[33m" },
    { "red", "\33[40m\33[31m" },
    { "#ff8000:#000000", "\33[48;2;0;0;0m\33[38;2;255;128;0m" },
    { "uk:red", "\33[4m\33[5m\33[40m\33[31m" },
    { "purple", "\33[40m\33[37m" },
    { "purple:violet", "\33[40m\33[37m" },
    // Every attribute letter, in any case, in the fixed output order.
    { "LcOdUiFb:green", "\33[1m\33[2m\33[3m\33[4m\33[21m\33[9m\33[53m\33[5m\33[40m\33[32m" },
    // "bold" is b, o, l and d; a word that is a colour is no attribute.
    { "bold:blue", "\33[1m\33[21m\33[53m\33[5m\33[40m\33[34m" },
    { "bblue:bred:green", "\33[42m\33[94m" },
    { " cyan : white ", "\33[47m\33[36m" },
    { "#12", "\33[40m\33[38;2;18;0;0m" },
    { "xyz:#zz", "\33[40m\33[38;2;0;0;0m" },
    { "", "" },
  };
  for (const row &r : rows)
    EXPECT_EQ(escape(r.spec), r.escape) << r.spec;
  EXPECT_EQ(escape(nullptr), "");
}

TEST(ColorSpec, DefaultsFollowTheOptions)
{
  color_app app;
  app.bg->set_value_text("bblue");
  // An unknown word as the default foreground gives no foreground sequence, while the bright blue
  // background gives 104.
  app.fg->set_value_text("nonsense");
  EXPECT_EQ(escape("b"), "\33[1m\33[104m");          // no foreground at all
  app.bg->set_value_text("");
  EXPECT_EQ(escape("red"), "\33[47m\33[31m");        // white without black_and_white
  app.bw->set_bool(true);
  EXPECT_EQ(escape("red"), "\33[40m\33[31m");
  current_application = nullptr;
  EXPECT_EQ(escape("red"), "\33[47m\33[31m");        // no application: white, no foreground default
  EXPECT_EQ(escape("i"), "\33[3m\33[47m");
  // Put back so that the global matches the living object until its destructor clears it.
  current_application = &app;
}

// Case matters: "Mi" is 1048576, but "mi" is the prefix "m" with "i" left over. An unknown prefix
// gives factor 1 and leaves the whole text.
TEST(UnitPrefix, FactorsAndRest)
{
  struct row
  {
    const char *text;
    double factor;
    int rest;   // offset of the rest in the text
  };
  const row rows[] = {
    { "us", 1e-6, 1 },        { "\xC2\xB5s", 1e-6, 2 }, { "\xC2\xB5", 1e-6, 2 },
    { "Mi", 1048576.0, 2 },    { "s", 1, 0 },            { "mi", 1e-3, 1 },
    { "", 1, 0 },              { "fs", 1e-15, 1 },       { "ps", 1e-12, 1 },
    { "ns", 1e-9, 1 },         { "ms", 1e-3, 1 },        { "kis", 1024.0, 2 },
    { "Gi", 1073741824.0, 2 }, { "Ti", 1099511627776.0, 2 },
    { "Pi", 1125899906842624.0, 2 },
    { "k", 1e3, 1 },           { "Ms", 1e6, 1 },         { "G", 1e9, 1 },
    { "T", 1e12, 1 },          { "P", 1e15, 1 },         { "K", 1, 0 },
    { "xi", 1, 0 },            { "\xC2", 1, 0 },         { "Ki", 1, 0 },
  };
  for (const row &r : rows) {
    const char *rest = nullptr;
    EXPECT_EQ(unit_prefix_factor(r.text, &rest), r.factor) << r.text;
    // Compares pointers, so the rest must lie inside the given text. The micro sign takes two
    // bytes, hence its offset of 2.
    EXPECT_EQ(rest, r.text + r.rest) << r.text;
  }
}

}  // namespace
