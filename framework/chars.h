// The framework string and small text helpers.
#ifndef FRAMEWORK_CHARS_H
#define FRAMEWORK_CHARS_H

#include <cstdarg>
#include <cstdint>

// Tag of the constructor that points at a text without copying it.
struct chars_borrow_t {};
inline constexpr chars_borrow_t chars_borrow{};

// A character buffer, owned (a heap copy) or borrowed (kept alive by the
// lender), with its length and a read position for cutting it into tokens.
// Formatted texts are cut at 998 characters.
class chars
{
public:
  static constexpr int format_buffer = 999;

  chars();
  chars(const char *text);                   // copies
  chars(chars_borrow_t, const char *text);   // borrows
  chars(const chars &other);                 // deep copy, read position 0
  chars(chars &&other) noexcept;
  // Formatted text; the marker only tells this constructor from the others.
  chars(const char *marker, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
  virtual ~chars();

  void assign(const char *text);
  chars &operator=(const chars &other);
  chars &operator=(chars &&other) noexcept;
  chars &operator=(const char *text) { assign(text); return *this; }
  void format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void vformat(const char *format, va_list ap);

  void append(const char *text);
  void append_char(char c);
  void append_format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  chars operator+(const char *text) const;

  chars token(const char *delimiters);
  chars substr(int start, int count) const;
  uint64_t hex_value() const;
  uint32_t hex_digits_value() const;
  int int_value() const;
  // The same prefixes as int_value, read as an unsigned 32-bit value.
  uint32_t uint_value() const;
  bool equal_nocase(const char *text) const;

  const char *c_str() const { return text; }
  int len() const { return length; }
  bool empty() const { return length == 0; }
  bool is_owned() const { return owned; }
  int read_position() const { return read_pos; }
  void rewind() { read_pos = 0; }
  char operator[](int i) const { return text[i]; }
  // Writable access for in-place edits of an owned text.
  char *buffer() { return owned ? text : nullptr; }

private:
  void release();
  void take_copy(const char *src);
  void take_owned(char *heap_text);

  char *text;
  int length;
  bool owned;
  int read_pos;
};

// A new heap text holding the formatted output (any length); null when the
// formatting fails. The caller frees it with free().
char *alloc_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *alloc_vprintf(const char *format, va_list ap);

// The value of a hexadecimal digit of either case, -1 for any other
// character.
int hex_digit(char c);

// Null-safe equality: two nulls are equal, a null and a text are not.
bool str_equal(const char *a, const char *b);

// Reads a number with strtol as a 32-bit long would: values beyond the 32-bit
// range are clamped to it.
long strtol32(const char *text, char **end, int base);

#endif
