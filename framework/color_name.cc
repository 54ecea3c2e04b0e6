#include "framework/color_name.h"

#include <cctype>
#include <cstring>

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
  if (char *b = w.buffer())
    for (int i = len - 1; i >= 0 && isspace((unsigned char)b[i]); i--)
      b[i] = 0;
  const char *s = w.c_str() ? w.c_str() : "";
  if (s[0] == '#') {
    given_as_rgb = true;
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
