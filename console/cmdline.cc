/*
 * Cuts a command line into a name and typed arguments, then fits the arguments to syntax strings.
 * The constructor only stores the line; init() must run before the name or arguments are read, and
 * its split() sorts each token into a string, a redirection or a plain token. syntax_match() then
 * walks letters and arguments together, converting as it goes. split() writes zero bytes into cmd
 * and puts the text after a ';' into rest; shift_rest() makes that the current line, after which
 * init() has to run again.
 */
#include "console/cmdline.h"

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "framework/uc.h"

namespace {

// A comma separates words just as a blank does. target_end leaves out '#', so a redirection to
// out#1 keeps its whole name, while in a plain word '#' starts a comment.
const char separators[] = " \t\v\r,";
const char word_end[] = " \t\v\r,;#";
const char token_end[] = " \t\v\r,#;";
const char target_end[] = " \t\v\r,;";

char *skip_separators(char *s)
{
  return s + strspn(s, separators);
}

// A sub-argument: a number when it begins with a digit, else a symbol.
cl_cmd_arg *sub_argument(const char *text)
{
  // A leading sign makes a symbol here, whereas plain_token also takes + and - as the start of a
  // number.
  if (text[0] >= '0' && text[0] <= '9')
    return new cl_cmd_int_arg(int32_t(strtol32(text, nullptr, 0)));
  return new cl_cmd_sym_arg(text);
}

}  // namespace

cl_cmdline::cl_cmdline(cl_app *the_app, const char *acmd, cl_console_base *acon)
  : app(the_app), params(new cl_list(2, 2, "command line params")),
    tokens(new cl_ustrings(2, 2, "command line tokens")), matched_syntax(nullptr), con(acon),
    cmd(acmd ? strdup(acmd) : nullptr)
{
}

cl_cmdline::~cl_cmdline()
{
  delete_params();
  delete params;
  tokens->free_all();
  delete tokens;
  free(cmd);
}

void cl_cmdline::error(const char *text)
{
  if (con)
    con->color_printf("error", "%s", text);
}

void cl_cmdline::delete_params()
{
  for (int i = 0; i < params->count; i++)
    delete static_cast<cl_cmd_arg *>(params->at(i));
  // The list still holds pointers to the deleted arguments, so its count is zeroed by hand.
  params->count = 0;
}

void cl_cmdline::add_param(cl_cmd_arg *arg, bool init_it)
{
  params->add(arg);
  if (init_it)
    arg->init();
}

int cl_cmdline::init()
{
  clear_rest();
  delete_params();
  tokens->free_all();
  split();
  return 0;
}

bool cl_cmdline::is_empty_line()
{
  const char *n = get_name();
  return n && n[0] == '\n';
}

cl_cmd_arg *cl_cmdline::param(int index)
{
  if (index < 0 || index >= params->count)
    return nullptr;
  return static_cast<cl_cmd_arg *>(params->at(index));
}

int cl_cmdline::param_count() { return params->count; }

void cl_cmdline::insert_param(int index, cl_cmd_arg *arg)
{
  if (index < 0)
    index = 0;
  if (index >= params->count)
    params->add(arg);
  else
    params->add_at(index, arg);
}

int cl_cmdline::split()
{
  // The name "\n" marks an empty line, which is_empty_line() tests for. A line of blanks only, or
  // one that starts with '#' or ';', ends up with a null name instead.
  set_name("\n");
  if (!cmd || !*cmd)
    return 0;
  char *s = skip_separators(cmd);
  set_name(nullptr);
  switch (*s) {
  case '\n': set_name("\n"); return 0;
  case '#': *s = 0; return 0;
  case ';':
    rest = s + 1;
    *s = 0;
    return 0;
  case 0: return 0;
  default: break;
  }
  size_t n = strcspn(s, word_end);
  set_name(chars(s).substr(0, int(n)).c_str());
  s = skip_separators(s + n);
  // Every branch moves end at least one character past s, so the loop advances. Quotes and '>'
  // count only at the start of a token: x>file is one plain token.
  while (*s) {
    if (*s == '#') {
      *s = 0;
      break;
    }
    if (*s == ';') {
      rest = s + 1;
      *s = 0;
      break;
    }
    char *end = s;
    if (*s == '"')
      read_string_token(&s, &end);
    else if (*s == '>')
      parse_redirection(&s, &end);
    else {
      size_t l = strcspn(s, token_end);
      char *token = strndup(s, l);
      end = s + l;
      plain_token(token);
      free(token);
    }
    s = skip_separators(end);
  }
  return 0;
}

void cl_cmdline::read_string_token(char **start, char **end)
{
  char *b = *start + 1;
  char *p = b;
  while (*p && *p != '"') {
    // A backslash takes the next character with it, so \" does not close the string. The escapes
    // stay in the text until as_string() converts it.
    if (*p == '\\') {
      if (!p[1]) {
        p++;
        break;
      }
      p += 2;
    } else
      p++;
  }
  const bool closed = *p == '"';
  if (!closed)
    error("Unterminated string\n");
  char *text = strndup(b, size_t(p - b));
  expand_commands(text);
  tokens->add(strdup(text));
  add_param(new cl_cmd_str_arg(text), true);
  free(text);
  *end = closed ? p + 1 : p;
}

void cl_cmdline::parse_redirection(char **start, char **end)
{
  char *p = *start + 1;
  const char *mode = "w";
  // > gives mode "w" and >> gives "a". The console is redirected while the line is being split,
  // before any argument is matched to a syntax.
  if (*p == '>') {
    mode = "a";
    p++;
  }
  // The length counts the token as typed, while the copy holds the decoded name: "a\tb" with its
  // quotes is 6 characters long but names 3.
  const int l = token_length(p);
  chars name = copy_token(p);
  if (con)
    con->redirect_output(name.c_str() ? name.c_str() : "", mode);
  *end = p + l;
}

void cl_cmdline::plain_token(char *token)
{
  expand_commands(token);
  tokens->add(strdup(token));
  // Brackets are tested before dots, since mem[5].3 has both. A colon inside the first brackets
  // means a bit range, as in p1[7:4]; otherwise they hold an index.
  if (char *b = strchr(token, '[')) {
    size_t inner = strcspn(b + 1, "]");
    char *colon = strchr(b + 1, ':');
    if (colon && colon < b + 1 + inner)
      parse_bit_address(b, token);
    else
      parse_array_arg(b, token);
    return;
  }
  if (char *dot = strchr(token, '.'); dot && dot != token) {
    parse_bit_address(dot, token);
    return;
  }
  // Tested before the general number case, which also accepts a leading 0. For 0b101 v goes 1, 2,
  // 5; beyond 32 digits the highest bits fall out.
  if (token[0] == '0' && token[1] == 'b') {
    uint32_t v = 0;
    for (const char *d = token + 2; *d == '0' || *d == '1'; d++)
      v = v * 2 + uint32_t(*d - '0');
    add_param(new cl_cmd_int_arg(int32_t(v)), true);
    return;
  }
  if (strchr("0123456789-+", token[0]) && token[0]) {
    add_param(new cl_cmd_int_arg(int32_t(strtol32(token, nullptr, 0))), true);
    return;
  }
  add_param(new cl_cmd_sym_arg(token), true);
}

void cl_cmdline::parse_bit_address(char *separator, char *token)
{
  char *colon = nullptr;
  if (*separator == '[')
    colon = strchr(separator + 1, ':');
  *separator = 0;
  cl_cmd_arg *address = sub_argument(token);
  parse_bit_arg(separator + 1, colon, address);
}

// Takes over address: it ends up in the new argument or is deleted on an error.
void cl_cmdline::parse_bit_arg(char *bit_text, char *colon, cl_cmd_arg *address)
{
  char *second = nullptr;
  if (colon) {
    *colon = 0;
    char *close = strchr(colon + 1, ']');
    if (!close) {
      error("Incomplete bit address\n");
      delete address;
      return;
    }
    *close = 0;
    second = colon + 1;
  }
  if (!*bit_text) {
    error("Incomplete bit address\n");
    delete address;
    return;
  }
  cl_cmd_arg *first = sub_argument(bit_text);
  cl_cmd_arg *bit = first, *range = nullptr;
  if (second) {
    // For [7:4] the text after the colon, 4, becomes the bit and 7 the range; a single bit has a
    // null range.
    bit = sub_argument(second);
    range = first;
  }
  add_param(new cl_cmd_bit_arg(address, bit, range), true);
}

void cl_cmdline::parse_array_arg(char *bracket, char *token)
{
  *bracket = 0;
  char *index = bracket + 1;
  char *close = strchr(index, ']');
  const char *problem = nullptr;
  // The texts m[ and m[5 and m[] give the three messages in this order. No argument has been
  // created yet, so the early return has nothing to delete.
  if (!*index)
    problem = "Incomplete array\n";
  else if (!close)
    problem = "Missing ']' in array index\n";
  else if (close == index)
    problem = "Incomplete array index\n";
  if (problem) {
    error(problem);
    return;
  }
  // Read before the bracket is overwritten. In mem[5].3 it is '.', and close + 2 points to the 3.
  const char after = close[1];
  *close = 0;
  cl_cmd_array_arg *array = new cl_cmd_array_arg(sub_argument(token), sub_argument(index));
  if (after == '.' || after == '[') {
    char *bit_text = close + 2;
    parse_bit_arg(bit_text, strchr(bit_text, ':'), array);
    return;
  }
  add_param(array, false);
}

// Checks that $( and ) balance and leaves the token as it is. $(a) passes and $(a reports an
// error; a lone ) passes, because depth goes to -1 and close is not set.
bool cl_cmdline::expand_commands(const char *token)
{
  if (!token || !*token)
    return false;
  int depth = 0;
  const char *open = nullptr, *close = nullptr;
  for (const char *p = token; *p; p++) {
    if (*p == '\\') {
      if (!p[1])
        break;
      p++;
    } else if (p[0] == '$' && p[1] == '(') {
      if (depth == 0 && !open && p[2])
        open = p + 2;
      depth++;
      p++;
    } else if (*p == ')') {
      depth--;
      if (depth == 0 && !close)
        close = p;
    }
  }
  if (!open && !close)
    return true;
  if (!open || !close || depth != 0) {
    error("Syntax error: unbalanced command expansion\n");
    return false;
  }
  return true;
}

bool cl_cmdline::restart()
{
  char *s = cmd ? skip_separators(cmd) : nullptr;
  delete_params();
  tokens->free_all();
  set_name(nullptr);
  if (s && *s) {
    s += strcspn(s, word_end);
    s = skip_separators(s);
    // s points into cmd, so the copy has to be made before cmd is freed.
    char *text = strdup(s);
    free(cmd);
    cmd = text;
    split();
    if (name_is("\n"))
      set_name(nullptr);
  }
  return has_name();
}

bool cl_cmdline::shift_rest()
{
  if (!rest.c_str() || !*rest.c_str())
    return false;
  free(cmd);
  cmd = strdup(rest.c_str());
  clear_rest();
  return true;
}

int cl_cmdline::token_length(const char *text)
{
  if (!text || !*text)
    return 0;
  if (*text != '"')
    return int(strcspn(text, target_end));
  const char *p = text + 1;
  while (*p && *p != '"') {
    if (*p == '\\' && p[1])
      p += 2;
    else
      p++;
  }
  return int(p - text) + (*p == '"' ? 1 : 0);
}

chars cl_cmdline::copy_token(const char *text)
{
  chars r("");
  if (!text || !*text)
    return r;
  if (*text != '"')
    return chars(chars(text).substr(0, int(strcspn(text, target_end))));
  for (const char *p = text + 1; *p && *p != '"'; p++) {
    if (*p != '\\') {
      r.append_char(*p);
      continue;
    }
    if (!*++p)
      break;
    switch (*p) {
    case 'a': r.append_char('\a'); break;
    case 'b': r.append_char('\b'); break;
    case 'e': r.append_char('\033'); break;
    case 'f': r.append_char('\f'); break;
    case 'n': r.append_char('\n'); break;
    case 'r': r.append_char('\r'); break;
    case 't': r.append_char('\t'); break;
    case 'v': r.append_char('\v'); break;
    default: r.append_char(*p); break;
    }
  }
  return r;
}

bool cl_cmdline::syntax_match(cl_uc *uc, const char *syntax)
{
  if (!syntax)
    return false;
  const int n = params->count;
  if (!*syntax) {
    if (n)
      return false;
    matched_syntax = syntax;
    return true;
  }
  if (!n)
    return false;
  const char *p = syntax;
  int i = 0;
  while (*p && i < n) {
    cl_cmd_arg *a = param(i);
    bool ok = true;
    switch (*p) {
    // Without a uc, the letters a, b, c, h and m accept any argument and convert nothing, so
    // converted holds no fresh result then.
    case 'a': ok = !uc || a->as_address(uc); break;
    case 'b': ok = !uc || a->as_bit(uc); break;
    case 'c': ok = !uc || a->as_cell(uc); break;
    case 'h': ok = !uc || a->as_hw(uc); break;
    case 'm': ok = !uc || a->as_memory(uc); break;
    case 'n': ok = a->as_number(); break;
    case 'd': ok = a->as_data(); break;
    case 's': ok = a->as_string(); break;
    // On success the list has taken all remaining arguments and i equals n; the step back offsets
    // the i++ below. A letter after 'D' therefore cannot match.
    case 'D': ok = collect_data_list(a, &i); i--; break;
    default: break;
    }
    if (!ok)
      return false;
    i++;
    p++;
  }
  if (i < n || *p)
    return false;
  matched_syntax = syntax;
  return true;
}

bool cl_cmdline::collect_data_list(cl_cmd_arg *first, int *index)
{
  int i = index ? *index : 0;
  int32_t *values = nullptr;
  int count = 0, room = 0;
  auto add = [&](int32_t v) {
    if (count == room) {
      room = room ? room * 2 : 16;
      int32_t *grown = new int32_t[size_t(room)];
      if (count)
        memcpy(grown, values, sizeof(int32_t) * size_t(count));
      delete[] values;
      values = grown;
    }
    values[count++] = v;
  };
  for (; i < params->count; i++) {
    cl_cmd_arg *a = param(i);
    if (a->is_string()) {
      if (!a->as_string())
        continue;
      // Each byte becomes one sign-extended value: byte 255 is stored as -1.
      for (int k = 0; k < a->converted.string.length; k++)
        add(int32_t(int8_t(a->converted.string.text[k])));
    } else if (a->as_data())
      add(int32_t(a->converted.number));
    else {
      delete[] values;
      return false;
    }
  }
  // The whole list goes to the first argument, which deletes it later; the arguments after it keep
  // only their own conversions.
  if (first)
    first->set_data(values, count);
  else
    delete[] values;
  if (index)
    *index = i;
  return true;
}
