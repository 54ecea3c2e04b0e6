// Helpers of the application tests: argument vectors, applications made
// from them, and runs in a child process with captured output.
#ifndef CONSOLE_TESTS_APP_SUPPORT_H
#define CONSOLE_TESTS_APP_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/app.h"
#include "framework/options.h"
#include "framework/tests/test_support.h"

namespace app_test {

// An argument vector that outlives the parse; the application must copy
// what it keeps.
struct argv_holder
{
  argv_holder(const std::vector<const char *> &args)
  {
    for (const char *a : args)
      texts.push_back(a);
    for (std::string &t : texts)
      pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
  }
  int argc() const { return int(texts.size()); }
  const char *const *argv() const { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<const char *> pointers;
};

// An application made current, with its options made and the arguments
// processed (no init: no console, no commander).
struct parsed_app
{
  parsed_app(const std::vector<const char *> &args) : vector(args)
  {
    current_application = &app;
    app.set_name("app");
    app.make_options();
    result = app.process_arguments(vector.argc(), vector.argv());
    // Nothing of the vector is kept: overwrite it.
    for (std::string &t : vector.texts)
      for (char &c : t)
        c = '#';
  }
  ~parsed_app() { current_application = nullptr; }
  cl_option *option(const char *name) { return app.options->get_option(name); }
  bool flag(const char *name)
  {
    bool v = false;
    if (cl_option *o = option(name))
      o->get_bool(&v);
    return v;
  }
  int number(const char *name)
  {
    int v = 0;
    if (cl_option *o = option(name))
      o->get_int(&v);
    return v;
  }
  std::string text(const char *name)
  {
    chars t = app.option_text(name);
    return t.c_str() ? t.c_str() : "";
  }
  std::vector<std::string> list(cl_chars_list *l)
  {
    std::vector<std::string> v;
    for (int i = 0; i < l->count; i++)
      v.push_back(l->chars_at(i)->c_str() ? l->chars_at(i)->c_str() : "");
    return v;
  }
  argv_holder vector;
  xt_app app;
  int result = -1;
};

// What a child process printed and how it ended.
struct child_result
{
  int exit_code = -1;   // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the body in a child process with standard output and error
// captured; a body that returns exits with 99.
inline child_result run_in_child(const std::function<void()> &body)
{
  FILE *out = tmpfile(), *err = tmpfile();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    body();
    fflush(nullptr);
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  child_result r;
  if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  for (auto [f, s] : { std::pair{ out, &r.out }, std::pair{ err, &r.err } }) {
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;)
      *s += char(c);
    fclose(f);
  }
  return r;
}

}  // namespace app_test

#endif
