// The output side of memories: hex, labelled and bit dumps, escaped text,
// raw bytes, Intel HEX, and the pattern search.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console_base.h"
#include "framework/stream.h"
#include "framework/memory.h"
#include "framework/options.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

// Words per line when the caller gives none (0 or below).
int default_per_line(int width) { return width <= 16 ? 8 : 4; }

// The application's "label_width", or the longest variable name when it is
// negative (cached in the registry until a replacement invalidates it).
int label_width(cl_uc *uc)
{
  // Stays -1 when the option is absent, so that case also falls through to the longest name.
  int w = -1;
  if (cl_options *o = application_options())
    if (cl_option *opt = o->get_option("label_width"))
      opt->get_int(&w);
  if (w >= 0)
    return w;
  cl_var_list *vars = uc ? uc->vars : nullptr;
  if (!vars)
    return 0;
  if (!vars->longest_valid) {
    uint64_t n = 0;
    for (int i = 0; i < vars->by_name.count; i++) {
      uint64_t len = strlen(vars->by_name.var_at(i)->get_name_or(""));
      if (len > n)
        n = len;
    }
    vars->longest_name = n;
    vars->longest_valid = true;
  }
  return int(vars->longest_name);
}

// One character per byte of the value, low byte first; "." for what does
// not print.
void print_bytes_as_chars(cl_console_base *con, t_mem v, int bytes)
{
  // Low byte first means that 0x4142 in two bytes prints as "BA".
  for (int k = 0; k < bytes; k++) {
    int c = int((v >> (8 * k)) & 0xFF);
    con->printf("%c", isprint(c) ? c : '.');
  }
}

// One dump request while it prints.
struct dump_job
{
  cl_memory *mem;
  cl_uc *uc;
  cl_console_base *con;
  int fmt;
  bool backward;
  int per_line;
  bool bits_given;   // a bit range narrower than the word was asked for
  int bit_high;
  int bit_low;
  int label_width;

  // The i-th address in the direction of the dump.
  t_addr nth(t_addr a, int i) const { return backward ? a - t_addr(i) : a + t_addr(i); }
  int width() const { return mem->get_width(); }
  // Rounded up, so a 12-bit word takes two bytes.
  int bytes() const { return (width() + 7) / 8; }
  cl_var_list *vars() const { return uc ? uc->vars : nullptr; }

  bool has_var(t_addr a) const
  {
    var_cursor cursor;
    return cursor.first(vars(), mem, a) != nullptr;
  }

  // The words of one line, at most up to the next labelled address when
  // labels are shown, with their characters; answers how many.
  int hex_row(t_addr a, uint64_t left, bool labels)
  {
    // The words are kept because their characters follow after the numbers; this way each is read
    // from the memory once.
    std::vector<t_mem> values;
    con->set_color("dump_number");
    while (values.size() < size_t(per_line) && values.size() < left) {
      t_addr x = nth(a, int(values.size()));
      // The first word is exempt, so a row that starts on a label still holds at least one word
      // and the dump advances.
      if (!values.empty() && labels && has_var(x))
        break;
      t_mem v = mem->read(x);
      values.push_back(v);
      con->printf(" ");
      con->printf(mem->get_data_format(), v);
    }
    int digits = (width() + 3) / 4;
    // Fills the room of the absent words so that the characters line up. With 8-bit words, 8 per
    // line and 5 printed, that is 3 * 3 + 1 = 10 blanks; a full row gets one.
    con->printf("%-*s", (per_line - int(values.size())) * (digits + 1) + 1, "");
    con->set_color("dump_char");
    for (t_mem v : values)
      print_bytes_as_chars(con, v, bytes());
    con->printf("\n");
    return int(values.size());
  }

  // The word's bits, "-" outside the field, then the field's value.
  void bit_row(t_mem v, int high, int low)
  {
    con->set_color("dump_number");
    con->printf(" 0b");
    for (int b = width() - 1; b >= 0; b--)
      con->printf("%c", (b > high || b < low) ? '-' : (((v >> b) & 1) ? '1' : '0'));
    // Expects high >= low. For 0xB4 with bits 5 to 2 the row shows --1101--, and the field is
    // (0xB4 >> 2) & 0xF = 0xD, printed as 0x0d and 13.
    int field = high - low + 1;
    t_mem f = (v >> low) & width_mask(field);
    int digits = field <= 8 ? 2 : (field <= 16 ? 4 : 8);
    int dec = field <= 8 ? 3 : (field <= 16 ? 5 : 10);
    con->printf(" 0x%0*x", digits, f);
    con->set_color("dump_char");
    con->printf(" '");
    print_bytes_as_chars(con, f, (field + 7) / 8);
    con->printf("'");
    con->set_color("dump_number");
    con->printf(" %*u", dec, f);
    // The signed reading appears for whole words with the top bit set: 0xF0 in 8 bits adds (-16).
    // The 64-bit arithmetic keeps the shift defined for a 32-bit field.
    if (field == width() && ((f >> (field - 1)) & 1))
      con->printf(" (%*d)", dec, int(int64_t(f) - (int64_t(1) << field)));
    con->printf("\n");
  }

  void label_column(cl_var *v)
  {
    // Five columns is what ".3   " or "[5:2]" takes with one-digit bit numbers, so labels without
    // a bit range stay aligned with those that have one.
    int extra = fmt == df_bits ? 5 : 0;
    if (!v) {
      con->printf(" %-*s %s", label_width, "", extra ? "     " : "");
      return;
    }
    const char *n = v->get_name_or("");
    int pad = label_width - int(strlen(n));
    // A negative width given to "%*s" would still pad, by its absolute value, so a name longer
    // than the column needs the clamp.
    if (pad < 0)
      pad = 0;
    con->set_color("dump_label");
    if (v->bit_high < 0)
      con->printf(" %s:%*s", n, pad + extra, "");
    else if (v->bit_high == v->bit_low)
      con->printf(" %s.%d:   %*s", n, v->bit_high, pad, "");
    else
      con->printf(" %s[%d:%d]:%*s", n, v->bit_high, v->bit_low, pad, "");
  }

  // The rows of one address; answers the number of words they covered.
  int step(t_addr a, uint64_t left)
  {
    con->set_color("dump_address");
    // The printed length is kept to indent the further rows of the same address.
    int address_width = con->printf(mem->get_addr_format(), unsigned(a));
    if (fmt == df_hex) {
      if (!bits_given)
        return hex_row(a, left, false);
      given_bits();
      bit_row(mem->read(a), bit_high, bit_low);
      return 1;
    }
    var_cursor cursor;
    cl_var *v = cursor.first(vars(), mem, a);
    int words = 0;
    // Prints one row per variable at the address, and a single unlabelled row when there is none.
    for (bool first = true;; first = false) {
      if (!first)
        con->printf("%*s", address_width, "");
      if (bits_given)
        given_bits();
      else if (fmt == df_bits && !(v && v->bit_high >= 0))   // a whole-word row
        con->printf("     ");
      label_column(v);
      int n = 1;
      if (v && v->bit_high >= 0)
        bit_row(mem->read(a), v->bit_high, v->bit_low);
      else if (bits_given)
        bit_row(mem->read(a), bit_high, bit_low);
      else if (fmt == df_bits)
        bit_row(mem->read(a), width() - 1, 0);
      else
        n = hex_row(a, left, true);
      // Bit rows cover one word but a hex row may cover several; the largest count decides how far
      // the dump advances.
      if (n > words)
        words = n;
      if (!v || !(v = cursor.next()))
        break;
    }
    return words;
  }

  void given_bits()
  {
    if (bit_high == bit_low)
      con->printf(".%d   ", bit_high);
    else
      con->printf("[%d:%d]", bit_high, bit_low);
  }
};

// The console's output stream; range points at the caller's range, else at
// the blank one.
cl_f *output_for(cl_console_base *con, cl_dump_ads *&range, cl_dump_ads &blank)
{
  if (!range)
    range = &blank;
  return con ? con->output() : nullptr;
}

// The stop of a range without one: ten lines' worth from the start.
t_addr stop_of(cl_dump_ads *range, t_addr start, int per_line)
{
  // Start 0x100 with 8 words per line stops at 0x100 + 80 - 1 = 0x14F.
  return range->stop_given ? range->stop : start + t_addr(10 * per_line) - 1;
}

}  // namespace

t_addr cl_memory::set_dump_next(t_addr a)
{
  // An address outside the valid range starts over at the lowest one, so a dump that reached the
  // end continues from the beginning.
  dump_next = (a < lowest_valid_address() || a > highest_valid_address()) ? lowest_valid_address()
                                                                          : a;
  return dump_next;
}

// A start below the memory is raised to its first address, but one above it answers false and the
// callers print nothing.
bool cl_memory::clip_start(cl_dump_ads *range, t_addr &start)
{
  start = range->start_given ? range->start : dump_next;
  if (start < lowest_valid_address())
    start = lowest_valid_address();
  return start <= highest_valid_address();
}

t_addr cl_memory::dump(int fmt, cl_dump_ads *range, int bit_high, int bit_low, int per_line,
                       cl_console_base *con)
{
  cl_dump_ads blank;
  if (!output_for(con, range, blank))
    return dump_next;
  // 0 words per line would print lines forever without advancing.
  if (per_line <= 0)
    per_line = default_per_line(width);
  t_addr lo = lowest_valid_address(), hi = highest_valid_address();
  t_addr start;
  if (!clip_start(range, start))
    return dump_next;
  t_addr stop = hi;
  bool backward = false;
  // Without a stop the dump ends after ten lines. With one, the -1 set below switches the line
  // limit off and only the remaining words count.
  int lines = 10;
  if (range->stop_given) {
    stop = range->stop > hi ? hi : range->stop;
    if (stop < lo)
      return dump_next;
    // A stop below the start dumps downwards: 0x20 to 0x11 covers 16 words in falling order.
    backward = stop < start;
    lines = -1;
  }
  // The limits in effect are written back, so a caller that passed a range can see them.
  range->start = start;
  range->stop = stop;
  uint64_t left = backward ? uint64_t(start) - stop + 1 : uint64_t(stop) - start + 1;
  // A dump shorter than one line gets a narrower row instead of a padded one. At least one word is
  // left here, so the row is never empty.
  if (uint64_t(per_line) > left)
    per_line = int(left);

  if (bit_low < 0)
    bit_low = 0;
  if (bit_high > width - 1)
    bit_high = width - 1;
  // A range that spans the whole word counts as none given, as does the negative bit_high of a
  // caller without one.
  bool bits_given = bit_high >= 0 && bit_high >= bit_low && !(bit_high == width - 1 && bit_low == 0);
  dump_job job{ this, uc, con, fmt, backward, per_line, bits_given, bit_high, bit_low,
                fmt == df_hex ? 0 : label_width(uc) };
  // Instructions replace the labelled rows only in the controller's own rom, and only upwards,
  // since their lengths are found going forward.
  bool disassembly = fmt == df_labelled && uc && uc->rom() == this && !backward;

  t_addr a = start;
  while (left > 0 && lines != 0) {
    int n;
    if (disassembly) {
      uc->print_disassembly_line(a, con);
      n = uc->instruction_length(a);
      // An instruction length below 1 would keep the loop at the same address.
      if (n < 1)
        n = 1;
    } else
      n = job.step(a, left);
    // An instruction may reach past the stop; without the cut the unsigned remainder would wrap
    // and the dump would run on.
    if (uint64_t(n) > left)
      n = int(left);
    left -= uint64_t(n);
    a = job.nth(a, n);
    set_dump_next(a);
    if (lines > 0)
      lines--;
  }
  return dump_next;
}

t_addr cl_memory::dump_range(t_addr addr, int bit_high, int bit_low, cl_console_base *con)
{
  cl_dump_ads r;
  r.set_range(addr, addr);
  // The -1 leaves the words per line to the default.
  return dump(df_bits, &r, bit_high, bit_low, -1, con);
}

// Prints until a zero word or the end of the memory; the stop of the range is not looked at. The
// next dump address stays on the zero word, so calling again without a start prints no characters.
t_addr cl_memory::print_text(cl_dump_ads *range, int, cl_console_base *con)
{
  cl_dump_ads blank;
  cl_f *o = output_for(con, range, blank);
  t_addr a;
  if (!o || !clip_start(range, a))
    return dump_next;
  chars colour = con->color_escape("dump_char");
  o->printf("%s", colour.c_str() ? colour.c_str() : "");
  // The two tables run in parallel: the position found in the first picks the letter in the
  // second. Zero has already ended the loop, which matters because strchr() would find it at the
  // terminator.
  static const char escaped[] = "\a\b\t\n\v\f\r\"'?\\";
  static const char letters[] = "abtnvfr\"'?\\";
  t_mem last = 0;
  t_addr hi = highest_valid_address();
  for (;;) {
    t_mem v = read(a);
    if (v == 0)
      break;
    const char *e = v < 256 ? strchr(escaped, int(v)) : nullptr;
    if (e)
      o->printf("\\%c", letters[e - escaped]);
    else if (v < 256 && isprint(int(v)))
      o->printf("%c", int(v));
    else
      o->printf("\\%03o", unsigned(v));
    last = v;
    a++;
    // Tested after the increment as a - 1, so it also holds when the last address is the largest
    // possible and a has wrapped to 0.
    if (a - 1 == hi)
      break;
  }
  // Ends the line unless the text was empty or brought its own newline.
  if (last != 0 && last != '\n')
    o->write_str("\n");
  return set_dump_next(a);
}

t_addr cl_memory::write_raw_text(cl_dump_ads *range, int per_line, cl_console_base *con)
{
  cl_dump_ads blank;
  cl_f *o = output_for(con, range, blank);
  if (!o)
    return dump_next;
  if (per_line <= 0)
    per_line = default_per_line(width);
  t_addr start = range->start_given ? range->start : dump_next;
  range->stop = stop_of(range, start, per_line);
  t_addr stop = range->stop < highest_valid_address() ? range->stop : highest_valid_address();
  if (stop < start)
    return dump_next;
  // Collected first and written with an explicit length, so zero bytes pass through. Only the low
  // 8 bits of a word are kept, and addresses below the memory are skipped.
  std::string bytes;
  for (uint64_t a = start; a <= stop; a++)
    if (a >= lowest_valid_address())
      bytes += char(read(t_addr(a)) & 0xFF);
  o->write(bytes.data(), int(bytes.size()));
  return set_dump_next(stop + 1);
}

t_addr cl_memory::write_ihex(cl_dump_ads *range, int record_length, cl_console_base *con)
{
  cl_dump_ads blank;
  cl_f *o = output_for(con, range, blank);
  if (!o)
    return dump_next;
  // The upper limit is the size of the data buffer below, and at least one byte per record is
  // needed to advance.
  if (record_length > 32)
    record_length = 32;
  if (record_length < 1)
    record_length = 1;
  t_addr start = range->start_given ? range->start : dump_next;
  t_addr stop = stop_of(range, start, record_length);
  t_addr lo = lowest_valid_address(), hi = highest_valid_address();
  if (start < lo)
    start = lo;
  if (stop > hi)
    stop = hi;
  if (start > hi || stop < lo || stop < start)
    return dump_next;
  uint64_t a = start;
  while (a <= stop) {
    t_addr first = t_addr(a);
    uint8_t data[32];
    int n = 0;
    // Records break at multiples of the record length: with 16 and a start of 0x0A, the first
    // holds 6 bytes and the next begins at 0x10. The body runs before the test, so a start on a
    // multiple does not end its own record at once.
    do
      data[n++] = uint8_t(read(t_addr(a++)) & 0xFF);
    while (a <= stop && a % t_addr(record_length) != 0);
    // The checksum makes all bytes of a record add up to 0 modulo 256; the type byte is 0 and is
    // left out. One byte 0x41 at 0x0010 sums to 1 + 0x10 + 0x41 = 0x52, so the record ends in AE.
    unsigned sum = unsigned(n) + (first & 0xFF) + ((first >> 8) & 0xFF);
    o->printf(":%02X%04X00", n, unsigned(first));
    for (int i = 0; i < n; i++) {
      o->printf("%02X", data[i]);
      sum += data[i];
    }
    o->printf("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  o->write_str(":00000001FF\r\n");
  return set_dump_next(t_addr(a));
}

// The search includes the start position itself, so a caller must move past a hit to find the next
// one. An empty pattern matches at once.
bool cl_memory::search_next(bool case_sensitive, const t_mem *pattern, int count,
                            t_addr *position)
{
  t_addr p = position ? *position : 0;
  if (count < 1) {
    if (position)
      *position = p;
    return true;
  }
  // Too little room for the pattern answers false without touching *position, whereas a search
  // that runs to the end stores the first position where the pattern no longer fits.
  if (uint64_t(p) + uint64_t(count) > size)
    return false;
  // toupper() is defined only for values of an unsigned char, so wider words are compared exactly.
  auto upper = [](t_mem v) { return v < 256 ? t_mem(toupper(int(v))) : v; };
  // The sums are 64-bit so that a position near the top of the address type cannot wrap and pass
  // the test.
  for (; uint64_t(p) + uint64_t(count) <= size; p++) {
    int i = 0;
    for (; i < count; i++) {
      t_mem m = get(p + t_addr(i)), q = pattern[i];
      if (!case_sensitive) {
        m = upper(m);
        q = upper(q);
      }
      if (m != q)
        break;
    }
    if (i == count) {
      if (position)
        *position = p;
      return true;
    }
  }
  if (position)
    *position = p;
  return false;
}
