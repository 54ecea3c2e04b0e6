// Tokens of the expression language and the escape decoder shared with
// quoted command arguments.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/expression.h"
#include "framework/uc.h"
#include "framework/vars.h"

// Turns expression text into tokens, one per call of next(), which keeps its place in pos. Spaces
// and tabs are skipped, then names are tried before numbers, quoted characters and operators, and
// a character that fits none of these is returned as its own code. Names are looked up through uc,
// so a token can carry a memory, a cell address or a variable's cell. A name that cannot be
// resolved sets ended, after which next() gives the same token as at the end of the text. The
// escape decoder returns a malloc'ed buffer that the caller must free.
char *unescape_string(const char *text, int *length)
{
  const char *s = text ? text : "";
  size_t n = strlen(s);
  // Decoding never lengthens the text, so its own length plus the closing NUL is enough.
  char *out = static_cast<char *>(malloc(n + 1));
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c != '\\') {
      out[o++] = c;
      continue;
    }
    // A lone backslash at the very end has nothing to escape and is kept.
    if (i + 1 >= n) {
      out[o++] = '\\';
      break;
    }
    char e = s[++i];
    switch (e) {
    case 'f': out[o++] = '\f'; break;
    case 'n': out[o++] = '\n'; break;
    case 'r': out[o++] = '\r'; break;
    case 't': out[o++] = '\t'; break;
    case 'v': out[o++] = '\v'; break;
    case 'a': out[o++] = '\a'; break;
    case 'b': out[o++] = '\b'; break;
    case '"': out[o++] = '"'; break;
    case '0': {
      // The run of octal digits that starts with this 0 is one byte.
      if (i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '7') {
        unsigned v = 0;
        // Only the low eight bits survive: "\0101" gives 65, "\0777" gives 255.
        while (i < n && s[i] >= '0' && s[i] <= '7')
          v = (v * 8 + unsigned(s[i++] - '0')) & 0xFFu;
        // The loop stopped one past the last digit and the for statement steps on again, so step
        // back or a character would be lost.
        i--;
        out[o++] = char(v);
      } else
        out[o++] = 0;
      break;
    }
    default: out[o++] = e; break;
    }
  }
  out[o] = 0;
  // The result may hold NUL bytes from "\0", so only this length tells its true size.
  if (length)
    *length = int(o);
  return out;
}

namespace {

struct op_text
{
  const char *text;
  int code;
};

// Longest first, so that the first match is the longest one.
constexpr op_text operators[] = {
  { "<<=", ET_SHL_ASSIGN }, { ">>=", ET_SHR_ASSIGN },
  { "&&", ET_ANDAND }, { "||", ET_OROR }, { "++", ET_INC }, { "--", ET_DEC },
  { "==", ET_EQ }, { "!=", ET_NE }, { ">=", ET_GE }, { "<=", ET_LE },
  { "<<", ET_SHL }, { ">>", ET_SHR }, { "*=", ET_MUL_ASSIGN }, { "/=", ET_DIV_ASSIGN },
  { "%=", ET_MOD_ASSIGN }, { "+=", ET_ADD_ASSIGN }, { "-=", ET_SUB_ASSIGN },
  { "&=", ET_AND_ASSIGN }, { "^=", ET_XOR_ASSIGN }, { "|=", ET_OR_ASSIGN },
  { "+", ET_PLUS }, { "-", ET_MINUS }, { "*", ET_STAR }, { "/", ET_SLASH },
  { "=", ET_ASSIGN }, { "(", ET_LPAREN }, { ")", ET_RPAREN }, { "[", ET_LBRACKET },
  { "]", ET_RBRACKET }, { ".", ET_DOT }, { "&", ET_AMP }, { "|", ET_PIPE },
  { "^", ET_CARET }, { "%", ET_PERCENT }, { "~", ET_TILDE }, { "?", ET_QUESTION },
  { ":", ET_COLON }, { "!", ET_BANG }, { "<", ET_LT }, { ">", ET_GT }, { ",", ET_COMMA },
};

// The cast matters: isalpha is undefined for negative values, which a plain char may hold.
bool is_letter(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool is_word_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

}  // namespace

cl_expr_scanner::cl_expr_scanner(const char *atext, cl_uc *auc) : text(atext ? atext : ""), uc(auc)
{
  // The text ends at its first NUL.
  text.resize(strlen(text.c_str()));
}

// A dot begins a name only before a letter or underscore, so "P1.3" scans as a name, a dot and a
// number, while ".x" is a single name.
bool cl_expr_scanner::name_start(size_t i) const
{
  if (i >= text.size())
    return false;
  if (is_letter(text[i]))
    return true;
  return text[i] == '.' && i + 1 < text.size() && is_letter(text[i + 1]);
}

// Values of 2^31 and above turn negative here: 0xFFFFFFFF becomes -1.
expr_token_value cl_expr_scanner::number_token(uint32_t value, size_t end)
{
  pos = end;
  expr_token_value t;
  t.code = ET_NUMBER;
  t.number = int32_t(value);
  return t;
}

// The order of lookups decides which meaning wins when a word has several: "int", then memory,
// then symbol, then variable.
expr_token_value cl_expr_scanner::name_token(const std::string &word)
{
  expr_token_value t;
  if (word == "int") {
    t.code = ET_INT;
    return t;
  }
  cl_memory *mem = nullptr;
  t_addr addr = 0;
  // Without a uc no name but "int" can be resolved, though numbers and operators still scan.
  if (!uc) {
    ended = true;
    return t;
  }
  if ((mem = uc->find_memory(word.c_str()))) {
    t.code = ET_MEMORY;
    t.mem = mem;
  } else if (uc->symbol_value(word.c_str(), &mem, &addr)) {
    t.code = ET_NAMED_CELL;
    t.mem = mem;
    t.addr = addr;
  } else if (cl_cvar *v = uc->var_by_name(word.c_str())) {
    t.code = ET_CELL_VARIABLE;
    t.cell = v->get_cell();
  } else
    ended = true;
  return t;
}

expr_token_value cl_expr_scanner::next()
{
  const size_t n = text.size();
  while (!ended && pos < n) {
    const char c = text[pos];
    if (c == ' ' || c == '\t') {
      pos++;
      continue;
    }
    if (c == '\n') {
      fputc('\n', stdout);
      pos++;
      continue;
    }
    if (name_start(pos)) {
      size_t e = pos + 1;
      while (e < n && is_word_char(text[e]))
        e++;
      std::string word = text.substr(pos, e - pos);
      pos = e;
      return name_token(word);
    }
    // Hexadecimal: "$", "0x" or "0X" and at least one digit.
    size_t h = 0;
    if (c == '$')
      h = pos + 1;
    else if (c == '0' && pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
      h = pos + 2;
    // With no digit after the prefix, "0x" falls through and yields the number 0, leaving the x to
    // start a name.
    if (h && h < n && hex_digit(text[h]) >= 0) {
      uint32_t v = 0;
      while (h < n && hex_digit(text[h]) >= 0)
        v = v * 16 + uint32_t(hex_digit(text[h++]));
      return number_token(v, h);
    }
    // Must come before the octal case, which would take just the 0 of "0b101" and leave "b101" as
    // a name.
    if (c == '0' && pos + 2 < n && text[pos + 1] == 'b' && (text[pos + 2] == '0' || text[pos + 2] == '1')) {
      size_t e = pos + 2;
      uint32_t v = 0;
      while (e < n && (text[e] == '0' || text[e] == '1'))
        v = v * 2 + uint32_t(text[e++] - '0');
      return number_token(v, e);
    }
    if (isdigit((unsigned char)c)) {
      // "0" starts an octal number, any other digit a decimal one.
      const uint32_t base = c == '0' ? 8 : 10;
      // The top digit ends an octal run early: "017" is 15, but "08" gives 0 and then a separate
      // 8.
      const char top = c == '0' ? '7' : '9';
      size_t e = pos;
      uint32_t v = 0;
      while (e < n && text[e] >= '0' && text[e] <= top)
        v = v * base + uint32_t(text[e++] - '0');
      return number_token(v, e);
    }
    if (c == '\'') {
      size_t close = text.find('\'', pos + 1);
      if (close != std::string::npos && close > pos + 1) {
        std::string body = text.substr(pos + 1, close - pos - 1);
        char *u = unescape_string(body.c_str(), nullptr);
        // Only the first decoded byte counts, and it is sign-extended: 'A' is 65, '\0377' is -1.
        const int32_t v = int32_t(int8_t(u[0]));
        free(u);
        return number_token(uint32_t(v), close + 1);
      }
    }
    for (const op_text &o : operators) {
      const size_t l = strlen(o.text);
      // compare clips at the end of the text, so a longer operator cannot match past it.
      if (text.compare(pos, l, o.text) == 0) {
        pos += l;
        expr_token_value t;
        t.code = o.code;
        return t;
      }
    }
    pos++;
    expr_token_value t;
    t.code = (unsigned char)c;
    return t;
  }
  return expr_token_value();
}
