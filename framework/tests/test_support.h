// Stand-ins shared by the memory-model tests.
#ifndef FRAMEWORK_TESTS_TEST_SUPPORT_H
#define FRAMEWORK_TESTS_TEST_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/stream.h"
#include "framework/brk.h"
#include "framework/hw.h"

// A hardware element that records its hooks and may answer or replace.
struct test_hw : cl_hw
{
  test_hw(const char *n, int kind = 0) : cl_hw(nullptr, kind, 0, n) {}
  uint32_t read(cl_memory_cell *) override
  {
    log.push_back(std::string(get_name()) + ".read");
    busy_seen = busy;
    return answer;
  }
  void write(cl_memory_cell *, uint32_t *val) override
  {
    log_write(*val);
    busy_seen = busy;
    if (replace_with >= 0)
      *val = uint32_t(replace_with);
  }
  void log_write(uint32_t v)
  {
    char b[64];
    snprintf(b, sizeof b, "%s.write(%x)", get_name(), v);
    log.push_back(b);
  }
  std::vector<std::string> log;
  uint32_t answer = 0;
  long replace_with = -1;
  bool busy_seen = false;
};

// A breakpoint of a given event that fires on every hit.
struct test_brk : cl_brk
{
  explicit test_brk(int ev) : cl_brk(nullptr, 0, 0, brk_permanent, 1), event(ev) {}
  bool is_event() override { return event != brk_fetch; }
  int get_event() override { return event; }
  bool do_hit() override { hits++; return true; }
  int event;
  int hits = 0;
};

// A console writing to a temporary file, read back as text.
struct file_console
{
  file_console() : file(tmpfile()), console(nullptr, new_fd_io(fileno(file), "w"), nullptr) {}
  ~file_console() { fclose(file); }
  std::string text()
  {
    std::string s;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;)
      s += char(c);
    return s;
  }
  FILE *file;
  cl_console console;
};

#endif
