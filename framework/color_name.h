// One colour word of a console colour specification.
#ifndef FRAMEWORK_COLOR_NAME_H
#define FRAMEWORK_COLOR_NAME_H

#include "framework/base.h"

struct color_name_entry
{
  const char *name;
  int code;
  bool bright;
};

// The 16 colour names, in table order.
extern const color_name_entry color_names[16];

class cl_color_name : public cl_base
{
public:
  // Parses one word: "#rrggbb" or a name of the table. An unknown word
  // changes nothing.
  virtual void parse(chars word);

  bool valid = false;
  int code = 0;
  bool bright = false;
  bool given_as_rgb = false;
  int red = 0, green = 0, blue = 0;
};

// The terminal escape text of a colour specification such as
// "b:yellow:black": attributes, then the background, then the foreground;
// empty for a null or empty specification. The defaults come from the
// options "color_bg" and "color_fg" of the current application.
chars color_spec_escape(const char *spec);

// The multiplier of the SI or binary unit prefix at the start of the text;
// rest is set to the first character after the prefix (to the text itself
// when there is none).
double unit_prefix_factor(const char *text, const char **rest);

#endif
