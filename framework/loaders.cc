// Program file loaders: input specifications, the word store with its
// check mode, and the Intel HEX, S-record, OMF, ".asc" and ".p2h" readers.
#include "framework/loaders.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/stream.h"
#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/uc.h"

// Loads program files into a controller's memory or compares them with it. A cl_inspec names the
// file, memory, offset and address window; read_file, load_by_spec and download pair it with a
// stream and call a format reader. The program readers end in store_loaded_word, which applies
// window and offset and then writes or, in check mode, compares. Intel HEX and S-record bytes pass
// through word_packer first, since one memory word may need several of them. Files can be opened
// only after file_io_opener is set.
cl_f *(*file_io_opener)(const char *name, const char *mode) = nullptr;

// Callers test for null as well as for opened(), as a missing opener and a failed open look
// different.
cl_f *open_file_io(const char *name, const char *mode)
{
  return file_io_opener ? file_io_opener(name, mode) : nullptr;
}

namespace {

// Bytes of a file that make one word of the memory.
int bytes_per_word(cl_memory *m)
{
  // Rounded up to whole bytes: a width of 12 or 16 gives 2, 17 gives 3. Without a memory the width
  // counts as 8.
  int w = m ? m->get_width() : 8;
  return w <= 8 ? 1 : (w + 7) / 8;
}

// Assembles the bytes of a file into words of a wider memory, low byte
// first, and stores each word as it completes; a partial word is stored
// zero-filled by flush. Memories of 8 bits take every byte as a word.
struct word_packer
{
  cl_uc *uc;
  cl_inspec *spec;
  bool check;
  int bytes;
  t_mem value = 0;
  // Bytes collected in value so far; below bytes between calls, and 0 means that addr is not set.
  int held = 0;
  t_addr addr = 0;
  // Counts the words handed to the store, including those that the window then leaves out.
  long words = 0;

  void put(t_addr byte_addr, uint8_t b)
  {
    if (bytes <= 1) {
      uc->store_loaded_word(spec, byte_addr, b, check);
      words++;
      return;
    }
    // Only the first byte of a word sets its address, so the bytes after it must follow in
    // sequence. With 2 bytes per word, 0x34 at 0x100 and 0x12 at 0x101 become word 0x1234 at 0x80.
    if (held == 0)
      addr = byte_addr / t_addr(bytes);
    value |= t_mem(b) << (8 * held);
    if (++held == bytes)
      flush();
  }
  void flush()
  {
    // Makes flush harmless after a complete word, so readers can call it unconditionally at their
    // end.
    if (held == 0)
      return;
    uc->store_loaded_word(spec, addr, value, check);
    words++;
    held = 0;
    value = 0;
  }
};

// The hex pair at index i of a line; 0 when it is cut off or is no pair of
// hexadecimal digits.
unsigned hex_pair(const chars &line, int i)
{
  // The cast keeps characters above 127 from reaching isxdigit as negative values, which it does
  // not accept.
  if (i < 0 || i + 1 >= line.len() || !isxdigit((unsigned char)line[i]) ||
      !isxdigit((unsigned char)line[i + 1]))
    return 0;
  char pair[3] = { line[i], line[i + 1], 0 };
  return unsigned(chars(chars_borrow, pair).hex_value());
}

// Calls fn with every finished line of a text file (a run of line ends is
// one); reading ends at a 0 character or the end of the input, and an
// unfinished last line is dropped.
template <class F> void for_each_text_line(cl_f *f, F fn)
{
  if (!f)
    return;
  chars line;
  for (;;) {
    int c = f->read_char_wait();
    if (c <= 0)
      return;
    if (c == '\n' || c == '\r') {
      // The second half of a CR LF pair finds the line empty and is dropped here, so fn never gets
      // an empty line.
      if (!line.empty())
        fn(line);
      line = chars();
    } else
      line.append_char(char(c));
  }
}

bool quiet_application() { return current_application && current_application->quiet; }

// The format may take one string and nothing else, as text is the only argument passed on; a null
// text prints as empty.
void report(cl_console_base *con, const char *format, const char *text)
  __attribute__((format(printf, 2, 0)));

// An error line on the console when there is one, else on standard error.
void report(cl_console_base *con, const char *format, const char *text)
{
  if (con)
    con->printf(format, text ? text : "");
  else
    fprintf(stderr, format, text ? text : "");
}

}  // namespace

// ---------------------------------------------------------------- cl_inspec

cl_inspec::cl_inspec(cl_uc *auc, const char *aspec) : uc(auc), specification(aspec)
{
  set_name("inspec");
  reset_fields();
}

// Returns to the unparsed state with its defaults. It clears report_console too, so a console has
// to be set after set_spec, not before.
void cl_inspec::reset_fields()
{
  report_console = nullptr;
  parsed = false;
  fname = "";
  mname = "";
  offset_txt = "0";
  window_txt = "";
  wstart_txt = "";
  wend_txt = "";
  off = 0;
  // Stands unless the specification has an '@' part.
  mem = uc ? uc->rom() : nullptr;
  wstart = 0;
  wend = 0xffffffff;
}

void cl_inspec::set_spec(const char *text)
{
  specification = text;
  reset_fields();
}

// Parses once, on the first call after construction or set_spec. The text
// "prog.hex@rom:0x100#0x10-0x1f" splits into file name prog.hex, memory rom, offset text 0x100 and
// window text 0x10-0x1f.
int cl_inspec::init()
{
  if (parsed)
    return 0;
  const char *t = specification.c_str() ? specification.c_str() : "";
  // The part after the first mark, up to the next mark or the end.
  auto part_after = [&](char mark, chars &out) {
    // Each mark is searched from the start of the text, so the parts may come in any order after
    // the file name.
    const char *p = strchr(t, mark);
    if (!p)
      return false;
    p++;
    out = specification.substr(int(p - t), int(strcspn(p, "@:#")));
    // An empty part may come back without a string; "" keeps the later strchr and the callers of
    // c_str() off a null pointer.
    if (!out.c_str())
      out = "";
    return true;
  };
  fname = specification.substr(0, int(strcspn(t, "@:#")));
  if (!fname.c_str())
    fname = "";
  // An unknown name leaves mem null instead of falling back to the default memory; the loaders
  // test for that.
  if (part_after('@', mname))
    mem = uc ? uc->find_memory(mname.c_str()) : nullptr;
  if (part_after(':', offset_txt))
    off = offset_txt.int_value();
  if (part_after('#', window_txt)) {
    // A bare '#' means the whole range, and a start without a dash runs to the top. The texts are
    // filled in too, since they have accessors of their own.
    if (window_txt.empty()) {
      wstart_txt = "0";
      wend_txt = "0xffffffff";
    } else if (const char *dash = strchr(window_txt.c_str(), '-')) {
      int at = int(dash - window_txt.c_str());
      wstart_txt = window_txt.substr(0, at);
      wend_txt = window_txt.substr(at + 1, window_txt.len());
    } else {
      wstart_txt = window_txt;
      wend_txt = "0xffffffff";
    }
    if (!wstart_txt.c_str())
      wstart_txt = "";
    if (!wend_txt.c_str())
      wend_txt = "";
    // Unsigned, so that the window's default end takes every address.
    wstart = wstart_txt.uint_value();
    wend = wend_txt.uint_value();
  }
  parsed = true;
  return 0;
}

// Like the accessors below, it parses on demand, so no caller has to run init first.
const chars &cl_inspec::file_name()
{
  init();
  return fname;
}

const chars &cl_inspec::memory_name()
{
  init();
  return mname;
}

const chars &cl_inspec::window_text()
{
  init();
  return window_txt;
}

const chars &cl_inspec::window_start_text()
{
  init();
  return wstart_txt;
}

const chars &cl_inspec::window_end_text()
{
  init();
  return wend_txt;
}

int cl_inspec::offset()
{
  init();
  return off;
}

cl_memory *cl_inspec::memory()
{
  init();
  return mem;
}

t_addr cl_inspec::window_start()
{
  init();
  return wstart;
}

t_addr cl_inspec::window_end()
{
  init();
  return wend;
}

// A result of 0 is ambiguous without ok, which tells that two characters arrived, not that they
// were digits.
uint8_t cl_inspec::read_hex_byte(cl_f *f, bool *ok)
{
  if (ok)
    *ok = false;
  char digits[3] = { 0, 0, 0 };
  for (int i = 0; i < 2; i++) {
    if (!f || f->at_eof())
      return 0;
    int c = f->read_char_wait();
    if (c < 1 || c > 255)
      return 0;
    if (report_console)
      report_console->printf("%c", c);
    digits[i] = char(c);
  }
  if (ok)
    *ok = true;
  return uint8_t(chars(chars_borrow, digits).hex_value());
}

long cl_inspec::store_srec_data(cl_uc *auc, t_addr addr, const chars &line, int index, int count,
                                bool check)
{
  if (count < 1 || !auc)
    return 0;
  // The packer lives for one line: a word left partial at the end of a record is stored
  // zero-filled and does not continue in the next record.
  word_packer words{ auc, this, check, bytes_per_word(memory()) };
  for (int k = 0; k < count; k++)
    words.put(addr + t_addr(k), uint8_t(hex_pair(line, index + 2 * k)));
  words.flush();
  return count;
}

// --------------------------------------------------------------- cl_omf_rec

cl_omf_rec::cl_omf_rec()
  : record_offset(0), position(0), type(0), length(0), data(nullptr), checksum(0)
{
  set_name("omf_record");
}

cl_omf_rec::~cl_omf_rec() { delete[] data; }

// A 0 byte is data here; read_char_wait alone cannot tell it from the end of
// the input.
int cl_omf_rec::read_byte(cl_f *f)
{
  if (!f)
    return -1;
  int c;
  // Here 0 means the end of the input and a negative result that no character could be had yet, in
  // which case the waiting read takes over.
  int r = f->read_char(&c);
  if (r == 0)
    return -1;
  if (r < 0) {
    c = f->read_char_wait();
    if (c < 0 || (c == 0 && f->at_eof()))
      return -1;
  }
  // Counts consumed bytes over the life of the object, which lets read note where each record
  // began.
  position++;
  return c & 0xFF;
}

// Low byte first: 0x34 at index and 0x12 after it give 0x1234. Both bytes must lie within the
// record, else the answer is 0.
uint16_t cl_omf_rec::word_at(int index)
{
  if (index < 0 || index >= length - 1)
    return 0;
  return uint16_t(data[index] | (data[index + 1] << 8));
}

// The byte at index holds the length of the name that follows. The loop also stops at the record's
// end, so a length that is too large cuts the name short; 0 bytes are left out.
chars cl_omf_rec::name_at(int index)
{
  chars name("");
  if (index < 0 || index >= length - 1)
    return name;
  int n = data[index];
  for (int i = index + 1; i <= index + n && i < length; i++)
    if (data[i])
      name.append_char(char(data[i]));
  return name;
}

bool cl_omf_rec::read(cl_f *f)
{
  // The record owns one buffer, so data taken from the previous record is gone once read is called
  // again.
  delete[] data;
  data = nullptr;
  length = 0;
  record_offset = position;
  int t = read_byte(f);
  // A -1 is handed down the chain: after the input ends no further byte is asked for, and testing
  // hi covers all three.
  int lo = t < 0 ? -1 : read_byte(f);
  int hi = lo < 0 ? -1 : read_byte(f);
  if (hi < 0)
    return false;
  int total = lo | (hi << 8);
  if (total == 0)
    return false;
  type = uint8_t(t);
  // The stored length includes the checksum byte: a total of 5 means 4 data bytes, and 1 means
  // none.
  length = uint16_t(total - 1);
  data = new uint8_t[length ? length : 1];
  for (int i = 0; i < length; i++) {
    int b = read_byte(f);
    if (b < 0)
      return false;
    data[i] = uint8_t(b);
  }
  int c = read_byte(f);
  if (c < 0)
    return false;
  checksum = uint8_t(c);
  return true;
}

// -------------------------------------------------------------------- cl_uc

cl_f *cl_uc::open_program_file(const char *aname)
{
  if (!aname)
    return nullptr;
  static const char *const suffixes[] = { "", ".p2h", ".asc", ".ihx", ".hex", ".ihex", ".s19", ".omf" };
  // The bare name is tried first, so an exact match wins over any suffix. The caller owns the
  // stream returned.
  for (const char *s : suffixes) {
    chars n = chars(aname) + s;
    cl_f *f = open_file_io(n.c_str(), "r");
    if (f && f->opened())
      return f;
    delete f;
  }
  return nullptr;
}

long cl_uc::download(cl_console_base *con, const chars &spec_text)
{
  if (!con || !con->input())
    return -1;
  cl_inspec spec(this, "");
  if (!spec_text.empty())
    spec.set_spec(spec_text.c_str());
  spec.init();
  // Set after set_spec, which would clear it; from here on load_ihex echoes what it reads.
  spec.report_console = con;
  // The stream belongs to the console and is not deleted, unlike the files opened by the other
  // loaders.
  long n = load_ihex(&spec, con->input(), false);
  con->printf("\n");
  return n;
}

// Reads Intel HEX only and takes the file name as given, without trying suffixes. Failures answer
// -1, where read_file answers 0.
long cl_uc::load_by_spec(const char *text, bool check)
{
  cl_inspec spec(this, text);
  if (!spec.memory()) {
    fprintf(stderr, "Memory %s can not be found\n", spec.memory_name().c_str());
    return -1;
  }
  if (!text) {
    fprintf(stderr, "File name not specified\n");
    return -1;
  }
  // Cleared so that an old error is not reported, and copied right after the open, before another
  // call can change it. If the opener set nothing, ENOENT stands in.
  errno = 0;
  cl_f *f = open_file_io(spec.file_name().c_str(), "r");
  int e = errno;
  if (!f || !f->opened()) {
    fprintf(stderr, "Can't open `%s': %s\n", spec.file_name().c_str(), strerror(e ? e : ENOENT));
    delete f;
    return -1;
  }
  long n = load_ihex(&spec, f, check);
  delete f;
  return n;
}

long cl_uc::read_file(const chars &spec_text, cl_console_base *con, bool check)
{
  cl_inspec spec(this, spec_text.c_str());
  if (!spec.memory()) {
    report(con, "Memory %s can not be found\n", spec.memory_name().c_str());
    return 0;
  }
  cl_f *f = open_program_file(spec.file_name().c_str());
  if (!f) {
    report(con, "no loadable file found (%s)\n", spec.file_name().c_str());
    return 0;
  }
  bool quiet = quiet_application();
  const char *opened_name = f->get_file_name();
  if (!quiet && current_application)
    current_application->console_printf("Loading from %s\n", opened_name);

  long count = 0;
  bool program = true;
  // The first format that matches decides. When none does, program turns false and the file may
  // still be a symbol file.
  if (f->is_p2h())
    count = load_p2h(&spec, f, check);
  else if (f->is_asc())
    count = load_asc(&spec, f, check);
  else if (f->is_ihex())
    count = load_ihex(&spec, f, check);
  else if (f->is_s19())
    count = load_s19(&spec, f, check);
  else if (f->is_omf())
    count = load_omf(&spec, f, check);
  else
    program = false;

  if (program && !quiet) {
    if (f->is_ihex() && !(current_application && current_application->console_print)) {
      printf("%ld words read from %s\n", count, opened_name);
      fflush(stdout);
    } else if (current_application)
      current_application->console_printf("%ld words read from %s\n", count, opened_name);
  }
  // Symbol files hold nothing to compare with memory, so check mode passes them by.
  if (!program && !check) {
    bool symbols = true;
    if (f->is_cdb())
      count = load_cdb(f);
    else if (f->is_map())
      count = load_map(f);
    else
      symbols = false;
    if (symbols && !quiet && current_application)
      current_application->console_printf("%ld symbols read from %s\n", count, opened_name);
  }

  // A suffix was added to find the program: symbol files of the same name
  // may lie beside it. Both the test and the symbol files' names take the
  // file name of the specification, not its whole text, which may carry a
  // memory, an address or an offset ("@", ":", "#").
  if (!check && !str_equal(opened_name, spec.file_name().c_str())) {
    // For the specification "prog" opened as prog.ihx, this tries prog.cdb and prog.map. Their
    // symbols are reported but not added to the count returned.
    for (const char *suffix : { ".cdb", ".map" }) {
      chars n = spec.file_name() + suffix;
      cl_f *s = open_file_io(n.c_str(), "r");
      if (s && s->opened()) {
        // The letter after the dot tells the two suffixes apart.
        long k = suffix[1] == 'c' ? load_cdb(s) : load_map(s);
        if (!quiet && current_application)
          current_application->console_printf("%ld symbols read from %s\n", k, s->get_file_name());
      }
      delete s;
    }
  }
  delete f;
  return count;
}

// Answers true for a word that was stored, matched or had no place to go, and false for a missing
// memory or a difference in check mode.
bool cl_uc::store_loaded_word(cl_inspec *spec, t_addr addr, t_mem value, bool check)
{
  cl_memory *m = spec ? spec->memory() : nullptr;
  if (!m)
    return false;
  // The window is tested against the file's address, before the offset, and both ends belong to
  // it. With offset 0x100 and window 0x10-0x1f, a word at 0x10 goes to 0x110 and one at 0x20 is
  // skipped.
  if (addr < spec->window_start() || addr > spec->window_end())
    return true;
  // Unsigned arithmetic makes a negative offset move words down: -0x10 with address 0x100 gives
  // 0xf0.
  t_addr a = t_addr(spec->offset()) + addr;
  t_mem found;
  if (m->is_chip()) {
    if (!check) {
      m->set(a, value);
      return true;
    }
    found = m->read(a);
  } else if (m->is_address_space() &&
             (a < m->lowest_valid_address() || a > m->highest_valid_address())) {
    // A word beyond the space belongs to a bank of the window that its
    // address modulo the space's size falls in.
    t_addr size = m->get_size();
    if (size == 0)
      return true;
    // With a size of 0x10000, address 0x18000 means address 0x8000 in bank 1.
    t_addr w = a % size;
    int bank = int(a / size);
    cl_address_decoder *d = static_cast<cl_address_space *>(m)->get_decoder_of(w);
    if (!d || !d->is_banker())
      return true;
    cl_banker *b = static_cast<cl_banker *>(d);
    b->switch_to(bank, nullptr);
    // The switch may not take effect, so the current bank is asked before anything is written
    // through the window.
    if (b->get_current_bank() != bank) {
      // No such bank: the word has nowhere to go.
      d->activate(nullptr);
      return true;
    }
    // The access must come before the activate call below, while the wanted bank is still switched
    // in.
    if (check)
      found = m->read(w);
    else
      m->download(w, value);
    d->activate(nullptr);
    // In check mode the value found goes on to the comparison at the end.
    if (!check)
      return true;
  } else {
    if (!check) {
      m->download(a, value);
      return true;
    }
    found = m->read(a);
  }
  if (found != value && current_application)
    current_application->console_printf("Diff at %08x, FILE=%08x MEM=%08x\n", unsigned(a), unsigned(value),
                                unsigned(found));
  return found == value;
}

long cl_uc::load_ihex(cl_inspec *spec, cl_f *f, bool check)
{
  cl_memory *m = spec ? spec->memory() : nullptr;
  if (!m) {
    if (current_application && current_application->commander)
      current_application->commander->printf("No memory %s to read in.\n",
                                     spec ? spec->memory_name().c_str() : "");
    return -1;
  }
  if (!f)
    return 0;
  cl_console_base *echo = spec->report_console;
  // One packer serves the whole file, so a word may begin in one record and end in the next.
  word_packer words{ this, spec, check, bytes_per_word(m) };
  long record = 0;
  // Added to every data address; stays 0 until a type 4 record sets it.
  t_addr upper = 0;
  for (;;) {
    int c;
    while ((c = f->read_char_wait()) != ':') {
      // A 0 alone may be a character of the file; only together with at_eof does it end the search
      // for the next record.
      if (c <= 0 && f->at_eof()) {
        fprintf(stderr, ": not found\n");
        words.flush();
        return words.words;
      }
      if (echo && c > 0)
        echo->printf("%c", c);
    }
    if (echo)
      echo->printf(":");
    bool ok, ok_high, ok_low;
    unsigned length = spec->read_hex_byte(f, &ok);
    unsigned high = spec->read_hex_byte(f, &ok_high);
    unsigned low = spec->read_hex_byte(f, &ok_low);
    t_addr address = (ok_high && ok_low) ? t_addr(high << 8 | low) : 0;
    unsigned type = spec->read_hex_byte(f, &ok);
    if (!ok)
      break;
    // The length comes from two hexadecimal digits, so 255 is its largest value and the array
    // always suffices.
    uint8_t data[255];
    unsigned sum = length + high + low + type;
    unsigned i = 0;
    for (; i < length; i++) {
      data[i] = spec->read_hex_byte(f, &ok);
      if (!ok)
        break;
      sum += data[i];
    }
    if (i < length)
      break;
    record++;
    unsigned checksum = spec->read_hex_byte(f, &ok);
    if (!ok) {
      fprintf(stderr, "Read error in record %ld.\n", record);
      break;
    }
    // All bytes of a record, checksum included, add up to 0 modulo 256. For :0300300002337A1E the
    // sum is 0xE2, and 0xE2 + 0x1E = 0x100.
    if (((sum + checksum) & 0xFF) != 0) {
      fprintf(stderr, "Checksum error (%x instead of %x) in record %ld.\n", sum & 0xFF, checksum,
              record);
      // A damaged end record still ends the load; any other damaged record is skipped and reading
      // goes on.
      if (type == 1)
        break;
      continue;
    }
    if (type == 0) {
      for (i = 0; i < length; i++)
        words.put(upper + address + i, data[i]);
    } else if (type == 1)
      break;
    else if (type == 4) {
      // Data bytes 00 01 set upper to 0x10000, so a later record at 0x2000 loads from 0x12000. A
      // shorter record leaves upper alone.
      if (length >= 2)
        upper = t_addr(data[0] * 256 + data[1]) << 16;
    } else if (type == 3 || type == 5) {
      // Start addresses (segment or linear) carry nothing to load.
    } else
      fprintf(stderr, "Unknown record type %d(0x%x)\n", type, type);
  }
  // Reached by the end record and by read errors alike, so words loaded before an error stay
  // stored and counted.
  words.flush();
  return words.words;
}

long cl_uc::load_s19(cl_inspec *spec, cl_f *f, bool check)
{
  long count = 0;
  if (!spec || !f)
    return 0;
  while (!f->at_eof()) {
    chars line = f->read_line();
    if (line.len() < 4 || line[0] != 'S')
      continue;
    int n = int(hex_pair(line, 2));
    // The count n covers address, data and checksum, so a complete line has 4 + 2n characters.
    // Lines failing this or a later test are skipped silently.
    if (n < 1 || line.len() < 2 * n + 4)
      continue;
    unsigned sum = 0;
    // Sums the count byte and all that follows except the checksum, which is the complement of the
    // sum. In S1050100AB123C the sum is 0xC3 and the checksum 0x3C.
    for (int i = 2; i <= 2 * n; i += 2)
      sum += hex_pair(line, i);
    if (hex_pair(line, 2 * n + 2) != (~sum & 0xFF))
      continue;
    int address_bytes;
    switch (line[1]) {
    case '1': address_bytes = 2; break;
    case '2': address_bytes = 3; break;
    case '3': address_bytes = 4; break;
    // Continues the outer loop: records of other types are not loaded.
    default: continue;
    }
    t_addr a = 0;
    for (int k = 0; k < address_bytes; k++)
      a = (a << 8) | hex_pair(line, 4 + 2 * k);
    // What remains of n after the address and the checksum is data: S1 with n = 5 has 5 - 2 - 1 =
    // 2 bytes, starting at character 8.
    count += spec->store_srec_data(this, a, line, 4 + 2 * address_bytes, n - address_bytes - 1,
                                   check);
  }
  return count;
}

long cl_uc::load_asc(cl_inspec *spec, cl_f *f, bool check)
{
  long c = 0;
  for_each_text_line(f, [&](chars &line) {
    chars word = line.token(" \t\v\f");
    // A skipped line uses up no address, as c grows only with a stored word.
    if (word.empty() || !isxdigit((unsigned char)word[0]))
      return;
    store_loaded_word(spec, t_addr(c), word.hex_digits_value(), check);
    c++;
  });
  return c;
}

long cl_uc::load_p2h(cl_inspec *spec, cl_f *f, bool check)
{
  long count = 0;
  for_each_text_line(f, [&](chars &line) {
    // The three calls depend on their order, since each takes the next word off the line: "1234
    // //C 0010" gives value 0x1234 at address 0x10.
    chars value = line.token(" \t");
    chars marker = line.token(" \t");
    chars address = line.token(" \t");
    if (address.empty() || !(str_equal(marker.c_str(), "//C") || str_equal(marker.c_str(), "//I")))
      return;
    store_loaded_word(spec, address.hex_digits_value(), value.hex_digits_value(), check);
    count++;
  });
  return count;
}

long cl_uc::load_omf(cl_inspec *spec, cl_f *f, bool check)
{
  long count = 0;
  cl_omf_rec rec;
  while (rec.read(f)) {
    // With three data bytes or fewer there is no content: bytes 1 and 2 hold the offset and the
    // bytes to store start at index 3.
    if (rec.type != 6 || rec.length <= 3)
      continue;
    t_addr offset = rec.word_at(1);
    for (int k = 0; k < rec.length - 3; k++) {
      store_loaded_word(spec, offset + t_addr(k), rec.data[3 + k], check);
      count++;
    }
  }
  return count;
}
