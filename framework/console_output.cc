// Console output beyond plain text: expression values in display formats,
// bits and escaped characters, terminal control sequences.
#include <cctype>

#include "framework/app_base.h"
#include "framework/console_base.h"
#include "framework/stream.h"

// Comparing file_id limits the silence to input and output on the same file: a console that has
// read its command file to the end but prints elsewhere still gets its stream.
cl_f *cl_console_base::destination()
{
  cl_f *o = output();
  cl_f *i = input();
  if (o && i && i->at_eof() && o->file_id == i->file_id)
    return nullptr;
  return o;
}

// Each format letter prints its own line and unknown letters are skipped. 'd' shows the signed
// value and the other number letters its unsigned pattern: -1 with "dx" gives -1, then ffffffff.
void cl_console_base::print_expression_result(int32_t value, const char *fmt)
{
  chars f(fmt && *fmt ? fmt : "");
  if (f.empty() && app)
    f = app->option_text("expression_format");
  if (f.empty()) {
    printf("%d\n", value);
    return;
  }
  const uint32_t u = uint32_t(value);
  for (const char *p = f.c_str(); *p; p++) {
    switch (*p) {
    case 'd': printf("%d\n", value); break;
    case 'u': printf("%u\n", u); break;
    case 'o': printf("%o\n", u); break;
    case 'x': printf("%x\n", u); break;
    case 'X': printf("0x%x\n", u); break;
    case '$': printf("$%x\n", u); break;
    case '0': printf("0x%08x\n", u); break;
    case 'B': printf("%d\n", value ? 1 : 0); break;
    case 'L': printf("%c\n", value ? 'T' : 'F'); break;
    case 'b': {
      char bits[33];
      for (int i = 0; i < 32; i++)
        bits[i] = (u >> (31 - i)) & 1 ? '1' : '0';
      bits[32] = 0;
      printf("%s\n", bits);
      break;
    }
    case 'c': {
      // Pairs of a character and the letter that names it, hence the step of 2. Zero ends the
      // table and so cannot be found in it; it is printed as '\000'. The limit of 256 keeps wider
      // values away from the narrowing cast and isprint(): 300 comes out as '\454'.
      static const char escapes[] = "\aa\bb\tt\nn\vv\ff\rr\033e";
      const char *e = nullptr;
      for (const char *q = escapes; *q && u < 256; q += 2)
        if ((unsigned char)*q == u)
          e = q + 1;
      if (e)
        printf("'\\%c'", *e);
      else if (u < 256 && isprint(int(u)))
        printf("'%c'", int(u));
      else
        printf("'\\%03o'", u);
      printf("\n");
      break;
    }
    default: break;
    }
  }
}

void cl_console_base::print_expression_result_fmt(uint32_t value, const chars &fmt)
{
  print_expression_result(int32_t(value), fmt.c_str());
}

void cl_console_base::print_bits(uint32_t value, int n)
{
  // Positions from 32 up print as 0, because shifting a 32-bit value that far is undefined. The
  // value 5 with n = 4 gives 0101.
  for (int i = n - 1; i >= 0; i--)
    printf("%c", i < 32 && (value >> i) & 1 ? '1' : '0');
}

void cl_console_base::print_char_escaped(unsigned char c)
{
  switch (c) {
  // The control characters listed here go out raw, ahead of the isprint() test that would turn
  // them into octal.
  case '\a': case '\b': case '\t': case '\n': case '\v': case '\f': case '\r': case '"':
    write(reinterpret_cast<const char *>(&c), 1);
    break;
  default:
    if (isprint(c))
      printf("%c", c);
    else
      printf("\\%03hho", c);
  }
}

void cl_console_base::clear_screen() { printf("\033[2J"); }

// Printing the blank moves the cursor, so its position is saved before and restored after.
void cl_console_base::erase_char()
{
  save_cursor();
  printf(" ");
  restore_cursor();
}

void cl_console_base::clear_to_eol() { printf("\033[K"); }

// The sequence takes the row first: goto_xy(5, 2) sends "2;5".
void cl_console_base::goto_xy(int x, int y) { printf("\033[%d;%dH", y, x); }

void cl_console_base::save_cursor() { printf("\033[s"); }

void cl_console_base::restore_cursor() { printf("\033[u"); }

void cl_console_base::hide_cursor() { printf("\033[?25l"); }

void cl_console_base::show_cursor() { printf("\033[?25h"); }

void cl_console_base::set_bg_fg(int bg, int fg)
{
  set_bg(bg);
  set_fg(fg);
}

void cl_console_base::set_bg(int bg)
{
  // A negative colour means no change and also leaves the remembered bg_color alone; colour 4
  // sends code 44.
  if (bg < 0)
    return;
  bg_color = bg;
  printf("\033[%dm", bg + 40);
}

void cl_console_base::set_fg(int fg)
{
  if (fg < 0)
    return;
  fg_color = fg;
  printf("\033[%dm", fg + 30);
}

void cl_console_base::mouse_on()
{
  printf("\033[1;2'z");
  printf("\033[?9h");
}

// Undoes mouse_on() in the reverse order.
void cl_console_base::mouse_off()
{
  printf("\033[?9l");
  printf("\033[0;0'z");
}

void cl_console_base::terminal_reset()
{
  // Where colours are off, the reset sequences are withheld as well.
  if (no_colors())
    return;
  mouse_off();
  printf("\033[!p");
}

int cl_console_base::unknown_command()
{
  printf("Unknown command\n");
  return 0;
}
