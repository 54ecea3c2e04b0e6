/*
 * Keeps a text as a pointer, a length and an owned flag, and copies, formats, cuts and converts
 * it. Apart from borrowing and moving, new content arrives as a heap block through take_owned,
 * which overwrites the fields without freeing, so code that may hold an owned text calls release
 * first. The editing methods finish the new text before that release, because their arguments may
 * point into the old one. Only token advances the read position; the number readers ignore it and
 * start at the first character.
 */
#include "framework/chars.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

chars::chars() : text(nullptr), length(0), owned(false), read_pos(0) {}

chars::chars(const char *src) : chars() { take_copy(src); }

chars::chars(chars_borrow_t, const char *src)
  : text(const_cast<char *>(src)), length(src ? int(strlen(src)) : 0),
    owned(false), read_pos(0)
{
}

chars::chars(const chars &other) : chars() { take_copy(other.text); }

chars::chars(chars &&other) noexcept
  : text(other.text), length(other.length), owned(other.owned), read_pos(other.read_pos)
{
  // The block has changed hands, so the source must give up ownership, or both destructors would
  // free it.
  other.text = nullptr;
  other.length = 0;
  other.owned = false;
  other.read_pos = 0;
}

chars::chars(const char *, const char *fmt, ...) : chars()
{
  va_list ap;
  va_start(ap, fmt);
  vformat(fmt, ap);
  va_end(ap);
}

chars::~chars() { release(); }

void chars::release()
{
  if (owned)
    free(text);
  text = nullptr;
  length = 0;
  owned = false;
  read_pos = 0;
}

void chars::take_copy(const char *src)
{
  if (src)
    take_owned(strdup(src));
}

// The argument must be non-null and come from malloc or strdup, since release hands it to free.
void chars::take_owned(char *heap_text)
{
  text = heap_text;
  length = int(strlen(heap_text));
  owned = true;
  read_pos = 0;
}

void chars::assign(const char *src)
{
  if (src == text) {
    // Assigning the own text: keep it, but make sure it is owned.
    if (!owned && src) {
      // The old pointer was borrowed, so overwriting it without release leaks nothing.
      char *copy = strdup(src);
      take_owned(copy);
    }
    read_pos = 0;
    return;
  }
  // Copied before release, as src may point into the middle of the own text. A null src leaves the
  // object with null text.
  char *copy = src ? strdup(src) : nullptr;
  release();
  if (copy)
    take_owned(copy);
}

chars &chars::operator=(const chars &other)
{
  if (this != &other)
    assign(other.text);
  return *this;
}

chars &chars::operator=(chars &&other) noexcept
{
  if (this != &other) {
    release();
    std::swap(text, other.text);
    std::swap(length, other.length);
    std::swap(owned, other.owned);
  }
  return *this;
}

void chars::vformat(const char *fmt, va_list ap)
{
  char buf[format_buffer];
  int n = vsnprintf(buf, sizeof(buf), fmt, ap);
  // Arguments pointing into the own text have been read by now, so it can be freed. A failed
  // format stores an empty text, not null.
  release();
  if (n < 0)
    buf[0] = 0;
  take_copy(buf);
}

void chars::format(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  vformat(fmt, ap);
  va_end(ap);
}

void chars::append(const char *src)
{
  if (!src)
    return;
  size_t add = strlen(src);
  char *block = static_cast<char *>(malloc(size_t(length) + add + 1));
  if (length)
    memcpy(block, text, size_t(length));
  memcpy(block + length, src, add + 1);
  // Both release and take_owned reset the position; restoring it lets a token loop continue across
  // an append.
  int keep_pos = read_pos;
  release();
  take_owned(block);
  read_pos = keep_pos;
}

void chars::append_char(char c)
{
  char s[2] = {c, 0};
  append(s);
}

void chars::append_format(const char *fmt, ...)
{
  char buf[format_buffer];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  if (n < 0)
    return;
  append(buf);
}

chars chars::operator+(const char *src) const
{
  chars r(text);
  r.append(src);
  return r;
}

// Runs of delimiters count as one, so no empty token comes from between them. With delimiters ", "
// the text " a, b" gives "a" and leaves the position at 4, on the "b"; the next call gives "b",
// and the one after an empty object with null text.
chars chars::token(const char *delimiters)
{
  chars result;
  if (!delimiters || !*delimiters || !text)
    return result;
  if (read_pos >= length)
    return result;
  while (read_pos < length && strchr(delimiters, text[read_pos]))
    read_pos++;
  if (read_pos >= length)
    return result;
  int begin = read_pos;
  while (read_pos < length && !strchr(delimiters, text[read_pos]))
    read_pos++;
  result = substr(begin, read_pos - begin);
  while (read_pos < length && strchr(delimiters, text[read_pos]))
    read_pos++;
  return result;
}

chars chars::substr(int start, int count) const
{
  chars r;
  // The check for a zero character matters after an edit through buffer(), which can shorten the
  // text while length keeps its old value.
  if (start < 0 || start >= length || length == 0 || count <= 0 || text[start] == 0)
    return r;
  int n = length - start;
  if (count < n)
    n = count;
  char *block = static_cast<char *>(malloc(size_t(n) + 1));
  memcpy(block, text + start, size_t(n));
  block[n] = 0;
  r.take_owned(block);
  return r;
}

int hex_digit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Stops at the first character that is no hex digit, so "1Fz" gives 31. Beyond 16 digits the
// leading ones are shifted out.
uint64_t chars::hex_value() const
{
  uint64_t v = 0;
  for (int i = 0; i < length; i++) {
    int d = hex_digit(text[i]);
    if (d < 0)
      break;
    v = (v << 4) | uint64_t(d);
  }
  return v;
}

// Unlike hex_value, a wrong character counts as digit 0 and keeps its place: "1g" gives 16.
uint32_t chars::hex_digits_value() const
{
  uint32_t v = 0;
  for (int i = 0; i < length; i++) {
    int d = hex_digit(text[i]);
    v = (v << 4) | uint32_t(d < 0 ? 0 : d);
  }
  return v;
}

long strtol32(const char *src, char **end, int base)
{
  long v = strtol(src, end, base);
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return v;
}

// The sign and base prefix of a number text; answers where its digits begin.
static const char *number_digits(const char *p, long &sign, int &base)
{
  sign = 1;
  if (*p == '+' || *p == '-') {
    sign = (*p == '-') ? -1 : 1;
    p++;
  }
  base = 10;
  // "-0x1F" yields sign -1, base 16 and the digits "1F". A bare leading 0 means octal, so "017" is
  // 15; a lone "0" leaves no digits, which strtol reads as 0.
  if (*p == '0') {
    switch (p[1]) {
    case 'B': case 'b': base = 2; p += 2; break;
    case 'D': case 'd': base = 10; p += 2; break;
    case 'O': case 'o': base = 8; p += 2; break;
    case 'X': case 'x': base = 16; p += 2; break;
    default: base = 8; p += 1; break;
    }
  }
  return p;
}

int chars::int_value() const
{
  if (length == 0)
    return 0;
  long sign;
  int base;
  const char *p = number_digits(text, sign, base);
  return int(strtol32(p, nullptr, base) * sign);
}

uint32_t chars::uint_value() const
{
  if (length == 0)
    return 0;
  long sign;
  int base;
  const char *p = number_digits(text, sign, base);
  unsigned long long v = strtoull(p, nullptr, base);
  if (v > UINT32_MAX)
    v = UINT32_MAX;
  // The magnitude is clamped first, then negated modulo 2^32, so "-1" becomes 4294967295.
  return sign < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

bool chars::equal_nocase(const char *other) const
{
  if (!text || !other)
    return !text && !other;
  // Equal lengths guarantee that the loop stays inside both texts.
  if (strlen(other) != size_t(length))
    return false;
  for (int i = 0; i < length; i++)
    if (toupper((unsigned char)text[i]) != toupper((unsigned char)other[i]))
      return false;
  return true;
}

char *alloc_vprintf(const char *fmt, va_list ap)
{
  char *result = nullptr;
  if (vasprintf(&result, fmt, ap) < 0)
    return nullptr;
  return result;
}

char *alloc_printf(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  char *r = alloc_vprintf(fmt, ap);
  va_end(ap);
  return r;
}

bool str_equal(const char *a, const char *b)
{
  if (!a || !b)
    return !a && !b;
  return strcmp(a, b) == 0;
}
