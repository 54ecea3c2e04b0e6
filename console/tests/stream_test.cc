#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/stream.h"

namespace {

TEST(Stream, SuffixTestsIgnoreCaseAndNeedTheFirstOccurrenceAtTheEnd)
{
  struct row
  {
    const char *name;
    bool ihex, s19, cdb;
  };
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
  std::string text = "one\r\n\ntwo\n" + std::string(150, 'x');
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);

  cl_f *f = new_file_io(name, "r");
  ASSERT_TRUE(f->opened());
  EXPECT_FALSE(f->at_eof());
  EXPECT_STREQ(f->read_line().c_str(), "one");
  EXPECT_STREQ(f->read_line().c_str(), "two");
  EXPECT_EQ(f->read_char_wait(), 'x');
  int c = 0, n = 1;
  while (f->read_char(&c) > 0 || (f->input_ready() && f->read_char(&c) > 0))
    n++;
  EXPECT_EQ(n, 150);
  EXPECT_TRUE(f->at_eof());
  EXPECT_EQ(f->read_char_wait(), 0);
  EXPECT_EQ(f->read_char(&c), 0);
  EXPECT_TRUE(f->read_line().empty());
  delete f;
  unlink(name);

  cl_f *missing = new_file_io(name, "r");
  EXPECT_FALSE(missing->opened());
  EXPECT_TRUE(missing->at_eof());
  EXPECT_EQ(missing->read_char_wait(), 0);
  delete missing;
}

}  // namespace
