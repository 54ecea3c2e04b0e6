// The input side of a stream: the ring, escape and telnet decoding, the line
// editor with its echo and history, and the reading operations.
#include "framework/stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/descriptors.h"
#include "platform/readiness.h"

namespace {

// Turns bytes from the descriptor into input codes and hands them to readers. fill_input passes
// the bytes it reads to process_char, which either edits a line or decodes and echoes single
// bytes, and puts the results into the ring that read_chars empties. While line editing is on,
// typed text reaches the ring only when its line ends or flush_line is called. The escape and
// telnet decoders share the seq buffer, whose first byte tells whose sequence is open; they return
// 0 while nothing is to be delivered. Echo goes to the partner stream, if there is one.
constexpr int ESC = 27;
constexpr int IAC = 255;

// Event codes of the X10 mouse report's button byte (minus 32); 0: unknown.
int mouse_event(int b)
{
  switch (b) {
  case 0: return -50;
  case 1: return -51;
  case 2: return -52;
  case 8: return -56;
  case 9: return -57;
  case 10: return -58;
  case 16: return -53;
  case 17: return -54;
  case 18: return -55;
  case 64: return -59;
  case 65: return -60;
  case 80: return -61;
  case 81: return -62;
  default: return 0;
  }
}

// The key of ESC [ number ~.
int tilde_key(long n)
{
  switch (n) {
  case 1: return KEY_HOME;
  case 2: return KEY_INS;
  case 3: return KEY_DEL;
  case 4: return KEY_END;
  case 5: return KEY_PGUP;
  case 6: return KEY_PGDN;
  case 23: return KEY_F11;
  case 24: return KEY_F12;
  default:
    // The numbers skip 16, hence two ranges: 15 gives KEY_F1 - 4, which is KEY_F5, and 17 gives
    // KEY_F6. An unknown number comes back as a plain tilde.
    if (n >= 11 && n <= 15)
      return int(KEY_F1 - (n - 11));
    if (n >= 17 && n <= 21)
      return int(KEY_F6 - (n - 17));
    return '~';
  }
}

} // namespace

// ----------------------------------------------------------------- history

cl_history::cl_history(const char *aname) : cl_ustrings(100, 10, aname), current(0) {}

cl_history::~cl_history() { free_all(); }

const char *cl_history::entry(int index)
{
  return index >= 0 && index < count ? static_cast<const char *>(items[index]) : nullptr;
}

void cl_history::replace(int index, const char *text)
{
  if (index < 0 || index >= count)
    return;
  // Entries are released with free, so whatever is stored here must come from malloc or strdup.
  free(items[index]);
  items[index] = strdup(text ? text : "");
}

void cl_history::line_ended(const char *text)
{
  // The check comes before the append, so the list can hold 1001 entries until the next line ends.
  if (count > 1000)
    free_at(0);
  if (text && *text) {
    add(strdup(text));
    current = count;
  }
}

// -------------------------------------------------------------------- ring

int cl_f::put_input(int code)
{
  // One slot stays unused so that equal indices can only mean an empty ring; it therefore holds at
  // most 1023 codes. A code that finds it full is dropped.
  int next = (ring_write + 1) % ring_size;
  if (next == ring_read) {
    ::printf("put: %d FULL!\n", code);
    return -1;
  }
  ring[ring_write] = code;
  ring_write = next;
  return 0;
}

int cl_f::get_input()
{
  if (ring_read == ring_write)
    return -1;
  ring_last = ring_read;
  int code = ring[ring_read];
  ring_read = (ring_read + 1) % ring_size;
  // Positive codes are cut to a byte; negative ones, the keys and recognised mouse events, pass
  // whole. The -1 for an empty ring differs from the key codes, which start at -10.
  return code > 0 ? code & 0xFF : code;
}

int cl_f::unget(int code)
{
  // Reuses the slot of the latest get_input, so only one code can be put back: a second unget in a
  // row overwrites the first.
  ring[ring_last] = code;
  ring_read = ring_last;
  return code;
}

int cl_f::input_free() { return ring_size - 1 - input_count(); }

// ---------------------------------------------------------------- decoding

int cl_f::end_sequence(int code)
{
  seq_len = 0;
  seq[0] = 0;
  return code;
}

int cl_f::telnet_byte(int byte)
{
  // A full buffer drops what it collected (only a subnegotiation gets here).
  if (seq_len >= sequence_size - 1)
    return end_sequence(0);
  seq[seq_len++] = (unsigned char)byte;
  seq[seq_len] = 0;
  // A doubled IAC stands for one data byte 255. A three-byte command such as IAC WILL option is
  // swallowed and yields 0.
  if (seq_len == 2 && seq[0] == IAC && seq[1] == IAC)
    return end_sequence(IAC);
  if (seq_len >= 3)
    return end_sequence(0);
  return 0;
}

int cl_f::escape_byte(int byte)
{
  byte &= 0xFF;
  if (seq_len > 0 && seq[0] == ESC) {
    // A sequence that fills the buffer is dropped with the byte that did
    // not fit; the next byte starts afresh.
    if (seq_len >= sequence_size - 1)
      return end_sequence(0);
    seq[seq_len++] = (unsigned char)byte;
    seq[seq_len] = 0;
    switch (seq[1]) {
    case 'O':
      if (seq_len < 3)
        return 0;
      switch (seq[2]) {
      case 'F': return end_sequence(KEY_END);
      case 'H': return end_sequence(KEY_HOME);
      case 'P': return end_sequence(KEY_F1);
      case 'Q': return end_sequence(KEY_F1 - 1);
      case 'R': return end_sequence(KEY_F1 - 2);
      case 'S': return end_sequence(KEY_F1 - 3);
      default: return end_sequence(seq[2]);
      }
    case '[':
      return decode_escape();
    case 'N':
      return seq_len < 3 ? 0 : end_sequence(seq[2]);
    default:
      // ESC before any other byte is dropped and the byte itself is delivered.
      return end_sequence(seq[1]);
    }
  }
  if (seq_len > 0 && seq[0] == IAC)
    return telnet_byte(byte);
  if (byte == ESC || byte == IAC) {
    seq[0] = (unsigned char)byte;
    seq[1] = 0;
    seq_len = 1;
    return 0;
  }
  return byte;
}

int cl_f::decode_escape()
{
  if (seq_len < 3)
    return 0;
  if (seq[2] == 'M') {
    if (seq_len < 6)
      return 0;
    int event = mouse_event((seq[3] - 32) & 0xFF);
    // The event lands in the low byte, the position above it. Bytes 32, 33, 34 give event -50
    // (0xCE), column 1 and row 2, so the code is 0xFF0102CE; the top byte keeps it negative, so
    // get_input does not cut it.
    unsigned code = unsigned((seq[4] - 32) & 0xFF) << 16 | unsigned((seq[5] - 32) & 0xFF) << 8;
    if (event)
      code |= 0xFF000000u | unsigned(event & 0xFF);
    return end_sequence(int(code));
  }
  // Only the last byte selects the key, so parameters before a letter are ignored: ESC [ 1 ; 5 C
  // is still KEY_RIGHT. Digits and semicolons just keep the sequence open.
  switch (seq[seq_len - 1]) {
  case 'A': return end_sequence(KEY_UP);
  case 'B': return end_sequence(KEY_DOWN);
  case 'C': return end_sequence(KEY_RIGHT);
  case 'D': return end_sequence(KEY_LEFT);
  case 'E': return end_sequence(0);
  case 'F': return end_sequence(KEY_END);
  case 'H': return end_sequence(KEY_HOME);
  // The number starts after ESC [ and strtol stops at the tilde: ESC [ 1 5 ~ gives 15, KEY_F5.
  case '~': return end_sequence(tilde_key(strtol(reinterpret_cast<const char *>(seq) + 2, nullptr, 0)));
  default: return 0;
  }
}

// ------------------------------------------------------------- line editor

void cl_f::erase_line()
{
  // Terminals take a move by 0 as a move by 1, so a cursor already at the start must not be moved.
  if (cursor > 0)
    echo_cursor_left(cursor);
  echo_save_cursor();
  if (line_len > 0) {
    char blanks[line_size];
    memset(blanks, ' ', size_t(line_len));
    echo_write(blanks, line_len);
  }
  echo_restore_cursor();
  line_len = cursor = 0;
  line[0] = 0;
}

// The character under the cursor goes; the rest of the line is redrawn one
// place to the left.
void cl_f::remove_at_cursor()
{
  // Needs cursor < line_len. The count includes the terminator: in "abcd" at cursor 1, three bytes
  // move and "acd" remains.
  memmove(line + cursor, line + cursor + 1, size_t(line_len - cursor));
  line_len--;
  echo_save_cursor();
  if (line[cursor])
    echo_write_str(line + cursor);
  // The blank wipes the last character, which the shorter text no longer covers.
  echo_write(" ", 1);
  echo_restore_cursor();
}

void cl_f::show_line(const char *text)
{
  // This empties line before text is read, so text must not point into line.
  erase_line();
  size_t n = strnlen(text ? text : "", line_size - 1);
  memcpy(line, text ? text : "", n);
  line[n] = 0;
  line_len = cursor = int(n);
  echo_write_str(line);
}

void cl_f::recall_history(int key)
{
  int &i = history->current;
  // Changes made to a recalled entry are stored before moving on. Past the newest entry there is
  // no slot to store into, and entry returns null there, which shows an empty line.
  if (i < history->count)
    history->replace(i, line);
  if (key == KEY_UP) {
    if (i > 0)
      i--;
  } else if (i < history->count) {
    i++;
  }
  const char *e = history->entry(i);
  show_line(e ? e : "");
}

int cl_f::process_char(int byte)
{
  byte &= 0xFF;
  if (line_editing) {
    int c = escape_byte(byte);
    int n = line_len;
    switch (c) {
    case 0:
      // A NUL also ends up here, so the second byte of a telnet CR NUL does nothing.
      last_ln = 0;
      return 0;
    case 1:
    case KEY_HOME:
      if (cursor > 0) {
        echo_cursor_left(cursor);
        cursor = 0;
      }
      return 0;
    case 5:
    case KEY_END:
      if (cursor < n) {
        echo_cursor_right(n - cursor);
        cursor = n;
      }
      return 0;
    case 8:
    case 127:
      if (cursor > 0) {
        cursor--;
        echo_cursor_left(1);
        remove_at_cursor();
      }
      return 0;
    case KEY_DEL:
      if (cursor < n)
        remove_at_cursor();
      return 0;
    case KEY_LEFT:
      if (cursor > 0) {
        cursor--;
        echo_cursor_left(1);
      }
      return 0;
    case KEY_RIGHT:
      if (cursor < n) {
        cursor++;
        echo_cursor_right(1);
      }
      return 0;
    case 11:
      erase_line();
      return 0;
    case KEY_UP:
    case KEY_DOWN:
      recall_history(c);
      return 0;
    case 10:
    case 13:
      // CR LF ends one line: CR sets last_ln to 13, then LF differs and is skipped. LF LF ends
      // two, since the second equals last_ln.
      if (last_ln && last_ln != c) {
        last_ln = 0;
        return 0;
      }
      last_ln = char(c);
      for (int i = 0; i < n; i++)
        put_input((unsigned char)line[i]);
      put_input('\n');
      // The history takes its copy before the line is emptied below.
      history->line_ended(line);
      cursor = line_len = 0;
      line[0] = 0;
      end_sequence(0);
      echo_write_str("\n");
      return n + 1;
    default:
      if (c >= 32 && c <= 126 && n < line_size - 1) {
        if (cursor == n) {
          line[n] = char(c);
          line[n + 1] = 0;
          line_len++;
          cursor++;
          char ch = char(c);
          echo_write(&ch, 1);
        } else {
          // The tail moves with its terminator; the length check above leaves room for it.
          memmove(line + cursor + 1, line + cursor, size_t(n - cursor + 1));
          line[cursor] = char(c);
          line_len++;
          echo_save_cursor();
          echo_write_str(line + cursor);
          echo_restore_cursor();
          echo_cursor_right(1);
          cursor++;
        }
      }
      return 0;
    }
  }

  // Also takes the bytes after an IAC that the telnet branch below has started; escape_byte passes
  // them on by the first byte in seq. Decoded codes are not echoed.
  if (escape && (byte == ESC || seq_len > 0)) {
    int c = escape_byte(byte);
    return c != 0 && put_input(c) < 0 ? -1 : 0;
  }

  int c = byte;
  if (telnet) {
    if (byte == IAC || seq_len > 0) {
      c = telnet_byte(byte);
      if (c == 0) {
        last_ln = 0;
        return 0;
      }
    }
    // The second byte of a CR LF or LF CR pair that ended an edited line.
    if (last_ln && (c == '\r' || c == '\n') && c != last_ln) {
      last_ln = 0;
      return 0;
    }
    if (c == 0)
      return 0;
  }
  if (c == '\n' || c == '\r' || (c >= 31 && c <= 126)) {
    char ch = char(c);
    echo_write(&ch, 1);
  } else if (c >= 127) {
    // Bytes that cannot be shown are echoed as text: 200 appears as \c8, and 3, in the branch
    // below, as ^C.
    static const char hex[] = "0123456789abcdef";
    char t[3] = { '\\', hex[(c >> 4) & 15], hex[c & 15] };
    echo_write(t, 3);
  } else {
    char t[2] = { '^', char(c + 64) };
    echo_write(t, 2);
  }
  last_ln = 0;
  return put_input(c) < 0 ? -1 : 0;
}

int cl_f::write_char(char c) { return process_char((unsigned char)c); }

int cl_f::write_str_chars(const char *text)
{
  if (text)
    for (; *text; text++)
      write_char(*text);
  return 0;
}

void cl_f::flush_line()
{
  // The unfinished line is handed over without a line end, so that raw readers still get what was
  // typed.
  if (line_editing)
    for (int i = 0; i < line_len; i++)
      put_input((unsigned char)line[i]);
  line_editing = false;
}

void cl_f::reset_line()
{
  cursor = line_len = 0;
  line[0] = 0;
  end_sequence(0);
  last_ln = 0;
  if (terminal || type == F_SOCKET)
    line_editing = true;
}

bool cl_f::get_line_editing() { return line_editing; }
void cl_f::set_telnet(bool on) { telnet = on; }
void cl_f::set_escape(bool on) { escape = on; }
bool cl_f::get_telnet() { return telnet; }
bool cl_f::get_escape() { return escape; }

// -------------------------------------------------------------------- echo

void cl_f::set_echo(cl_f *partner)
{
  // The two pointers must agree: the old partner forgets this stream only if it still names it as
  // its source.
  if (echo_to && echo_to->echo_from == this)
    echo_to->echo_from = nullptr;
  echo_to = partner;
  if (partner) {
    // A stream takes echo from one source: an earlier one lets go.
    if (partner->echo_from && partner->echo_from != this)
      partner->echo_from->echo_to = nullptr;
    partner->echo_from = this;
  }
}

int cl_f::interactive(cl_f *partner)
{
  // Saved before set_raw changes the terminal, so that closing can restore the earlier settings.
  save_attributes();
  set_echo(partner);
  reset_line();
  return set_raw();
}

void cl_f::echo_write(const char *buf, int count)
{
  if (!echo_to)
    return;
  if (!echo_color.empty())
    echo_to->printf("%s", echo_color.c_str());
  echo_to->write(buf, count);
}

void cl_f::echo_write_str(const char *text)
{
  if (!echo_to)
    return;
  if (!echo_color.empty())
    echo_to->printf("%s", echo_color.c_str());
  echo_to->write_str(text);
}

void cl_f::echo_save_cursor()
{
  if (echo_to)
    echo_to->write("\033[s", 3);
}

void cl_f::echo_restore_cursor()
{
  if (echo_to)
    echo_to->write("\033[u", 3);
}

void cl_f::echo_cursor_left(int n)
{
  if (echo_to)
    echo_to->printf("\033[%dD", n);
}

void cl_f::echo_cursor_right(int n)
{
  if (echo_to)
    echo_to->printf("\033[%dC", n);
}

void cl_f::set_echo_color(chars color)
{
  echo_color = color;
}

chars cl_f::get_echo_color() { return echo_color; }

// ----------------------------------------------------------------- reading

int cl_f::fill_input()
{
  if (file_id < 0)
    return 0;
  // With the ring nearly full the bytes stay in the descriptor; this 0 does not set at_end.
  int free = input_free();
  if (free <= 4)
    return 0;
  unsigned char buf[99];
  size_t n = free < 102 ? size_t(free - 1) : sizeof buf;
  ssize_t r = read_descriptor(file_id, buf, n);
  for (ssize_t i = 0; i < r; i++)
    process_char(buf[i]);
  // A read error other than "try again" (a terminal of an orphaned process
  // group, a reset connection) ends the input like the end of a file, so
  // that no reader waits for ever.
  if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
    at_end = 1;
  return int(r);
}

// The end counts as ready, so that a waiting reader wakes up and sees it.
bool cl_f::input_ready() { return check_input() != 0 || at_end; }

int cl_f::read_chars(int *buf, int n)
{
  if (n == 0)
    return -1;
  if (n < 0)
    return at_eof() ? 0 : -2;
  // Does not wait: 0 means the end of input, -1 that nothing is there yet.
  if (input_count() == 0)
    return at_eof() ? 0 : -1;
  int taken = 0;
  while (taken < n && input_count() > 0)
    buf[taken++] = get_input();
  return taken;
}

int cl_f::read(int *buf, int n) { return read_chars(buf, n); }

int cl_f::read_char(int *code)
{
  int c = 0;
  int r = read_chars(&c, 1);
  if (r == 1 && code)
    *code = c;
  return r;
}

int cl_f::read_char_wait()
{
  // A stream of no known type never becomes ready: no waiting on it.
  while (file_id >= 0 && type != F_UNKNOWN && !input_ready())
    wait_for_input(file_id, 200);
  int c;
  if (read_chars(&c, 1) == 1)
    return c;
  return at_eof() ? 0 : -1;
}

chars cl_f::read_line()
{
  chars text;
  if (at_eof())
    return text;
  int c;
  do {
    c = read_char_wait();
    // A NUL or a key code is also 0 or less, so the value alone does not prove the end.
    if (c <= 0 && at_eof())
      return text;
  } while (c == '\r' || c == '\n');
  if (c != 0)
    text.append_char(char(c));
  for (;;) {
    c = read_char_wait();
    if ((c <= 0 && at_eof()) || c == '\r' || c == '\n')
      return text;
    if (c != 0)
      text.append_char(char(c));
  }
}

// Codes still in the ring hold back the end until they are read; a stream without a descriptor is
// at its end.
bool cl_f::at_eof() { return file_id < 0 || (at_end && input_count() == 0); }
