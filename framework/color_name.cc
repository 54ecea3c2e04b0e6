/*
 * Turns colour words and attribute letters into terminal escape sequences, and reads unit prefixes
 * of numbers. color_spec_escape splits its specification at colons and gives each field to
 * cl_color_name::parse; a field that is no colour may still set attributes. Application options
 * supply the starting colours, which the fields then override. Nothing is written to the result
 * until the whole specification has been read, so the output order does not depend on the field
 * order.
 */
#include "framework/color_name.h"

#include <cctype>
#include <cstring>
#include <string>

#include "framework/app_base.h"

const color_name_entry color_names[16] = {
  {"black", 0, false},   {"bblack", 0, true},
  {"red", 1, false},     {"bred", 1, true},
  {"green", 2, false},   {"bgreen", 2, true},
  {"yellow", 3, false},  {"byellow", 3, true},
  {"blue", 4, false},    {"bblue", 4, true},
  {"magenta", 5, false}, {"bmagenta", 5, true},
  {"cyan", 6, false},    {"bcyan", 6, true},
  {"white", 7, false},   {"bwhite", 7, true},
};

void cl_color_name::parse(chars word)
{
  if (word.len() == 0)
    return;
  const char *t = word.c_str();
  while (*t && isspace((unsigned char)*t))
    t++;
  chars w(t);
  int len = w.len();
  // Trailing blanks are overwritten in the private copy; len still counts them, and substr returns
  // an empty text for a start on such a zero.
  if (char *b = w.buffer())
    for (int i = len - 1; i >= 0 && isspace((unsigned char)b[i]); i--)
      b[i] = 0;
  const char *s = w.c_str() ? w.c_str() : "";
  if (s[0] == '#') {
    given_as_rgb = true;
    // "#ff8000" gives 255, 128 and 0. In a shorter word, components without digits keep their
    // earlier value or become 0.
    red = int(w.substr(1, 2).hex_digits_value());
    if (len > 3)
      green = int(w.substr(3, 2).hex_digits_value());
    if (len > 5)
      blue = int(w.substr(5, 2).hex_digits_value());
    valid = true;
    return;
  }
  for (const color_name_entry &e : color_names)
    if (strcmp(e.name, s) == 0) {
      valid = true;
      code = e.code;
      bright = e.bright;
      return;
    }
}

namespace {

// Attribute letters in output order, with their sequences.
struct attribute
{
  const char *letters;
  const char *escape;
};

const attribute attributes[] = {
  { "b", "\33[1m" },  { "f", "\33[2m" },  { "i", "\33[3m" },  { "u", "\33[4m" },
  { "d", "\33[21m" }, { "c", "\33[9m" },  { "o", "\33[53m" }, { "kl", "\33[5m" },
};

// base is 30 for the foreground and 40 for the background. Bright colours lie 60 higher: "bred" as
// foreground is 1 + 30 + 60 = 91. An invalid colour adds nothing, leaving the terminal's current
// one.
void append_color(chars &out, const cl_color_name &c, int base)
{
  if (!c.valid)
    return;
  if (c.given_as_rgb)
    out.append_format("\33[%d;2;%d;%d;%dm", base == 40 ? 48 : 38, c.red, c.green, c.blue);
  else
    out.append_format("\33[%dm", c.code + (c.bright ? base + 60 : base));
}

void take_color(cl_color_name &to, const cl_color_name &from)
{
  to.valid = from.valid;
  to.code = from.code;
  to.bright = from.bright;
  to.given_as_rgb = from.given_as_rgb;
  to.red = from.red;
  to.green = from.green;
  to.blue = from.blue;
}

}  // namespace

chars color_spec_escape(const char *spec)
{
  chars out;
  if (!spec || !*spec)
    return out;
  cl_color_name bg, fg;
  // Without the option, the background falls back to black or white; the foreground has no such
  // fallback and may stay invalid.
  chars bg_text = current_application ? current_application->option_text("color_bg") : chars();
  if (bg_text.empty())
    bg_text = current_application && current_application->black_and_white() ? "black" : "white";
  bg.parse(bg_text);
  if (current_application)
    fg.parse(current_application->option_text("color_fg"));

  bool seen_color = false;
  bool on[sizeof attributes / sizeof attributes[0]] = {};
  std::string fields(spec);
  for (size_t start = 0;;) {
    size_t end = fields.find(':', start);
    std::string field = fields.substr(start, end == std::string::npos ? end : end - start);
    cl_color_name c;
    // Colours are tried before attributes, otherwise "blue" would be taken for the letters b, l, u
    // and e.
    c.parse(chars(field.c_str()));
    if (c.valid) {
      // The first colour is the foreground and later ones the background, the last winning.
      // "b:yellow:black" therefore produces codes 1, 40 and 33, in that order.
      take_color(seen_color ? bg : fg, c);
      seen_color = true;
    } else if (!field.empty() && strchr("bBfFiIuUdDcCoOkKlL", field[0])) {
      for (char ch : field)
        for (size_t a = 0; a < sizeof attributes / sizeof attributes[0]; a++)
          if (strchr(attributes[a].letters, tolower((unsigned char)ch)))
            on[a] = true;
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  for (size_t a = 0; a < sizeof attributes / sizeof attributes[0]; a++)
    if (on[a])
      out.append(attributes[a].escape);
  append_color(out, bg, 40);
  append_color(out, fg, 30);
  return out;
}

double unit_prefix_factor(const char *text, const char **rest)
{
  if (rest)
    *rest = text;
  if (!text || !*text)
    return 1;
  const char c = text[0], d = text[1];
  auto after = [&](int n, double f) {
    if (rest)
      *rest = text + n;
    return f;
  };
  switch (c) {
  case 'f': return after(1, 1e-15);
  case 'p': return after(1, 1e-12);
  case 'n': return after(1, 1e-9);
  case 'u': return after(1, 1e-6);
  case 'm': return after(1, 1e-3);
  }
  // These two bytes are the micro sign in UTF-8, hence the step of two characters.
  if ((unsigned char)c == 0xC2 && (unsigned char)d == 0xB5)
    return after(2, 1e-6);
  static const char decimal[] = "kMGTP";
  const char *p = strchr(decimal, c);
  if (!p)
    return 1;
  // The position in the table gives the exponent: "M" is at index 1, so power 2 and a factor of
  // 1000000, while "Mi" gives 1024 * 1024 = 1048576 and consumes both characters.
  int power = int(p - decimal) + 1;
  if (d == 'i') {
    double f = 1;
    for (int i = 0; i < power; i++)
      f *= 1024;
    return after(2, f);
  }
  double f = 1;
  for (int i = 0; i < power; i++)
    f *= 1000;
  return after(1, f);
}
