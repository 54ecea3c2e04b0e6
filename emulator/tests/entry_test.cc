/*
 * Runs the start-up program as a child process against small firmware roots built on disk, and
 * judges it from outside by its exit code, its two output streams, its log and its HTTP replies. A
 * test builds a root, starts a Probe with a command line, then either waits for it to finish or
 * waits until it serves before reading anything. The log is the evidence for lifetime: "made" and
 * "destroyed" come from the runtime, and "returned" is written once run_corvala has come back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "emulator/tests/crafted_root.h"
#include "emulator/tests/process.h"

using namespace crafted;
using namespace process_test;
using nlohmann::json;


namespace {

std::string banner(int port)
{
  return "DA660 native emulator\nhttp://127.0.0.1:" + std::to_string(port) +
         "/\nThe MCU runs independently of the browser. Close this process to stop it.\n";
}

class CorvalaStart : public testing::Test
{
protected:
  fs::path scratch;
  // CraftedRoot is given the address of this text, so it lives in the fixture and outlasts root().
  // A second call to root() overwrites it.
  std::string registry_text;

  void SetUp() override
  {
    // An empty folder has to stop the test here, because fs::canonical throws on it later.
    ASSERT_FALSE(binary_dir().empty());
    // mkdtemp writes the chosen name over the six X's, so it needs a string it may modify.
    std::string t = (fs::temp_directory_path() / "entryXXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    scratch = t;
  }
  void TearDown() override
  {
    // With an error code, a failed removal cannot throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }
  // A root with the two complete images "a" and "h" and a dashboard page.
  std::unique_ptr<CraftedRoot> root(const std::vector<std::string>& extra = {})
  {
    std::vector<std::string> entries = {entry("a", "full.bin", "0", full_sha), entry("h", "half.bin", "32768", half_sha)};
    entries.insert(entries.end(), extra.begin(), extra.end());
    registry_text = registry_of(entries);
    auto r = std::make_unique<CraftedRoot>(&registry_text);
    fs::create_directories(r->path / "emulator/web");
    std::ofstream(r->path / "emulator/web/dashboard.html") << "<meta name=token content=\"{{TOKEN}}\">";
    // The three sizes surround the storage rule: 512 bytes is accepted, 511 is refused and 0
    // counts as no fixture.
    r->write("fixture.bin", Bytes(512, 0xA5));
    r->write("short.bin", Bytes(511, 0xA5));
    r->write("empty.bin", {});
    return r;
  }
};

struct FailureCase
{
  std::vector<std::string> arguments;  // "{root}" and "{port}" are replaced
  std::string message;                 // "{root}" and "{bin}" are replaced
  // Picks the expected log: false wants "returned" alone, true wants "made" and "destroyed" before
  // it.
  bool runtime_made;
};

// ProbeRuntime notes "made" as the last step of its constructor. An exception while it reads the
// registry or picks the image therefore leaves neither "made" nor "destroyed", just like a failure
// before the runtime is created.
TEST_F(CorvalaStart, FailuresEndWithOneLineAndExitCode1)
{
  // 4294967296 is 2^32, which would become 0, the value used by the valid entry "a", if it were
  // cut to 32 bits.
  const auto r = root({entry("wrapped", "full.bin", "4294967296", full_sha), entry("neg", "full.bin", "-1", full_sha)});
  std::string bad_text = registry_of({entry("a", "full.bin", "0", wrong_sha)});
  CraftedRoot bad(&bad_text);
  const std::string usage =
      "Usage: Corvala.exe [--root folder] [--port 8766] [--no-browser] [--image ID --storage fixture.bin]";
  // 65536 and 1023 lie one step outside the port range. "abc" is no number and 99999999999 does
  // not fit an int; std::stoi throws for both, and its exception text is just "stoi".
  const std::vector<FailureCase> cases = {
      // The default root is the program's folder, which holds no registry.
      {{}, "Cannot read {bin}/tests/firmware/registry.json", false},
      {{"--port", "65536"}, "Port must be 1024..65535", false},
      {{"--port", "1023", "--root", "{root}"}, "Port must be 1024..65535", false},
      {{"--port", "-1"}, "Port must be 1024..65535", false},
      {{"--port", "abc"}, "stoi", false},
      {{"--port", "99999999999"}, "stoi", false},
      {{"--root", "{root}", "--port"}, usage, false},
      {{"fixture.bin"}, usage, false},
      {{"--ROOT", "{root}"}, usage, false},
      {{"--root", "{root}", "--storage", "{root}/missing.bin", "--image", "a"}, "Cannot read {root}/missing.bin", false},
      {{"--root", "{root}", "--storage", "{root}/fixture.bin"}, "Choose --image with --storage", false},
      {{"--root", "{root}", "--image", "zz"}, "Initial image must have complete boot code", false},
      {{"--root", "{root}", "--image", "wrapped"}, "Initial image must have complete boot code", false},
      {{"--root", "{root}", "--image", "neg"}, "Initial image must have complete boot code", false},
      {{"--root", "{root}", "--image", "a", "--storage", "{root}/short.bin"}, "Storage fixture must contain 512 bytes",
       false},
      {{"--root", bad.path.string()}, "Registered BIN hash mismatch", false},
  };
  int n = 0;
  for (const FailureCase& c : cases) {
    std::vector<std::string> arguments;
    std::string line;
    for (std::string a : c.arguments) {
      // The argument is a copy, so the table keeps its placeholders. Only the first one in an
      // argument is replaced.
      if (auto at = a.find("{root}"); at != std::string::npos)
        a.replace(at, 6, r->path.string());
      line += "[" + a + "]";
      arguments.push_back(a);
    }
    SCOPED_TRACE(line);
    std::string message = c.message;
    if (auto at = message.find("{root}"); at != std::string::npos)
      message.replace(at, 6, r->path.string());
    // The message is compared as text, so links in the folder's path are resolved first.
    if (auto at = message.find("{bin}"); at != std::string::npos)
      message.replace(at, 5, fs::canonical(binary_dir()).string());
    // The log is opened for appending, so each run gets a name of its own.
    Probe probe(scratch, "run" + std::to_string(n++), arguments);
    ASSERT_TRUE(probe.finish()) << "still running";
    EXPECT_EQ(probe.exit_code(), 1);
    EXPECT_EQ(probe.out(), "");
    EXPECT_EQ(probe.err(), message + "\n");
    EXPECT_EQ(probe.log(), c.runtime_made ? "made\ndestroyed\nreturned\n" : "returned\n");
  }
}

TEST_F(CorvalaStart, ServesWithTheBannerAndAFreshToken)
{
  const auto r = root();
  // Two starts with the same root must leave two different tokens here.
  std::set<std::string> tokens;
  for (int run = 0; run < 2; ++run) {
    const int port = free_port();
    Probe probe(scratch, "run" + std::to_string(run),
                {"--no-browser", "--port", std::to_string(port), "--root", r->path.string(), "--image", "h", "--storage",
                 (r->path / "fixture.bin").string()});
    ASSERT_TRUE(probe.serving()) << probe.err();
    EXPECT_EQ(probe.out(), banner(port));
    EXPECT_EQ(probe.err(), "");
    httplib::Client client("127.0.0.1", port);
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    std::smatch token;
    // The match must cover the whole page: 64 upper-case hex digits in place of the placeholder.
    // The match refers to page->body, so the page has to outlive its use.
    ASSERT_TRUE(std::regex_match(page->body, token, std::regex("<meta name=token content=\"([0-9A-F]{64})\">")))
        << page->body;
    tokens.insert(token[1]);
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    const json s = json::parse(state->body);
    EXPECT_EQ(s.at("image"), "h");
    EXPECT_EQ(s.at("storage"), 512);
    EXPECT_EQ(s.at("images").size(), 2u);
    probe.stop();
    EXPECT_EQ(probe.log(), "made\n");  // stopped by a signal: no teardown
  }
  EXPECT_EQ(tokens.size(), 2u);
}

// An empty file gives an empty byte vector, the same as no --storage at all, so the 512-byte rule
// does not refuse it.
TEST_F(CorvalaStart, EmptyFixtureFileCountsAsNone)
{
  const auto r = root();
  const int port = free_port();
  Probe probe(scratch, "run", {"--no-browser", "--port", std::to_string(port), "--root", r->path.string(), "--image",
                               "a", "--storage", (r->path / "empty.bin").string()});
  ASSERT_TRUE(probe.serving()) << probe.err();
  auto state = httplib::Client("127.0.0.1", port).Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(json::parse(state->body).at("storage"), 0);
}

// The runtime is built before the port is bound. The log order shows that a failed bind still
// destroys it before run_corvala returns.
TEST_F(CorvalaStart, SecondInstanceOnThePortFailsAfterItsRuntimeIsGone)
{
  const auto r = root();
  const int port = free_port();
  Probe first(scratch, "first", {"--no-browser", "--port", std::to_string(port), "--root", r->path.string()});
  ASSERT_TRUE(first.serving()) << first.err();
  Probe second(scratch, "second", {"--no-browser", "--port", std::to_string(port), "--root", r->path.string()});
  ASSERT_TRUE(second.finish());
  EXPECT_EQ(second.exit_code(), 1);
  EXPECT_EQ(second.out(), "");
  EXPECT_EQ(second.err(), "Cannot bind local port; another simulator may already be running\n");
  EXPECT_EQ(second.log(), "made\ndestroyed\nreturned\n");
  auto state = httplib::Client("127.0.0.1", port).Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
}

TEST_F(CorvalaStart, BrowserOpensTheBannerUrlUnlessTurnedOff)
{
  const auto r = root();
  const fs::path opener_dir = scratch / "opener";
  fs::create_directories(opener_dir);
  const fs::path calls = opener_dir / "calls";
  {
    // The block closes the script before it is run; otherwise its text could still be in the
    // stream's buffer.
    std::ofstream script(opener_dir / "xdg-open");
    // Each argument goes on a line of its own in brackets, so a split URL or an extra argument
    // would show.
    script << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" << calls.string() << "'\n";
  }
  fs::permissions(opener_dir / "xdg-open", fs::perms::owner_all);
  // The script's folder comes first in PATH, so its xdg-open is found before an installed one.
  const std::vector<std::string> environment = {"DISPLAY=:99",
                                                "PATH=" + opener_dir.string() + ":" + std::getenv("PATH")};
  const int port = free_port();
  {
    // The inner block ends this Probe before the next one takes the same port.
    Probe probe(scratch, "quiet", {"--no-browser", "--port", std::to_string(port), "--root", r->path.string()},
                environment);
    ASSERT_TRUE(probe.serving()) << probe.err();
    // A call that must not happen cannot be waited for, so a late one gets 300 ms to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(calls));
  }
  Probe probe(scratch, "open", {"--port", std::to_string(port), "--root", r->path.string()}, environment);
  ASSERT_TRUE(probe.serving()) << probe.err();
  EXPECT_EQ(probe.out(), banner(port));
  // The shell creates the file before it writes to it, so the wait is for a finished line.
  ASSERT_TRUE(eventually([&] { return file_text(calls).find('\n') != std::string::npos; }));
  // Leaves time for a second call, which the exact comparison would then reveal.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(file_text(calls), "[http://127.0.0.1:" + std::to_string(port) + "/]\n");
}

}  // namespace
