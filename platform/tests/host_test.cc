/*
 * Tests the host services against the real kernel and a fake opener. Each browser test makes a
 * scratch_folder, lets install_opener write a script there and points PATH at it through
 * scoped_environment. open_browser then runs the script, and the test polls with wait_for until
 * its record file appears. child_count reads /proc to check that the opener was reaped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/host.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for one test, removed with everything in it.
struct scratch_folder
{
  fs::path path;
  scratch_folder()
  {
    std::string t = (fs::temp_directory_path() / "hostXXXXXX").string();
    // mkdtemp replaces the six X in t itself, so t is the real name afterwards; an empty path
    // marks failure, which the tests assert against.
    path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
  }
  ~scratch_folder()
  {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, which matters inside a
    // destructor.
    if (!path.empty())
      fs::remove_all(path, ignored);
  }
};

std::string file_text(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Processes whose parent is this one (zombies included).
int child_count()
{
  int count = 0;
  DIR *proc = opendir("/proc");
  if (!proc)
    return -1;
  while (dirent *entry = readdir(proc)) {
    // Only the entries of /proc that start with a digit are processes.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
      continue;
    std::string stat = file_text(fs::path("/proc") / entry->d_name / "stat");
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    auto close = stat.rfind(')');
    // A process may end between readdir and the read, which leaves an empty text; it is then
    // skipped.
    if (close == std::string::npos)
      continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == getpid())
      ++count;
  }
  closedir(proc);
  return count;
}

// Sets or clears an environment variable for one test and restores it after.
struct scoped_environment
{
  std::string name;
  bool had;
  std::string old;
  scoped_environment(const char *variable, const char *value) : name(variable)
  {
    const char *current = std::getenv(variable);
    // Unset and empty are different states, and had keeps them apart for the destructor.
    had = current != nullptr;
    if (had)
      old = current;
    if (value)
      setenv(variable, value, 1);
    else
      unsetenv(variable);
  }
  ~scoped_environment()
  {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// A stand-in opener first on PATH that records its argument count, its
// arguments one per line and where its standard streams lead.
fs::path install_opener(const fs::path &folder)
{
  const fs::path record = folder / "calls";
  const fs::path script = folder / "xdg-open";
  std::ofstream out(script);
  // The script writes to "calls.part" and renames it when complete, so a test that sees "calls"
  // exist can read the whole record at once. The streams are read before the redirection to that
  // file, which would otherwise replace standard output.
  out << "#!/bin/sh\n"
      << "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
      << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; echo \"$streams\"; } > '" << record.string() << ".part'\n"
      << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
  out.close();
  // Without execute permission the search of PATH would not run the script.
  fs::permissions(script, fs::perms::owner_all);
  return record;
}

bool wait_for(const std::function<bool()> &condition)
{
  // Up to 500 checks 10 ms apart, about 5 seconds, then one last check.
  for (int i = 0; i < 500; ++i) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(Host, ExecutablePathIsThisTestProgram)
{
  const char *binary = std::getenv("DA660_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  // /proc/self/exe gives a path with links resolved, so the expected path is made canonical too.
  EXPECT_EQ(fs::path(executable_path()), fs::canonical(fs::path(binary) / "tests" / "platform_host_test"));
}

TEST(Host, RandomBytesFillTheWholeBufferAndDifferBetweenCalls)
{
  std::string first(32, '\0'), second(32, '\0');
  ASSERT_TRUE(random_bytes(first.data(), first.size()));
  ASSERT_TRUE(random_bytes(second.data(), second.size()));
  // Two equal 32-byte results would have a chance of 1 in 2^256, so equality means the buffer was
  // not filled.
  EXPECT_NE(first, second);
  // A request larger than one call of the generator may give is filled too.
  std::string large(1 << 22, '\0');
  ASSERT_TRUE(random_bytes(large.data(), large.size()));
  // Looks at the last 64 bytes, which would still be zero if filling had stopped early.
  EXPECT_NE(large.substr(large.size() - 64), std::string(64, '\0'));
}

TEST(Host, BrowserOpenerGetsTheUrlAsItsOnlyArgumentWithoutAShell)
{
  scratch_folder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path record = install_opener(folder.path);
  // The scratch folder comes first so its script wins over an installed opener; the rest stays
  // because the script itself needs readlink and mv.
  const std::string path = folder.path.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  scoped_environment search("PATH", path.c_str());
  scoped_environment display("DISPLAY", ":99");
  scoped_environment wayland("WAYLAND_DISPLAY", nullptr);

  // A shell would split this at the space and semicolon, and would create a file x from the
  // command substitution; both effects are checked below.
  const std::string url = "http://127.0.0.1:8766/?a b;$(touch x)`y`'";
  ASSERT_TRUE(open_browser(url));
  ASSERT_TRUE(wait_for([&] { return fs::exists(record); }));
  // The leading 1 is the argument count, followed by the unchanged URL and the targets of streams
  // 0, 1 and 2.
  EXPECT_EQ(file_text(record), "1\n" + url + "\n/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
  // The opener has ended and was reaped: no child is left, not even a zombie.
  EXPECT_TRUE(wait_for([] { return child_count() == 0; }));
}

TEST(Host, BrowserIsOpenedOnlyWithADisplayAndAnOpener)
{
  scratch_folder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path record = install_opener(folder.path);
  const std::string path = folder.path.string() + ":/usr/bin:/bin";
  {
    scoped_environment search("PATH", path.c_str());
    scoped_environment display("DISPLAY", nullptr);
    scoped_environment wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(open_browser("http://127.0.0.1:8766/"));
  }
  {
    scoped_environment search("PATH", path.c_str());
    // Variables that are set but empty must count as no display.
    scoped_environment display("DISPLAY", "");
    scoped_environment wayland("WAYLAND_DISPLAY", "");
    EXPECT_FALSE(open_browser("http://127.0.0.1:8766/"));
  }
  // Gives a wrongly started opener time to leave its record before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record));
  {
    scoped_environment search("PATH", path.c_str());
    scoped_environment display("DISPLAY", nullptr);
    // Either variable is enough: here DISPLAY is unset.
    scoped_environment wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(open_browser("http://127.0.0.1:8766/"));
    EXPECT_TRUE(wait_for([&] { return fs::exists(record); }));
  }
  // No opener on PATH: nothing is started.
  scoped_environment search("PATH", (folder.path / "empty").c_str());
  // With a display present, the missing opener is the one reason left for a false result.
  scoped_environment display("DISPLAY", ":99");
  EXPECT_FALSE(open_browser("http://127.0.0.1:8766/"));
  // child_count gives -1 when /proc cannot be opened, so that case fails here instead of passing
  // as no children.
  EXPECT_TRUE(wait_for([] { return child_count() == 0; }));
}

}  // namespace
