// Bytes into a stream's input path: ring codes, history and echo bytes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stream.h"

namespace {

// An echo partner that keeps what it is given.
struct capture_stream : cl_io
{
  std::string got;
  // Reports the full count, so the stream never sees a short or failed write.
  int write(const char *buf, int count) override
  {
    got.append(buf, size_t(count));
    return count;
  }
};

// Bits that feed() takes as a mask; 0 leaves a plain stream, where bytes reach the ring undecoded.
enum mode_bits { EDIT = 1, TELNET = 2, ESCAPE = 4 };

struct run_result
{
  std::vector<int> codes;
  std::vector<std::string> history;
  std::string echo;
  std::string line;
};

// Runs the bytes through fresh streams, so no row sees state from another. Everything is processed
// before the ring is drained, so codes beyond the ring's 1023 places are lost rather than
// returned.
run_result feed(int modes, const std::string &bytes)
{
  cl_io in;
  capture_stream echo;
  in.terminal = (modes & EDIT) != 0;
  in.interactive(&echo);
  in.set_telnet(modes & TELNET);
  in.set_escape(modes & ESCAPE);
  // Bytes are taken as unsigned, so \377 arrives as 255 and not as a negative value such as the -1
  // of an empty ring.
  for (unsigned char b : bytes)
    in.process_char(b);
  run_result r;
  // A -1 ends the loop only when input_count() is 0 as well; with codes still waiting it is
  // recorded like any other.
  for (int c; (c = in.get_input()) != -1 || in.input_count() > 0;)
    r.codes.push_back(c);
  cl_history *h = in.get_history();
  for (int i = 0; i < h->count; i++)
    r.history.push_back(h->entry(i));
  r.echo = echo.got;
  r.line = in.line_text();
  return r;
}

std::vector<int> codes_of(const std::string &s)
{
  std::vector<int> v;
  for (unsigned char c : s)
    v.push_back(c);
  return v;
}

const std::string up = "\033[A", down = "\033[B", left = "\033[D", right = "\033[C";

TEST(LineEditor, BytesInCodesHistoryAndEchoOut)
{
  struct row
  {
    const char *name;
    int modes;
    std::string in;
    std::vector<int> codes;
    // A recalled entry is edited in place. After "ab" and Enter, up recalls it, "c" makes it
    // "abc", down leaves it and up finds "abc" again; Enter then adds a second one, giving {
    // "abc", "abc" }. An empty line adds no entry.
    std::vector<std::string> history;
    // Without EDIT, byte 1 echoes as ^A and 127 as \7f, while 10, 13 and 31 go out unchanged.
    std::string echo;
    std::string line = "";
  };
  // In the first row "abc" echoes as typed and left gives \033[1D. X then lands before c: the
  // cursor is saved, "Xc" is written over the tail, and the cursor is restored and moved one
  // right. CR ends the line, so the ring gets "abXc" and 10, not 13.
  const row rows[] = {
    { "insert inside the line", EDIT, "abc" + left + "X\r", codes_of("abXc\n"), { "abXc" },
      "abc\033[1D\033[sXc\033[u\033[1C\n" },
    { "CR LF ends one line", EDIT, "one\r\ntwo\n", codes_of("one\ntwo\n"), { "one", "two" }, "one\ntwo\n" },
    { "CR alone ends a line", EDIT, "a\r\r", codes_of("a\n\n"), { "a" }, "a\n\n" },
    { "the LF after a CR line is swallowed once", EDIT, "a\rb\n\n", codes_of("a\nb\n"), { "a", "b" },
      "a\nb\n" },
    { "LF CR is one line end", EDIT, "a\n\rb\r", codes_of("a\nb\n"), { "a", "b" }, "a\nb\n" },
    { "a NUL forgets the line end", EDIT, std::string("a\r\0\n", 4), codes_of("a\n\n"), { "a" }, "a\n\n" },
    { "backspace inside the line", EDIT, "abc" + left + "\b\r", codes_of("ac\n"), { "ac" },
      "abc\033[1D\033[1D\033[sc \033[u\n" },
    { "delete under the cursor", EDIT, "abc" + left + left + "\033[3~\r", codes_of("ac\n"), { "ac" },
      "abc\033[1D\033[1D\033[sc \033[u\n" },
    { "home and end", EDIT, "ab\001X\005Y\r", codes_of("XabY\n"), { "XabY" },
      "ab\033[2D\033[sXab\033[u\033[1C\033[2CY\n" },
    { "right stops at the end", EDIT, "a" + right + left + right + "\r", codes_of("a\n"), { "a" },
      "a\033[1D\033[1C\n" },
    { "Ctrl-K erases the line", EDIT, "abc\013d\r", codes_of("d\n"), { "d" },
      "abc\033[3D\033[s   \033[ud\n" },
    { "byte 246 is ignored while editing", EDIT, "\366", {}, {}, "" },
    { "up on an empty history shows an empty line", EDIT, up, {}, {}, "\033[s\033[u" },
    { "up recalls, edits stay, enter adds again", EDIT, "ab\ncd\n" + up + up + "\n",
      codes_of("ab\ncd\nab\n"), { "ab", "cd", "ab" }, "ab\ncd\n\033[s\033[ucd\033[2D\033[s  \033[uab\n" },
    { "down after the newest shows an empty line", EDIT, "x\n" + down, codes_of("x\n"), { "x" },
      "x\n\033[s\033[u" },
    { "an edited recall is kept in the history", EDIT, "ab\n" + up + "c" + down + up + "\n",
      codes_of("ab\nabc\n"), { "abc", "abc" },
      "ab\n\033[s\033[uabc\033[3D\033[s   \033[u\033[s\033[uabc\n" },
    { "telnet removed while editing", EDIT, "\377\373\001a\n", codes_of("a\n"), { "a" }, "a\n" },
    { "F5 and a number no key has", ESCAPE, "\033[15~\033[16~", { KEY_F5, '~' }, {}, "" },
    { "ESC O keys and ESC x", ESCAPE, "\033OP\033OS\033OF\033Ox\033x\033Nq",
      { KEY_F1, KEY_F1 - 3, KEY_END, 'x', 'x', 'q' }, {}, "" },
    { "ESC [ keys", ESCAPE, "\033[A\033[B\033[C\033[D\033[H\033[F\033[E\033[1~\033[2~\033[4~\033[5~\033[6~\033[0x15~",
      { KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_HOME, KEY_END, KEY_HOME, KEY_INS, KEY_END, KEY_PGUP,
        KEY_PGDN, KEY_F10 },
      {}, "" },
    { "F6 and F12", ESCAPE, "\033[17~\033[24~\033[013~\033[011~", { KEY_F6, KEY_F12, KEY_F1, '~' }, {}, "" },
    { "a mouse press", ESCAPE, "\033[M !\"", { int(0xFF0102CEu) }, {}, "" },
    { "byte 246 without editing", 0, "\366", { 246 }, {}, "\\f6" },
    { "control bytes echo as carets", 0, std::string("\001\033\0\r\n\037\177", 7),
      { 1, 27, 0, 13, 10, 31, 127 }, {}, std::string("^A^[^@\r\n\037\\7f") },
    { "telnet commands are removed", TELNET, "\377\373\001a\377\377", { 'a', 255 }, {}, "a\\ff" },
    { "telnet drops NUL", TELNET, std::string("a\0b", 3), codes_of("ab"), {}, "ab" },
    { "without telnet IAC is data", 0, "\377\373", { 255, 251 }, {}, "\\ff\\fb" },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    run_result got = feed(r.modes, r.in);
    EXPECT_EQ(got.codes, r.codes);
    EXPECT_EQ(got.history, r.history);
    EXPECT_EQ(got.echo, r.echo);
    EXPECT_EQ(got.line, r.line);
  }
}

// An echo colour goes before every echoed text, not before cursor moves.
TEST(LineEditor, EchoColourPrecedesEchoedText)
{
  cl_io in;
  capture_stream echo;
  in.terminal = true;
  in.interactive(&echo);
  in.set_echo_color("<c>");
  EXPECT_STREQ(in.get_echo_color().c_str(), "<c>");
  in.write_str_chars(("ab" + left + "\r").c_str());
  EXPECT_EQ(echo.got, "<c>a<c>b\033[1D<c>\n");
}

// A sequence that never ends fills its buffer: it is dropped, nothing is
// written past it, and later bytes decode again.
TEST(LineEditor, OverlongSequenceIsDropped)
{
  for (int modes : { ESCAPE, EDIT }) {
    SCOPED_TRACE(modes);
    // 300 bytes in all. In ESCAPE mode 203 codes come out: the first 100 bytes are dropped, the
    // other 200 digits are data, then come KEY_UP, 'z' and the line end.
    std::string in = "\033[" + std::string(298, '1');
    run_result got = feed(modes, in + "\033[Az\n");
    ASSERT_FALSE(got.codes.empty());
    if (modes == ESCAPE) {
      // What followed the dropped part is data.
      EXPECT_EQ(got.codes.size(), 200u + 3);
      EXPECT_EQ(got.codes[0], '1');
      EXPECT_EQ(got.codes[200], KEY_UP);
      EXPECT_EQ(got.codes[201], 'z');
    } else {
      // The up key recalls an empty line over the digits.
      EXPECT_EQ(got.codes, codes_of("z\n"));
    }
    // A fresh stream stops after the digits with no key behind them, so the sequence length left
    // over can be checked against the buffer size.
    cl_io f;
    f.set_escape(true);
    for (unsigned char b : in)
      f.process_char(b);
    EXPECT_LT(f.sequence_length(), cl_f::sequence_size);
  }
}

// The editor keeps 1023 of the 1100 characters and echoes just those. Enter moves them to the
// ring, which they fill exactly, so code 10 is refused even though its echo still goes out.
TEST(LineEditor, LineHoldsAtMost1023CharactersAndAFullRingDropsTheRest)
{
  // The line end of a full line no longer fits the ring: dropped with its
  // message.
  std::string in(1100, 'x');
  testing::internal::CaptureStdout();
  run_result got = feed(EDIT, in + "\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "put: 10 FULL!\n");
  EXPECT_EQ(got.codes, std::vector<int>(1023, 'x'));
  EXPECT_EQ(got.echo, std::string(1023, 'x') + "\n");
}

// Entries "0" to "1004" go in and the oldest four fall out, so "4" comes first. After that current
// equals count, one past the newest entry.
TEST(LineEditor, HistoryKeepsAtMost1001Entries)
{
  cl_history h("history");
  for (int i = 0; i < 1005; i++)
    h.line_ended(std::to_string(i).c_str());
  EXPECT_EQ(h.count, 1001);
  EXPECT_STREQ(h.entry(0), "4");
  EXPECT_EQ(h.current, 1001);
  h.line_ended("");
  EXPECT_EQ(h.count, 1000);
  EXPECT_EQ(h.current, 1001);
}

// put_input() returns 0 while there is room and -1 once 1023 codes wait; the refused code is named
// in decimal on standard output, whether it came directly or through process_char().
TEST(Ring, FullRingUngetAndFlush)
{
  cl_io f;
  for (int i = 0; i < 1023; i++)
    ASSERT_EQ(f.put_input('a'), 0);
  EXPECT_EQ(f.input_free(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.put_input(65), -1);
  EXPECT_EQ(f.process_char('b'), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "put: 65 FULL!\nput: 98 FULL!\n");

  cl_io g;
  EXPECT_EQ(g.get_input(), -1);
  g.put_input(KEY_UP);
  g.put_input('x');
  EXPECT_EQ(g.get_input(), KEY_UP);
  // An ungot code goes in front of those waiting: KEY_DOWN comes out before 'x'.
  EXPECT_EQ(g.unget(KEY_DOWN), KEY_DOWN);
  EXPECT_EQ(g.get_input(), KEY_DOWN);
  EXPECT_EQ(g.get_input(), 'x');

  // Flushing hands the edited line over without a line end and ends editing.
  cl_io e;
  e.terminal = true;
  e.reset_line();
  e.write_str_chars("ab");
  e.flush_line();
  EXPECT_FALSE(e.get_line_editing());
  EXPECT_EQ(e.get_input(), 'a');
  EXPECT_EQ(e.get_input(), 'b');
  EXPECT_EQ(e.get_input(), -1);
  // With editing over, a character reaches the ring at once and needs no line end.
  e.write_char('c');
  EXPECT_EQ(e.get_input(), 'c');
}

// Echo links go both ways and never dangle.
TEST(Echo, LinksAreUndoneFromEitherSide)
{
  capture_stream *a = new capture_stream, *b = new capture_stream;
  cl_io in, other;
  in.set_echo(a);
  EXPECT_EQ(in.get_echo(), a);
  // A stream has one partner at a time: linking a to other takes it away from in.
  other.set_echo(a);
  EXPECT_EQ(in.get_echo(), nullptr);
  delete a;
  EXPECT_EQ(other.get_echo(), nullptr);
  in.set_echo(b);
  cl_io *src = new cl_io;
  // src takes b over from in and is then deleted while still linked. b must have dropped that link
  // by then, or the next set_echo(b) would reach into a dead stream.
  src->set_echo(b);
  delete src;
  in.set_echo(b);
  delete b;
  EXPECT_EQ(in.get_echo(), nullptr);
}

}  // namespace
