/*
 * Checks how command-line arguments become settings, and the texts the program shows or hands out
 * at startup. Most of the work is one table whose rows go through parse_corvala_arguments and are
 * compared either with the expected settings or with the exact exception text. The other tests
 * cover the program's folder, which supplies the default root, then the session token and the
 * banner. The folder test needs DA660_BINARY_DIR in the environment.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

#include "emulator/startup.h"

namespace fs = std::filesystem;

namespace {

const fs::path exe_folder = "/opt/da660/bin";

// When error is set, the parser must throw and the settings columns are not compared, so those
// rows hold fillers such as port 0.
struct ArgumentCase
{
  std::vector<std::string> arguments;
  // Expected settings when error is empty.
  fs::path root;
  int port;
  bool open_browser;
  std::string image;
  std::string storage;
  std::string error;
};

TEST(CorvalaArguments, TableOfCommandLines)
{
  // A relative --root is expected back joined to the current directory, whereas a relative
  // --storage is expected exactly as typed.
  const fs::path cwd = fs::current_path();
  const std::string usage = corvala_usage;
  EXPECT_EQ(usage,
            "Usage: Corvala.exe [--root folder] [--port 8766] [--no-browser] [--image ID --storage fixture.bin]");
  // The port rows sit on both sides of each bound: 1024 and 65535 pass, 1023 and 65536 fail. Text
  // follows std::stoi, which skips leading white space and stops at the first non-digit, so
  // "9000abc" gives 9000.
  const std::vector<ArgumentCase> cases = {
      {{}, exe_folder, 8766, true, "", "", ""},
      {{"--port", "65535"}, exe_folder, 65535, true, "", "", ""},
      {{"--port", "1024"}, exe_folder, 1024, true, "", "", ""},
      {{"--port", "65536"}, {}, 0, true, "", "", "Port must be 1024..65535"},
      {{"--port", "1023"}, {}, 0, true, "", "", "Port must be 1024..65535"},
      {{"--port", "80"}, {}, 0, true, "", "", "Port must be 1024..65535"},
      {{"--port", "-1"}, {}, 0, true, "", "", "Port must be 1024..65535"},
      {{"--port", "9000abc"}, exe_folder, 9000, true, "", "", ""},
      {{"--port", " \t+9001"}, exe_folder, 9001, true, "", "", ""},
      {{"--port", "abc"}, {}, 0, true, "", "", "stoi"},
      {{"--port", ""}, {}, 0, true, "", "", "stoi"},
      {{"--port", "99999999999"}, {}, 0, true, "", "", "stoi"},
      {{"--port", "-99999999999"}, {}, 0, true, "", "", "stoi"},
      // The port is checked after every option: a later good value wins.
      {{"--port", "80", "--port", "9002"}, exe_folder, 9002, true, "", "", ""},
      {{"--port"}, {}, 0, true, "", "", usage},
      {{"--image"}, {}, 0, true, "", "", usage},
      {{"--storage"}, {}, 0, true, "", "", usage},
      {{"--no-browser", "--root"}, {}, 0, true, "", "", usage},
      {{"fixture.bin"}, {}, 0, true, "", "", usage},
      {{"--ROOT", "/tmp"}, {}, 0, true, "", "", usage},
      {{"--no-browser=1"}, {}, 0, true, "", "", usage},
      {{"-port", "9000"}, {}, 0, true, "", "", usage},
      // A stray value after a complete option.
      {{"--image", "a", "b"}, {}, 0, true, "", "", usage},
      {{"--no-browser"}, exe_folder, 8766, false, "", "", ""},
      {{"--root", "/srv/one", "--root", "/srv/two"}, "/srv/two", 8766, true, "", "", ""},
      {{"--root", "rel/dir"}, cwd / "rel/dir", 8766, true, "", "", ""},
      {{"--storage", "rel/fixture.bin", "--image", "x"}, exe_folder, 8766, true, "x", "rel/fixture.bin", ""},
      // Values are taken verbatim, even when they look like options.
      {{"--image", "--no-browser"}, exe_folder, 8766, true, "--no-browser", "", ""},
      {{"--image", "a", "--image", "b"}, exe_folder, 8766, true, "b", "", ""},
  };
  for (const ArgumentCase& c : cases) {
    std::string line;
    // Brackets keep empty and blank arguments visible in a failure: "--port" with an empty value
    // reads [--port][].
    for (const std::string& a : c.arguments)
      line += "[" + a + "]";
    SCOPED_TRACE(line);
    if (!c.error.empty()) {
      try {
        parse_corvala_arguments(c.arguments, exe_folder);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        // An std::string operand makes this compare characters, not pointers. The "stoi" rows rely
        // on the what() text of libstdc++.
        EXPECT_EQ(e.what(), c.error);
      } catch (const std::out_of_range& e) {
        // std::stoi throws this type instead when the number does not fit an int, as with
        // 99999999999.
        EXPECT_EQ(e.what(), c.error);
      }
      continue;
    }
    const CorvalaSettings s = parse_corvala_arguments(c.arguments, exe_folder);
    EXPECT_EQ(s.root, c.root);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.open_browser, c.open_browser);
    EXPECT_EQ(s.image, c.image);
    EXPECT_EQ(s.storage_file, c.storage);
  }
}

TEST(CorvalaArguments, UnknownProgramFolderNeedsRoot)
{
  try {
    parse_corvala_arguments({"--port", "9000"}, {});
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot find the program's folder; use --root");
  }
  // An explicit root makes the empty program folder acceptable.
  EXPECT_EQ(parse_corvala_arguments({"--root", "/srv/x"}, {}).root, "/srv/x");
}

TEST(CorvalaArguments, ProgramFolderIsTheTestProgramsFolder)
{
  const char* binary = std::getenv("DA660_BINARY_DIR");
  // Must be fatal, because building a path from a null pointer is undefined.
  ASSERT_NE(binary, nullptr);
  // canonical resolves symbolic links, so program_folder has to return a resolved path too.
  EXPECT_EQ(program_folder(), fs::canonical(fs::path(binary) / "tests"));
}

TEST(CorvalaSession, TokenTextIsUpperCaseHexInByteOrder)
{
  // 0x00 and 0x0A show that small bytes keep their leading zero.
  EXPECT_EQ(session_token_text({0x00, 0x0A, 0xF0, 0xFF, 0x5c}), "000AF0FF5C");
  std::set<std::string> tokens;
  for (int i = 0; i < 2; ++i) {
    const std::string token = make_session_token();
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9A-F]{64}"))) << token;
    tokens.insert(token);
  }
  // Equal tokens would collapse into one set entry.
  EXPECT_EQ(tokens.size(), 2u);
}

TEST(CorvalaBanner, LoopbackTextsAndTheThreeLines)
{
  EXPECT_EQ(loopback_host(8766), "127.0.0.1:8766");
  EXPECT_EQ(loopback_origin(1024), "http://127.0.0.1:1024");
  // The origin has no trailing slash; the banner adds it.
  EXPECT_EQ(corvala_banner(loopback_origin(8766)),
            "DA660 native emulator\n"
            "http://127.0.0.1:8766/\n"
            "The MCU runs independently of the browser. Close this process to stop it.\n");
}

}  // namespace
