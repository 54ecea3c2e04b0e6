// The emulator program as a process on the build's firmware, driven by HTTP
// clients as the dashboard drives it.
#pragma once

#include <gtest/gtest.h>

#include <regex>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "emulator/tests/crafted_root.h"
#include "emulator/tests/process.h"

namespace corvala_test {

using namespace process_test;
using nlohmann::json;

inline const std::string image_id = "da660-2c1-10";

inline std::string read_text(const fs::path& path) { return crafted::file_text(path); }

// Corvala serving on a free port, with its session token from the page.
struct Corvala
{
  int port = free_port();
  Process process;
  std::string token;

  Corvala(const fs::path& scratch, const std::string& name, std::vector<std::string> arguments)
      : process("bin/Corvala", scratch, name, with_port(std::move(arguments), port))
  {
    if (!process.serving()) {
      ADD_FAILURE() << "not serving: " << process.err();
      return;
    }
    auto page = client().Get("/");
    std::smatch found;
    const std::string body = page ? page->body : "";
    if (std::regex_search(body, found, std::regex("[0-9A-F]{64}")))
      token = found[0];
    EXPECT_EQ(token.size(), 64u);
  }
  static std::vector<std::string> with_port(std::vector<std::string> arguments, int port)
  {
    arguments.insert(arguments.begin(), {"--no-browser", "--port", std::to_string(port)});
    return arguments;
  }
  httplib::Client client() const
  {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    return c;
  }
  json state() const
  {
    auto answer = client().Get("/api/state");
    return answer ? json::parse(answer->body) : json();
  }
  // The status and the parsed body of one action.
  std::pair<int, json> act(const std::string& body) const
  {
    auto answer = client().Post("/api/action", {{"X-DA660-Token", token}}, body, "application/json");
    if (!answer)
      return {0, json()};
    return {answer->status, json::parse(answer->body)};
  }
  json ok(const json& request) const
  {
    auto [status, body] = act(request.dump());
    EXPECT_EQ(status, 200) << request << " " << body;
    return body;
  }
};

struct CorvalaProgram : ::testing::Test
{
  fs::path scratch;
  void SetUp() override
  {
    std::string t = (fs::temp_directory_path() / "corvalaXXXXXX").string();
    ASSERT_TRUE(mkdtemp(t.data()));
    scratch = t;
  }
  void TearDown() override
  {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }
  // A root of its own with the build's firmware and dashboard.
  fs::path copied_root()
  {
    const fs::path root = scratch / "root";
    fs::create_directories(root / "emulator");
    fs::copy(binary_dir() / "bin/firmware", root / "firmware", fs::copy_options::recursive);
    fs::copy(binary_dir() / "bin/emulator/web", root / "emulator/web", fs::copy_options::recursive);
    return root;
  }
};

}  // namespace corvala_test
