// Consoles and the commander in one process: serving order, numbering,
// per-console options, prompts, the string console.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <vector>
#include <string>
#include <unistd.h>

#include "console/app.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/stream.h"
#include "console/tests/test_cmds.h"
#include "console/tests/test_console.h"
#include "framework/options.h"

namespace {

// An application with its options, the test command set and a commander
// that opened nothing.
struct session
{
  // The application is made current and given its options before the commander is built on it and
  // its command set.
  session()
  {
    current_application = &app;
    app.make_options();
    app.cmdset = test_cmds::make_set();
    app.commander = commander = new cl_commander(&app, app.cmdset);
  }
  // Closes what is still listed, so a test that closes an end itself must take it off fds first.
  ~session()
  {
    for (int fd : fds)
      close(fd);
  }
  // A console reading from a pipe (its writing end returned) and printing
  // into a file.
  cl_console *piped_console(int *feed, FILE **out)
  {
    int p[2];
    // Null tells the caller that no pipe could be made; nothing has been recorded by then.
    if (pipe2(p, O_CLOEXEC) != 0)
      return nullptr;
    fds.push_back(p[0]);
    fds.push_back(p[1]);
    *feed = p[1];
    *out = tmpfile();
    files.push_back(*out);
    // The console writes to the same descriptor that the FILE wraps, which lets text_of() read its
    // output back while the console is still alive.
    return new cl_console(new_fd_io(p[0], "r"), new_fd_io(fileno(*out), "w"), &app);
  }
  // Returns the whole output since the file was created, not just the new part. Reading to the end
  // also leaves the shared file position there, so later output is appended.
  static std::string text_of(FILE *f)
  {
    fflush(f);
    std::string s;
    rewind(f);
    // An int, because EOF has to stay distinct from each byte value.
    int c;
    while ((c = fgetc(f)) != EOF)
      s += char(c);
    return s;
  }
  cl_app app;
  cl_commander *commander;
  std::vector<int> fds;
  std::vector<FILE *> files;
};

TEST(Commander, ServesOneConsoleWithInputPerCallInListOrder)
{
  session s;
  int feed0, feed1;
  FILE *out0, *out1;
  cl_console *c0 = s.piped_console(&feed0, &out0);
  cl_console *c1 = s.piped_console(&feed1, &out1);
  // Keeps the greeting out of the files, so that they hold command output only.
  c0->set_flag(CONS_NOWELCOME, true);
  c1->set_flag(CONS_NOWELCOME, true);
  s.commander->add_console(c0);
  s.commander->add_console(c1);
  // The second console gets its input first, yet the first one is served first: the order of the
  // list decides, not that of arrival.
  ASSERT_EQ(write(feed1, "any\n", 4), 4);
  ASSERT_EQ(write(feed0, "app\n", 4), 4);
  EXPECT_TRUE(s.commander->input_avail());
  EXPECT_FALSE(s.commander->proc_input());
  EXPECT_EQ(session::text_of(out0), "app:app\n");
  EXPECT_EQ(session::text_of(out1), "");
  EXPECT_FALSE(s.commander->proc_input());
  EXPECT_EQ(session::text_of(out1), "any:any\n");
  EXPECT_FALSE(s.commander->input_avail());

  // A suspended console is not read; its input waits.
  s.commander->deactivate_console(c0);
  ASSERT_EQ(write(feed0, "app\n", 4), 4);
  EXPECT_FALSE(s.commander->input_avail());
  EXPECT_FALSE(s.commander->proc_input());
  s.commander->activate_console(c0);
  EXPECT_TRUE(s.commander->input_avail());

  // The end of input deletes the console; with none left the commander says so.
  close(feed1);
  // The descriptor is closed already. Left in the list, it would be closed a second time by the
  // destructor, possibly after its number had been reused.
  s.fds.erase(std::find(s.fds.begin(), s.fds.end(), feed1));
  EXPECT_FALSE(s.commander->proc_input());   // c0's line
  EXPECT_FALSE(s.commander->proc_input());   // c1 ends
  EXPECT_EQ(s.commander->cons->count, 1);
  close(feed0);
  s.fds.erase(std::find(s.fds.begin(), s.fds.end(), feed0));
  // True means that no console is left; the calls before returned false because at least one
  // remained.
  EXPECT_TRUE(s.commander->proc_input());
  EXPECT_EQ(s.commander->count_consoles(), 0);
  for (FILE *f : s.files)
    fclose(f);
}

TEST(Commander, NumbersAndPerConsoleOptionsComeAndGo)
{
  session s;
  cl_options *o = s.app.options;
  // The application has one "prompt" option of its own and each added console brings another, so
  // three consoles make four.
  EXPECT_EQ(o->count_named("prompt"), 1);
  cl_console *c[3];
  for (auto &k : c) {
    k = new cl_console(nullptr, nullptr, &s.app);
    s.commander->add_console(k);
  }
  EXPECT_STREQ(c[2]->get_name(), "console2");
  EXPECT_EQ(o->count_named("prompt"), 4);
  EXPECT_EQ(o->count_named("debug"), 4);
  s.commander->delete_console(c[1]);
  EXPECT_EQ(o->count_named("prompt"), 3);
  EXPECT_EQ(o->count_named("debug"), 3);
  cl_console *next = new cl_console(nullptr, nullptr, &s.app);
  s.commander->add_console(next);
  // Two consoles are left after the deletion, so the new one gets number 2, which c[2] has kept.
  EXPECT_EQ(next->get_id(), 2);   // numbers are positions: two consoles share 2
  EXPECT_STREQ(next->get_name(), "console2");

  // The console's own options drive its prompt and its debug flag.
  EXPECT_EQ(s.app.debug_printf("none in debug mode"), 0);
  o->set_bool_of("debug", next, true);
  EXPECT_TRUE(next->get_flag(CONS_DEBUG));
  EXPECT_FALSE(c[0]->get_flag(CONS_DEBUG));
  o->set_bool_of("debug", next, false);
  EXPECT_FALSE(next->get_flag(CONS_DEBUG));
}

TEST(Commander, PromptsOfTheConsoleOptionsAndTheNullPrompt)
{
  session s;
  // Has to be set before init(), which prints the first prompt.
  s.app.options->set_text_of("prompt", &s.app, "$ ");
  file_console f(&s.app);
  cl_console *c = f.console;
  c->set_interactive(true);
  c->set_flag(CONS_NOWELCOME, true);
  c->set_id(3);
  c->init();
  EXPECT_EQ(f.text(), "3$ ");   // the application's prompt is the console's first
  s.app.options->set_text_of("prompt", c, "# ");
  c->print_prompt();
  EXPECT_EQ(f.text(), "3# ");
  // An empty prompt falls back to "> ", still with the console number in front.
  s.app.options->set_text_of("prompt", c, "");
  c->print_prompt();
  EXPECT_EQ(f.text(), "3> ");
  s.app.options->set_bool_of("null_prompt", &s.app, true);
  c->print_prompt();
  // The null prompt is a single zero byte without the number. It needs this constructor, as a
  // literal "\0" would give an empty string.
  EXPECT_EQ(f.text(), std::string(1, '\0'));
  c->set_flag(CONS_INACTIVE, true);
  c->print_prompt();
  EXPECT_EQ(f.text(), "");
}

// Prints blanks before and after its text, the first ones coloured, to give the string console
// something to trim.
struct blanks_cmd : cl_cmd
{
  blanks_cmd() : cl_cmd(operate_on_app, "blanks", false) {}
  int do_work_app(cl_app *, cl_cmdline *, cl_console_base *con) override
  {
    con->set_color("answer");
    con->color_printf("result", "  ");
    con->printf("abc");
    con->write("  ", 2);
    return 0;
  }
};

TEST(StringConsole, KeepsTheTextTrimmedAndWithoutEscapes)
{
  session s;
  test_cmds::add(s.app.cmdset, new blanks_cmd);
  // Asks for colours even though the output is no terminal; otherwise the absence of escapes in
  // the result would prove nothing.
  s.app.options->set_bool_of("force_colors", &s.app, true);
  cl_console_sout out(&s.app);
  s.app.exec_command_on(chars("blanks"), &out);
  EXPECT_STREQ(out.get_text(), "abc");
  // A string console has no input: it opens no file and reads no line.
  EXPECT_EQ(out.exec_file("anything"), nullptr);
  EXPECT_EQ(out.read_line(), 0);
}

}  // namespace
