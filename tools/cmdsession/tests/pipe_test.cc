// The session driver with standard input a pipe: command files, lines read
// without a line editor, redirection, the console options.
#include <gtest/gtest.h>

#include <poll.h>

#include "tools/cmdsession/tests/session.h"

namespace {

TEST(CommandFiles, LinesOfAPipeAndOfAnExecutedFile)
{
  temp_dir d;
  d.file("f.cmd", "count\n\nsim\nquit\napp\n");
  struct { const char *input; std::string out; } cases[] = {
    // A last line without its line end still runs.
    { "count\ncount", "count 1\ncount 2\n" },
    // The file runs whole before the lines after the exec line; its empty
    // line echoes the prompt alone; quit ends the file's console only.
    { "exec f.cmd\ncount\n",
      "1> count\ncount 1\n1> \n1> sim\nsim:sim\n1> quit\n1> count 2\n" },
    // A command after the exec on its line runs before the file.
    { "exec f.cmd; count\ncount\n",
      "count 1\n1> count\ncount 2\n1> \n1> sim\nsim:sim\n1> quit\n1> count 3\n" },
  };
  for (auto &k : cases) {
    session_result r = run_session({ "-q" }, k.input, d.path.c_str());
    EXPECT_EQ(r.status, 0) << k.input;
    EXPECT_EQ(r.out, quiet_banner() + k.out) << k.input;
    EXPECT_EQ(r.err, "") << k.input;
  }
}

TEST(CommandFiles, AMissingFileMakesNoConsole)
{
  session_result r = run_session({ "-q" }, "exec nofile.cmd\ncount\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Can't open `nofile.cmd': No such file or directory\n");
  EXPECT_EQ(r.out, quiet_banner() + "count 1\n");
}

TEST(CommandFiles, ConfigurationFileRunsFirstAndAloneOnStandardError)
{
  temp_dir d;
  std::string cfg = d.file("cfg", "app\ncount\n");
  session_result r = run_session({ "-q", "-C", cfg }, "count\n");
  EXPECT_EQ(r.status, 0);
  // The standard console's count comes after the file's.
  EXPECT_EQ(r.out, quiet_banner() + "count 2\n");
  EXPECT_NE(r.err.find("1> app\napp:app\n1> count\ncount 1\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Vimtel"), std::string::npos);

  session_result missing = run_session({ "-q", "-C", d.at("none") }, "count\n");
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.err, "Error opening cfg file: " + d.at("none") + "\n");
  EXPECT_EQ(missing.out, quiet_banner() + "count 1\n");
}

TEST(ReadingWithoutLineEditor, LineEndsControlCharactersAndEnd)
{
  struct { const char *input; std::string out; } cases[] = {
    // a CR b LF c CR: the LF differs from the remembered CR and is skipped.
    { "app\rap\np\r", "app:app\napp:app\n" },
    // CR LF and LF CR pairs end one line each.
    { "app\r\napp\n\rsim\n", "app:app\napp:app\nsim:sim\n" },
    // Ctrl-D at the start of a line ends the console.
    { "app\n\x04\napp\n", "app:app\n" },
    // Ctrl-C inside a line ends it at once; that line is dropped.
    { "app\nap\x03p\napp\n", "app:app\n" },
    // An empty line on a console that neither prompts nor echoes is nothing.
    { "count\n\ncount\n", "count 1\ncount 2\n" },
    // A first word that names no command is an expression.
    { "1+2\n", "3\n" },
  };
  for (auto &k : cases) {
    session_result r = run_session({ "-q" }, k.input);
    EXPECT_EQ(r.status, 0) << k.input;
    EXPECT_EQ(r.out, quiet_banner() + k.out) << k.input;
  }
}

TEST(ReadingWithoutLineEditor, AConsoleOnAFileAnswersOnStandardOutput)
{
  temp_dir d;
  std::string f = d.file("in.cmd", "count\n\ncount");
  session_result r = run_session({ "-q", "-c", f }, "app\n");
  EXPECT_EQ(r.status, 0);
  // No standard console: the piped line is never read.
  EXPECT_EQ(r.out, quiet_banner() + "count 1\ncount 2\n");
}

TEST(Redirection, LastsOneCommandAndAppends)
{
  temp_dir d;
  session_result r =
    run_session({ "-q" }, "count >o.txt; count\ncount >>o.txt\ncount\n", d.path.c_str());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, quiet_banner() + "count 2\ncount 4\n");
  EXPECT_EQ(contents(d.at("o.txt")), "count 1\ncount 3\n");
}

TEST(Redirection, APathThatDoesNotOpenKeepsTheOutputOnTheConsole)
{
  temp_dir d;
  session_result r =
    run_session({ "-q" }, "count >/nonexistent/dir/o.txt\ncount > o.txt\n", d.path.c_str());
  EXPECT_EQ(r.status, 0);
  // "> o.txt" redirects to the empty name; o.txt becomes an argument.
  EXPECT_EQ(r.out, quiet_banner() +
                     "Can't open `/nonexistent/dir/o.txt': No such file or directory\ncount 1\n"
                     "Can't open `': No such file or directory\ncount 2\n");
  EXPECT_EQ(contents(d.at("o.txt")), "<none>");
}

TEST(NullDevice, AConsoleOnItAnswersToItAndEndsAtOnce)
{
  session_result r = run_session({ "-q", "-R", "0", "-c", "/dev/null" }, "count\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(NullDevice, AMissingConsoleFileLeavesTheStandardConsole)
{
  session_result r = run_session({ "-q", "-c", "/nonexistent/console" }, "count\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Can not open /nonexistent/console\n");
  EXPECT_EQ(r.out, quiet_banner() + "count 1\n");
}

}  // namespace

namespace {

TEST(NullDevice, AConsoleOnATerminalDeviceAnswersThere)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok());
  int far = open(pty.far_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  temp_dir d;
  int out = open(d.at("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = spawn_session({ "-q", "-c", pty.near_path }, in, out, out);
  close(in);
  close(out);
  ASSERT_GT(pid, 0);
  std::string seen;
  auto read_for = [&](const std::string &what) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
      struct pollfd p = { far, POLLIN, 0 };
      if (poll(&p, 1, 100) <= 0)
        continue;
      char buf[256];
      ssize_t n = read(far, buf, sizeof buf);
      if (n <= 0)
        break;
      seen.append(buf, size_t(n));
    }
  };
  read_for("0> ");
  EXPECT_NE(seen.find("Vimtel, Copyright"), std::string::npos) << seen;
  ASSERT_EQ(write(far, "app\r", 4), 4);
  read_for("app:app");
  EXPECT_NE(seen.find("app:app"), std::string::npos) << seen;
  ASSERT_EQ(write(far, "quit\r", 5), 5);
  EXPECT_EQ(wait_session(pid, 10), 0);
  EXPECT_EQ(contents(d.at("out")), "");   // nothing on standard output
  close(far);
}

}  // namespace
