/*
 * Streams are opened here over real descriptors (temporary files, a FIFO, a pty, pipes, sockets
 * and C streams) and held to what they report about type, ownership, mode and end of input. Most
 * tests build a stream with new_file_io or new_fd_io, drive it, delete it, and then look at the
 * file or descriptor from outside to see what the stream left behind. Two tests touch state of the
 * whole process, the working directory and file_io_opener, and set it again before they end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/stream.h"
#include "framework/loaders.h"
#include "platform/tests/peers.h"

namespace {

TEST(Stream, SuffixTestsIgnoreCaseAndNeedTheFirstOccurrenceAtTheEnd)
{
  struct row
  {
    const char *name;
    bool ihex, s19, cdb;
  };
  // Only the first occurrence of the suffix counts: in "a.hex.hex" it is found at offset 1, not at
  // the end, so the name fails, and "dir.cdb/p.cdb" fails in the same way. "hex" lacks the dot.
  const row rows[] = {
    { "PROG.HEX", true, false, false }, { "x.ihx", true, false, false },
    { "y.ihex", true, false, false },   { "hex", false, false, false },
    { "a.hex.hex", false, false, false }, { "b.S19", false, true, false },
    { "dir.cdb/p.cdb", false, false, false }, { "p.cdb", false, false, true },
  };
  for (const row &r : rows) {
    cl_io f(r.name, "r");
    EXPECT_EQ(f.is_ihex(), r.ihex) << r.name;
    EXPECT_EQ(f.is_s19(), r.s19) << r.name;
    EXPECT_EQ(f.is_cdb(), r.cdb) << r.name;
  }
  cl_io unnamed;
  EXPECT_FALSE(unnamed.has_suffix(".hex"));
}

// A file read through the input ring: lines without their line ends, blank
// lines skipped, then the end of the input.
TEST(Stream, LinesAndCharactersOfAFile)
{
  char name[] = "/tmp/da660-stream-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // The 150 characters are more than one fill of the input ring takes (99 for a disk file, as
  // ReadsOfADiskFile expects), so the counting loop below must cross a refill.
  std::string text = "one\r\n\ntwo\n" + std::string(150, 'x');
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);

  cl_f *f = new_file_io(name, "r");
  ASSERT_TRUE(f->opened());
  EXPECT_FALSE(f->at_eof());
  EXPECT_STREQ(f->read_line().c_str(), "one");
  EXPECT_STREQ(f->read_line().c_str(), "two");
  EXPECT_EQ(f->read_char_wait(), 'x');
  // n starts at 1 for the 'x' that read_char_wait has already taken.
  int c = 0, n = 1;
  // A failed read_char may just mean a drained ring, so input_ready gets a chance to bring in more
  // before the second try. The loop ends when that fails too.
  while (f->read_char(&c) > 0 || (f->input_ready() && f->read_char(&c) > 0))
    n++;
  EXPECT_EQ(n, 150);
  EXPECT_TRUE(f->at_eof());
  EXPECT_EQ(f->read_char_wait(), 0);
  EXPECT_EQ(f->read_char(&c), 0);
  EXPECT_TRUE(f->read_line().empty());
  delete f;
  unlink(name);

  // The file was unlinked just above, so this open fails. The result is still an object that
  // answers as if at its end and has to be deleted.
  cl_f *missing = new_file_io(name, "r");
  EXPECT_FALSE(missing->opened());
  EXPECT_TRUE(missing->at_eof());
  EXPECT_EQ(missing->read_char_wait(), 0);
  delete missing;
}

TEST(Stream, TypesOfWhatOpens)
{
  temp_dir d;
  std::string fifo = d.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat is needed";
  struct row { std::string name; const char *mode; int type; };
  const row rows[] = {
    { d.file("plain", "x"), "r", F_FILE },
    { "/dev/null", "w", F_FILE },
    // No writer yet: the open does not wait.
    { fifo, "r", F_PIPE },
    // A terminal past the standard three is a serial line.
    { pty.near_path, "r+", F_SERIAL },
  };
  for (const row &r : rows) {
    cl_f *f = new_file_io(r.name.c_str(), r.mode);
    EXPECT_TRUE(f->opened()) << r.name;
    // Descriptors 0 to 2 belong to the standard streams, so a file opened by name gets 3 or more.
    EXPECT_GE(f->file_id, 3);
    EXPECT_EQ(f->type, r.type) << r.name;
    EXPECT_TRUE(f->own);
    EXPECT_EQ(f->handle, f->file_id);
    EXPECT_EQ(f->server_port, -1);
    delete f;
  }
  cl_f *dir = new_file_io(d.path.c_str(), "r");
  EXPECT_FALSE(dir->opened());
  EXPECT_EQ(dir->type, F_UNKNOWN);
  delete dir;

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  cl_f *fp = new_fd_io(p[0], "r");
  EXPECT_EQ(fp->type, F_PIPE);
  EXPECT_FALSE(fp->terminal);
  delete fp;
  // Deleting a stream made from a lent descriptor leaves the descriptor open, so the test closes
  // both ends itself.
  close(p[0]);
  close(p[1]);

  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  cl_f *fs = new_fd_io(s[0], "r");
  EXPECT_EQ(fs->type, F_SOCKET);
  EXPECT_TRUE(fs->terminal);
  EXPECT_FALSE(fs->own);
  delete fs;
  close(s[0]);
  close(s[1]);
}

// Standard input on a terminal is the console (checked in a child, whose
// standard input is the pty).
TEST(Stream, TerminalOnStandardInputIsTheConsole)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat is needed";
  // Flushing before the fork keeps buffered output from being copied into the child and printed
  // twice.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(pty.near_path.c_str(), O_RDWR | O_NOCTTY);
    dup2(fd, 0);
    cl_f *f = new_fd_io(0, "r");
    // The exit status carries both answers: the type times ten, plus 1 for a terminal. It has to
    // stay below 256, as only eight bits reach the parent.
    int t = f->type * 10 + f->terminal;
    delete f;
    _exit(t);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), F_CONSOLE * 10 + 1);
}

TEST(Stream, OpenModes)
{
  // "creates" tells whether opening a missing file makes it. Unlike with fopen, "r+" creates the
  // file and "w+" keeps the old contents, so writing "Z" over "abc" gives "Zbc". An empty mode
  // acts as "r+".
  struct row { const char *mode; bool creates; std::string after; };
  // Writing "Z" at the start of a file holding "abc".
  const row rows[] = {
    { "r", false, "abc" },   { "r+", true, "Zbc" }, { "w", true, "Z" },
    { "w+", true, "Zbc" },   { "a", true, "abcZ" }, { "a+", true, "abcZ" },
    { "", true, "Zbc" },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.mode);
    temp_dir d;
    cl_f *m = new_file_io(d.at("missing").c_str(), r.mode);
    EXPECT_EQ(m->opened(), r.creates);
    delete m;
    std::string name = d.file("f", "abc");
    cl_f *f = new_file_io(name.c_str(), r.mode);
    ASSERT_TRUE(f->opened());
    EXPECT_STREQ(f->file_mode.c_str(), *r.mode ? r.mode : "r+");
    // In mode "r" this write has no effect, which is why that row still expects "abc".
    f->write("Z", 1);
    delete f;
    EXPECT_EQ(contents(name), r.after);
  }
}

TEST(Stream, DashIsStandardInputOrOutput)
{
  struct row { const char *mode; int fd; };
  for (row r : { row{ "r", 0 }, row{ "w", 1 } }) {
    cl_f *f = new_file_io("-", r.mode);
    EXPECT_EQ(f->file_id, r.fd);
    EXPECT_FALSE(f->own);
    EXPECT_STREQ(f->file_mode.c_str(), r.mode);
    delete f;
    // Not closed by the stream.
    EXPECT_NE(fcntl(r.fd, F_GETFD), -1);
  }
  temp_dir d;
  // With "r+" the dash is an ordinary file name, so the test moves into the temporary directory
  // first and finds the file "-" there afterwards.
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  cl_f *f = new_file_io("-", "r+");
  EXPECT_TRUE(f->opened());
  EXPECT_TRUE(f->own);
  EXPECT_GE(f->file_id, 3);
  delete f;
  struct stat st;
  EXPECT_EQ(stat((d.path + "/-").c_str(), &st), 0);
  ASSERT_EQ(chdir("/"), 0);

  cl_f *none = new_file_io("", "r");
  EXPECT_FALSE(none->opened());
  delete none;
  none = new_file_io(nullptr, "r");
  EXPECT_FALSE(none->opened());
  delete none;
}

TEST(Stream, ReopeningAndCopies)
{
  temp_dir d;
  std::string a = d.file("a", "one"), b = d.file("b", "two");
  // Mode "w" empties the file a at once, which is why a later holds "+" and not "one+".
  cl_f *f = new_file_io(a.c_str(), "w");
  // Reopening by name alone falls back to "r+" and drops the earlier "w"; otherwise b would be
  // emptied and its "two" lost.
  f->open_name(b.c_str());
  EXPECT_STREQ(f->file_mode.c_str(), "r+");
  EXPECT_STREQ(f->get_file_name(), b.c_str());
  EXPECT_EQ(contents(b), "two");
  EXPECT_EQ(f->read_char_wait(), 't');
  f->open_name_mode(a.c_str(), "a");
  EXPECT_STREQ(f->file_mode.c_str(), "a");
  f->write_str("+");
  EXPECT_EQ(contents(a), "+");

  // A copy shares the descriptor and never closes it.
  cl_f *(*old)(const char *, const char *) = file_io_opener;
  // copy_of goes through this global opener, so it is replaced for the one call and put back
  // before anything can fail.
  file_io_opener = new_file_io;
  cl_f *c = f->copy_of("a");
  file_io_opener = old;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->file_id, f->file_id);
  EXPECT_FALSE(c->own);
  EXPECT_STREQ(c->file_mode.c_str(), "a");
  c->write_str("c");
  delete c;
  // The write succeeds after the copy is deleted, which shows that the shared descriptor survived.
  // Both appended to one file: "+", "c", "f".
  EXPECT_EQ(f->write_str("f"), 1);
  EXPECT_EQ(contents(a), "+cf");

  // Forgetting leaves the descriptor open.
  int fd = f->file_id;
  // After this the stream no longer knows the descriptor, so the test has to close fd itself.
  f->reset_stream();
  EXPECT_FALSE(f->opened());
  EXPECT_EQ(f->write("x", 1), -1);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  close(fd);
  delete f;
}

// A C stream lent stays open; one given is closed with the stream.
TEST(Stream, CStreams)
{
  FILE *lent = tmpfile();
  cl_io s;
  EXPECT_EQ(s.use_file(nullptr, "w"), -1);
  EXPECT_EQ(s.use_file(lent, "w"), fileno(lent));
  EXPECT_FALSE(s.own);
  EXPECT_EQ(s.type, F_FILE);
  s.write_str("ab");
  s.close();
  // Rewinding and reading through the C stream works only because close left its descriptor open.
  rewind(lent);
  char b[3] = {};
  EXPECT_EQ(fread(b, 1, 2, lent), 2u);
  EXPECT_STREQ(b, "ab");
  fclose(lent);

  FILE *given = tmpfile();
  int fd = fileno(given);
  EXPECT_EQ(s.own_file(given, nullptr), fd);
  EXPECT_TRUE(s.own);
  EXPECT_STREQ(s.file_mode.c_str(), "");
  s.close();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(Stream, ReadsOfADiskFile)
{
  temp_dir d;
  std::string name = d.file("t", std::string(150, 'q'));
  cl_f *f = new_file_io(name.c_str(), "r");
  // 150 bytes arrive as 99 and then 51. The file is used up after that, but at_eof stays false
  // while characters wait in the ring.
  EXPECT_EQ(f->fill_input(), 99);
  EXPECT_EQ(f->fill_input(), 51);
  EXPECT_FALSE(f->at_eof());
  EXPECT_TRUE(f->check_input());
  EXPECT_FALSE(f->at_eof());
  int codes[200];
  // A count of 0 answers -1 and a negative count answers -2 while input is left; once the end is
  // reached, the negative count answers 0 as well.
  EXPECT_EQ(f->read_chars(codes, 0), -1);
  EXPECT_EQ(f->read_chars(codes, -1), -2);
  EXPECT_EQ(f->read_chars(codes, 200), 150);
  EXPECT_TRUE(f->at_eof());
  EXPECT_EQ(f->read_chars(codes, 3), 0);
  EXPECT_EQ(f->read_chars(codes, -1), 0);
  EXPECT_EQ(f->read_char_wait(), 0);
  EXPECT_TRUE(f->input_ready());
  delete f;

  // Three asked for, one there.
  cl_io one;
  // put_input feeds the ring directly, so a stream without a descriptor can still be read until
  // the ring is empty.
  one.put_input('k');
  EXPECT_EQ(one.read_chars(codes, 3), 1);
  EXPECT_EQ(codes[0], 'k');
  // Unopened: the ring drained is the end.
  EXPECT_EQ(one.read(codes, 3), 0);
}

TEST(Stream, OutputOfUnopenedStreams)
{
  cl_io f;
  // Without a descriptor, writing a character fails with -1, while the empty writes below have
  // nothing to send and answer 0.
  EXPECT_EQ(f.write("a", 1), -1);
  EXPECT_EQ(f.write_str(""), 0);
  EXPECT_EQ(f.printf("%s", ""), 0);
  EXPECT_TRUE(f.writable());
  EXPECT_TRUE(f.at_eof());
  temp_dir d;
  cl_f *o = new_file_io(d.at("o").c_str(), "w");
  EXPECT_EQ(o->printf("%d-%s", 42, "x"), 4);
  EXPECT_EQ(o->write("ab", 0), 0);
  EXPECT_TRUE(o->writable());
  delete o;
  EXPECT_EQ(contents(d.at("o")), "42-x");
}

}  // namespace
