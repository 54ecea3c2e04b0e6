#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "emulator/http.h"
#include "emulator/startup.h"
#include "emulator/tests/crafted_root.h"

namespace fs = std::filesystem;
using crafted::file_text;
using nlohmann::json;

// Handed to posix_spawnp so that curl runs with this process's environment.
extern char** environ;

namespace {

// Holds both digits and letters, so a change of letter case gives a different text with the same
// hex value.
const std::string token = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string csp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// The stream is a temporary that closes at the end of its statement, so the server can read the
// complete file as soon as this returns.
void write_file(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Plays the runtime: a state to copy and the actions the handlers submit.
struct StandInRuntime
{
  // state() and submit() run on server threads and take this lock. A test takes it too when it
  // touches these fields while requests may be running.
  std::mutex mutex;
  // Signals both ways: submit() announces that another action is waiting, and the test announces
  // that holding has ended.
  std::condition_variable changed;
  std::vector<json> submitted;
  // Shows whether a state request got as far as the runtime, even before its reply arrives.
  int state_copies = 0;
  bool key_on = true;
  bool holding = false;  // "hold" actions wait while this is set
  int held = 0;
  json trace = json::array();

  json state()
  {
    std::lock_guard lock(mutex);
    ++state_copies;
    // The reply lists these keys as list, loaded, text, because nlohmann::json keeps object keys
    // sorted. The accented letter is sent as UTF-8 and not as an escape.
    return {{"loaded", false}, {"text", "caf\u00E9"}, {"list", {1, 2}}};
  }

  json submit(json request)
  {
    std::unique_lock lock(mutex);
    // Recorded before any check, so requests refused below count as submitted too.
    submitted.push_back(request);
    if (!request.is_object())
      throw std::invalid_argument("Expected a control object");
    const std::string action = request.at("action").get<std::string>();
    if (action == "hold") {
      // Counts arrivals and never goes down. The wait below releases the mutex, so further actions
      // and state() can enter while this one is held.
      ++held;
      changed.notify_all();
      changed.wait(lock, [this] { return !holding; });
      return {{"held", true}};
    }
    if (action == "refuse")
      throw std::invalid_argument("Value outside supported range");
    // Without a "value" in the request, at() throws json's own out_of_range, which the POST route
    // must answer with 400.
    if (action == "missing-key")
      return request.at("value");
    if (action == "fail")
      throw std::runtime_error("Flash differs from registered BIN");
    // An int is not a std::exception, so the handler has no text to report and must use its
    // general message.
    if (action == "odd")
      throw 42;
    // The byte FF never occurs in valid UTF-8, so strict JSON output would throw on this text.
    if (action == "bad-text")
      throw std::runtime_error("bad \xFF byte");
    if (action == "storage-export" || action == "trace-export") {
      if (!key_on)
        throw std::invalid_argument("Key is off");
      if (action == "trace-export")
        return trace;
      json bytes = json::array();
      // Gives 11, 48, 85 and so on, wrapping at 256: i = 7 gives 270, stored as 14. As 37 is odd,
      // each run of 256 bytes holds every value once, including zero and those above 127.
      for (int i = 0; i < 512; ++i)
        bytes.push_back((i * 37 + 11) & 0xFF);
      return bytes;
    }
    // Echoing the request lets a test see that the parsed body arrived unchanged.
    return {{"done", request}};
  }
};

struct Reply
{
  // Stays 0 when no status line was read, which matches no expected status.
  int status = 0;
  // Repeated headers are kept apart, so a header sent twice can be detected by its count.
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const
  {
    // A missing header and an empty one both give "", which is how the table expects replies
    // without a content type.
    auto at = headers.find(name);
    return at == headers.end() ? "" : at->second;
  }
};

// Serves the site with stand-in handlers of the runtime on a free loopback port.
class HttpServer : public testing::Test
{
protected:
  fs::path root;
  StandInRuntime runtime;
  HttpSite site;
  httplib::Server server;
  std::thread serving;
  int port = 0;

  void SetUp() override
  {
    std::string t = (fs::temp_directory_path() / "httpXXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    root = t;
    // Two placeholders, because just the first is to be replaced; the second must reach the
    // browser unchanged.
    write_file(root / "emulator/web/dashboard.html", "<p>{{TOKEN}}</p><i>{{TOKEN}}</i>\n");
    write_file(root / "emulator/web/dashboard.js", "let a = 1;\n");
    write_file(root / "emulator/web/dashboard.css", "p {}\n");
    // The length is given because the text holds a zero byte: 8 bytes, the zero and "logo" make
    // 13. Without it the string would end after 8.
    write_file(root / "emulator/web/logo.png", std::string("\x89PNG\r\n\x1a\n\0logo", 13));
    write_file(root / "emulator/web/cockpit.png", "cockpit");
    site.token = token;
    site.assets = make_asset_table(root);
    site.runtime = {[this] { return runtime.state(); }, [this](json request) { return runtime.submit(std::move(request)); }};
    configure_http_server(server, site);
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // The port is known only after binding, so these two are set after the site has been
    // configured. The thread starts later, so no request meets them empty.
    site.host = loopback_host(port);
    site.origin = loopback_origin(port);
    serving = std::thread([this] { server.listen_after_bind(); });
  }

  void TearDown() override
  {
    {
      // Held actions are let go first. A handler still waiting in submit() would keep the server
      // from finishing, and the join below would hang.
      std::lock_guard lock(runtime.mutex);
      runtime.holding = false;
    }
    runtime.changed.notify_all();
    server.stop();
    // SetUp may have stopped before it started the thread, and joining such a thread object
    // throws.
    if (serving.joinable())
      serving.join();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // One request by curl. Arguments go to curl as they are, with no shell.
  Reply curl(const std::vector<std::string>& arguments)
  {
    // Each call uses the same two files, so calls must not overlap.
    const fs::path headers = root / "reply.headers", body = root / "reply.body";
    // "Expect:" with no value removes a header that curl may add by itself to larger bodies and
    // that asks for an interim reply. The time limit ends a request the server never answers.
    std::vector<std::string> line = {"curl", "-sS", "--max-time", "20", "-H", "Expect:", "-D", headers.string(),
                                     "-o", body.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of line, which must not change until curl has been
    // spawned.
    std::vector<char*> argv;
    for (std::string& a : line)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // If curl writes no file this time, the previous reply must not be read in its place.
    fs::remove(headers);
    fs::remove(body);
    pid_t child;
    // The result is the error number itself. The child's id is valid only when it is 0, so a
    // failure returns before the wait.
    const int spawned = posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ);
    EXPECT_EQ(spawned, 0) << "curl cannot be started; scripts/setup installs it";
    if (spawned != 0)
      return {};
    int status = 0;
    waitpid(child, &status, 0);
    // curl exits with 0 for replies such as 403 or 500 as well, so another code means that the
    // transfer itself failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "curl failed";
    Reply reply;
    std::istringstream text(file_text(headers));
    std::string row;
    while (std::getline(text, row)) {
      if (!row.empty() && row.back() == '\r')
        row.pop_back();
      // Headers start afresh at each status line, so only the last reply counts if an interim one
      // came before it. "HTTP/1.1 403 Forbidden" is read from after the first space, giving 403.
      if (row.rfind("HTTP/", 0) == 0) {
        reply.status = std::stoi(row.substr(row.find(' ') + 1));
        reply.headers.clear();
      } else if (auto colon = row.find(':'); colon != std::string::npos) {
        // Header names ignore letter case in HTTP, so they are stored in lower case for lookup.
        std::string name = row.substr(0, colon);
        for (char& c : name)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers.emplace(name, row.substr(row.find_first_not_of(' ', colon + 1)));
      }
    }
    reply.body = file_text(body);
    return reply;
  }

  // Each call makes a new client, so threads never share one. The long read timeout leaves room
  // for replies that a test holds back.
  httplib::Client client() const
  {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }
};

// The httplib counterpart of the header checks in the curl table. The count shows that a handler
// did not add a second Cache-Control.
void expect_default_headers(const httplib::Headers& headers)
{
  EXPECT_EQ(headers.count("Cache-Control"), 1u);
  EXPECT_EQ(headers.find("Cache-Control")->second, "no-store");
  EXPECT_EQ(headers.find("X-Content-Type-Options")->second, "nosniff");
  EXPECT_EQ(headers.find("Content-Security-Policy")->second, csp);
}

struct GuardCase
{
  std::string name;
  std::vector<std::string> arguments;  // curl arguments besides the URL's host part: "{url}" for the URL
  int status;
  // Empty when the reply carries no content type, as for the 413 and for methods without a route.
  std::string content_type;
  std::string body;
};

// The expected replies show the order of the checks. A wrong Host gives a plain 403 even on
// unknown paths and for PUT. Next a POST needs the token and an Origin that is absent, empty or
// exact, or it gets a JSON 403. Only then is the body parsed and submitted, where bad input gives
// 400 and other failures give 500.
TEST_F(HttpServer, GuardTableByARealClient)
{
  const std::string p = std::to_string(port);
  const std::string right_token = "X-DA660-Token: " + token;
  // Characters 10 to 15 are ABCDEF. In lower case they are the same hex digits but other bytes,
  // and the token is compared as bytes.
  const std::string lower_token = "X-DA660-Token: " + std::string(token).replace(10, 6, "abcdef");
  std::string changed = token;
  // Alters one character in the middle and keeps the length, so a check of the length alone would
  // not notice.
  changed[40] = changed[40] == '0' ? '1' : '0';
  const std::string host_refused = "Use the loopback URL printed at startup";
  const std::string session_refused = R"({"error":"Invalid local session"})";
  const std::string action = R"({"action":"go"})";
  const std::string done = R"({"done":{"action":"go"}})";
  const std::string plain = "text/plain", json_type = "application/json";
  // The text around the padding takes 22 characters before and 2 after it, 24 in all, so the body
  // is 4097 bytes, one over the limit.
  const std::string too_long = "{\"action\":\"go\",\"pad\":\"" + std::string(4097 - 24, 'x') + "\"}";
  ASSERT_EQ(too_long.size(), 4097u);
  // In curl's notation "Host:" removes the header, while "Origin;" sends it with an empty value.
  // The cut-off body has 10 characters, so the parser reports its end at column 11; for an empty
  // body that is column 1.
  const std::vector<GuardCase> cases = {
      {"GET state", {"{url}/api/state"}, 200, json_type, R"({"list":[1,2],"loaded":false,"text":"café"})"},
      {"Host localhost", {"-H", "Host: localhost:" + p, "{url}/api/state"}, 403, plain, host_refused},
      {"Host without port", {"-H", "Host: 127.0.0.1", "{url}/api/state"}, 403, plain, host_refused},
      {"Host with another port", {"-H", "Host: 127.0.0.1:1" + p, "{url}/"}, 403, plain, host_refused},
      {"no Host", {"-H", "Host:", "{url}/api/state"}, 403, plain, host_refused},
      {"Host on a path without a route", {"-H", "Host: localhost:" + p, "{url}/nothing"}, 403, plain, host_refused},
      {"Host on a POST", {"-H", "Host: localhost:" + p, "-H", right_token, "--data-binary", action, "{url}/api/action"},
       403, plain, host_refused},
      {"Host on a PUT", {"-H", "Host: localhost", "-X", "PUT", "--data-binary", "x", "{url}/api/action"}, 403, plain,
       host_refused},
      {"POST with the token", {"-H", right_token, "--data-binary", action, "{url}/api/action"}, 200, json_type, done},
      {"POST with the token and the origin",
       {"-H", right_token, "-H", "Origin: http://127.0.0.1:" + p, "--data-binary", action, "{url}/api/action"}, 200,
       json_type, done},
      {"POST with an empty origin", {"-H", right_token, "-H", "Origin;", "--data-binary", action, "{url}/api/action"}, 200,
       json_type, done},
      {"POST without token", {"--data-binary", action, "{url}/api/action"}, 403, json_type, session_refused},
      {"POST with a lower-case token", {"-H", lower_token, "--data-binary", action, "{url}/api/action"}, 403, json_type,
       session_refused},
      {"POST with one character too many", {"-H", right_token + "0", "--data-binary", action, "{url}/api/action"}, 403,
       json_type, session_refused},
      {"POST with one character changed", {"-H", "X-DA660-Token: " + changed, "--data-binary", action, "{url}/api/action"},
       403, json_type, session_refused},
      {"POST with an empty token", {"-H", "X-DA660-Token;", "--data-binary", action, "{url}/api/action"}, 403, json_type,
       session_refused},
      {"POST from localhost", {"-H", right_token, "-H", "Origin: http://localhost:" + p, "--data-binary", action,
                               "{url}/api/action"}, 403, json_type, session_refused},
      {"POST from origin null", {"-H", right_token, "-H", "Origin: null", "--data-binary", action, "{url}/api/action"},
       403, json_type, session_refused},
      {"POST not JSON", {"-H", right_token, "--data-binary", "{\"action\":", "{url}/api/action"}, 400, json_type,
       R"({"error":"[json.exception.parse_error.101] parse error at line 1, column 11: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"})"},
      {"POST empty body", {"-H", right_token, "-d", "", "{url}/api/action"}, 400, json_type,
       R"({"error":"[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"})"},
      {"POST an array", {"-H", right_token, "--data-binary", "[1]", "{url}/api/action"}, 400, json_type,
       R"({"error":"Expected a control object"})"},
      {"POST refused", {"-H", right_token, "--data-binary", R"({"action":"refuse"})", "{url}/api/action"}, 400, json_type,
       R"({"error":"Value outside supported range"})"},
      {"POST key error", {"-H", right_token, "--data-binary", R"({"action":"missing-key"})", "{url}/api/action"}, 400,
       json_type, R"({"error":"[json.exception.out_of_range.403] key 'value' not found"})"},
      {"POST runtime failure", {"-H", right_token, "--data-binary", R"({"action":"fail"})", "{url}/api/action"}, 500,
       json_type, R"({"error":"Flash differs from registered BIN"})"},
      {"POST unknown failure", {"-H", right_token, "--data-binary", R"({"action":"odd"})", "{url}/api/action"}, 500,
       json_type, R"({"error":"Runtime error"})"},
      {"POST failure text not UTF-8", {"-H", right_token, "--data-binary", R"({"action":"bad-text"})", "{url}/api/action"},
       500, json_type, "{\"error\":\"bad \xEF\xBF\xBD byte\"}"},
      {"POST too long", {"-H", right_token, "--data-binary", too_long, "{url}/api/action"}, 413, "", ""},
      {"POST to the state", {"-H", right_token, "--data-binary", action, "{url}/api/state"}, 404, "", ""},
      {"PUT", {"-X", "PUT", "--data-binary", action, "{url}/api/action"}, 404, "", ""},
      {"DELETE", {"-X", "DELETE", "{url}/api/action"}, 404, "", ""},
      {"DELETE with a body", {"-X", "DELETE", "--data-binary", "x", "{url}/"}, 404, "", ""},
      {"PUT without a length", {"-X", "PUT", "{url}/api/action"}, 400, "", ""},
      {"GET unknown path", {"{url}/api/nothing"}, 404, plain, "Not found"},
      {"GET the page by its file path", {"{url}/emulator/web/dashboard.html"}, 404, plain, "Not found"},
      {"GET a missing asset", {"{url}/ignition-key.png"}, 500, json_type,
       json{{"error", "Cannot read " + (root / "emulator/web/ignition-key.png").string()}}.dump()},
      {"GET the page", {"{url}/"}, 200, "text/html; charset=utf-8", "<p>" + token + "</p><i>{{TOKEN}}</i>\n"},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    for (std::string a : c.arguments) {
      // Only an argument that begins with the placeholder is changed: "{url}/api/state" keeps what
      // follows its first 5 characters as the path. Header arguments pass through as they are.
      if (a.rfind("{url}", 0) == 0)
        a = url(a.substr(5));
      arguments.push_back(a);
    }
    const Reply reply = curl(arguments);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("content-type"), c.content_type);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.headers.count("cache-control"), 1u);
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.header("content-security-policy"), csp);
    // One request per connection.
    EXPECT_EQ(reply.header("connection"), "close");
  }
  // Only the accepted POSTs and the refusals past the guards reached the runtime.
  std::lock_guard lock(runtime.mutex);
  // Three accepted actions, the array, and the five actions refuse, missing-key, fail, odd and
  // bad-text make 9. The two bodies that do not parse never become a request.
  EXPECT_EQ(runtime.submitted.size(), 9u);
}

// Completes the limit from below: 4096 bytes pass where 4097 gave 413. The 4072 padding characters
// come back in the echo, so the body was not cut.
TEST_F(HttpServer, BodyOfTheLimitReachesTheHandler)
{
  std::string body = "{\"action\":\"go\",\"pad\":\"" + std::string(4096 - 24, 'x') + "\"}";
  ASSERT_EQ(body.size(), 4096u);
  auto reply = client().Post("/api/action", {{"X-DA660-Token", token}}, body, "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(json::parse(reply->body).at("done").at("pad").get<std::string>().size(), 4096u - 24);
  expect_default_headers(reply->headers);
}

TEST_F(HttpServer, DashboardFilesAreReadOnEveryRequest)
{
  auto c = client();
  struct Asset
  {
    std::string path, type, body;
  };
  // The types are compared exactly because of nosniff: browsers then refuse a script or style
  // sheet sent under a wrong type.
  const std::vector<Asset> assets = {
      {"/dashboard.js", "text/javascript; charset=utf-8", "let a = 1;\n"},
      {"/dashboard.css", "text/css", "p {}\n"},
      {"/logo.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0logo", 13)},
      {"/cockpit.png", "image/png", "cockpit"},
  };
  for (const Asset& a : assets) {
    SCOPED_TRACE(a.path);
    auto reply = c.Get(a.path.c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), a.type);
    EXPECT_EQ(reply->body, a.body);
  }
  // An edited page is served at once; without the placeholder it is refused.
  write_file(root / "emulator/web/dashboard.html", "{{TOKEN}}");
  // The body is the token alone, so neither the old page nor its old text was kept in memory.
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, token);
  // One closing brace is missing, so the placeholder does not match and the page must not go out
  // without a token.
  write_file(root / "emulator/web/dashboard.html", "<p>{{TOKEN}</p>");
  page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 500);
  EXPECT_EQ(page->body, R"({"error":"Dashboard session token missing"})");
  expect_default_headers(page->headers);
  // The other routes keep working.
  auto state = c.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
}

// A GET of an export becomes an action submitted to the runtime, so the runtime's own rules, such
// as the key, apply to downloads too.
TEST_F(HttpServer, ExportsGoThroughTheRuntime)
{
  auto c = client();
  auto storage = c.Get("/storage.bin");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->status, 200);
  EXPECT_EQ(storage->get_header_value("Content-Type"), "application/octet-stream");
  ASSERT_EQ(storage->body.size(), 512u);
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(static_cast<unsigned char>(storage->body[i]), (i * 37 + 11) & 0xFF) << i;

  // 18446744073709551615 is 2^64 - 1 and would lose digits as a double; 4294967295 is 2^32 - 1 and
  // would print as -1 if held in a signed 32-bit value. No request is running here, so the lock is
  // not needed.
  runtime.trace = json::parse(R"([[0,"edge",1,0,63488],[18446744073709551615,"sci1 tx",4294967295,255,65535]])");
  auto trace = c.Get("/trace.csv");
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->status, 200);
  EXPECT_EQ(trace->get_header_value("Content-Type"), "text/csv");
  EXPECT_EQ(trace->body,
            "cycle,kind,channel,value,pc\n"
            "0,edge,1,0,63488\n"
            "18446744073709551615,sci1 tx,4294967295,255,65535\n");

  // A HEAD performs the export too.
  auto head = c.Head("/trace.csv");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  {
    std::lock_guard lock(runtime.mutex);
    // One storage export and two trace exports, the last from the HEAD. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(runtime.submitted.size(), 3u);
    EXPECT_EQ(runtime.submitted[0], json::parse(R"({"action":"storage-export"})"));
    EXPECT_EQ(runtime.submitted[1], json::parse(R"({"action":"trace-export"})"));
    EXPECT_EQ(runtime.submitted[2], json::parse(R"({"action":"trace-export"})"));
    runtime.key_on = false;
  }
  // With the key off the export fails: 500 by GET, a refusal by POST.
  storage = c.Get("/storage.bin");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->status, 500);
  EXPECT_EQ(storage->body, R"({"error":"Key is off"})");
  expect_default_headers(storage->headers);
  // The runtime throws the same exception as for the GET, so the status depends on the route and
  // not on the error alone.
  auto posted = c.Post("/api/action", {{"X-DA660-Token", token}}, R"({"action":"storage-export"})", "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 400);
  EXPECT_EQ(posted->body, R"({"error":"Key is off"})");
}

// Shows that four actions waiting in submit() take up all of the server's request handling.
// Waiting releases the runtime's mutex, so the mutex is not what stops the state request: with a
// fifth handler free, state_copies would rise.
TEST_F(HttpServer, FourWaitingActionsHoldEveryOtherRequest)
{
  {
    // Has to be set before the actions are sent, or they would return at once instead of waiting.
    std::lock_guard lock(runtime.mutex);
    runtime.holding = true;
  }
  std::vector<std::thread> holders;
  std::atomic<int> answered{0};
  for (int i = 0; i < 4; ++i)
    holders.emplace_back([&] {
      auto reply = client().Post("/api/action", {{"X-DA660-Token", token}}, R"({"action":"hold"})", "application/json");
      if (reply && reply->status == 200)
        ++answered;
    });
  {
    std::unique_lock lock(runtime.mutex);
    // The wait gives up the mutex, which lets the four submit() calls come in and count
    // themselves.
    ASSERT_TRUE(runtime.changed.wait_for(lock, std::chrono::seconds(20), [&] { return runtime.held == 4; }));
  }
  std::atomic<bool> state_answered{false};
  std::thread reader([&] {
    auto reply = client().Get("/api/state");
    state_answered = reply && reply->status == 200;
  });
  // Gives the state request time to arrive and, if it could, to be served.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard lock(runtime.mutex);
    EXPECT_EQ(runtime.state_copies, 0) << "a fifth request was served while four actions waited";
    // Changed under the lock so that no action can check the old value and then miss the
    // notification.
    runtime.holding = false;
  }
  runtime.changed.notify_all();
  for (std::thread& t : holders)
    t.join();
  reader.join();
  EXPECT_EQ(answered, 4);
  // The fifth request was queued and not refused: it gets its normal reply once the actions are
  // released.
  EXPECT_TRUE(state_answered);
}

// The second server goes through the same configuration as the first. Linux lets two listeners
// share a port when both set SO_REUSEPORT, so this bind fails only if they do not both use it.
TEST_F(HttpServer, SecondServerOnThePortFailsToBindAndTheFirstGoesOn)
{
  // An empty site is enough, as this server never gets to answer a request.
  HttpSite other;
  httplib::Server second;
  configure_http_server(second, other);
  try {
    bind_loopback(second, port);
    ADD_FAILURE() << "a second listener bound the port";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot bind local port; another simulator may already be running");
  }
  auto reply = client().Get("/api/state");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// The port's listeners in a /proc/net table: their local addresses in its hex form.
std::vector<std::string> listeners(const char* table, int port)
{
  std::ifstream in(table);
  std::string row;
  // The first row holds the column titles.
  std::getline(in, row);
  char suffix[8];
  // The table writes ports as four upper-case hex digits: 8766 becomes ":223E", which fits the
  // buffer with its final zero.
  std::snprintf(suffix, sizeof suffix, ":%04X", port);
  std::vector<std::string> found;
  while (std::getline(in, row)) {
    std::istringstream fields(row);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is a listening socket. The length is tested first because size() - 5 would wrap to
    // a huge position for a shorter field. "0100007F:223E" then leaves "0100007F".
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, suffix) == 0)
      found.push_back(local.substr(0, local.size() - 5));
  }
  return found;
}

TEST_F(HttpServer, OnlyListenerIsTheIpv4Loopback)
{
  EXPECT_EQ(listeners("/proc/net/tcp", port), std::vector<std::string>{"0100007F"});
  // A table that cannot be opened also gives an empty list, so the test holds on a system without
  // IPv6.
  EXPECT_TRUE(listeners("/proc/net/tcp6", port).empty());
}

TEST(HttpHelpers, TraceCsvOfAnEmptyTraceAndOfABadKind)
{
  EXPECT_EQ(trace_csv(json::array()), "cycle,kind,channel,value,pc\n");
  try {
    // The second column is the kind and must be text, so the number 2 is refused instead of being
    // converted.
    trace_csv(json::parse(R"([[1,2,3,4,5]])"));
    ADD_FAILURE() << "a kind that is not text was written";
  } catch (const json::type_error& e) {
    EXPECT_STREQ(e.what(), "[json.exception.type_error.302] type must be string, but is number");
  }
}

TEST(HttpHelpers, TokenComparisonNeedsLengthAndEveryByte)
{
  EXPECT_TRUE(token_matches(token, token));
  EXPECT_FALSE(token_matches("", token));
  // A correct beginning is not enough: comparing only up to the shorter length would accept this
  // one.
  EXPECT_FALSE(token_matches(token.substr(0, 63), token));
  EXPECT_FALSE(token_matches(token + "F", token));
  for (std::size_t i = 0; i < token.size(); ++i) {
    std::string other = token;
    // Flips one bit at each of the 64 positions in turn, so a comparison that skips a byte, the
    // first or last included, is caught.
    other[i] ^= 0x01;
    EXPECT_FALSE(token_matches(other, token)) << i;
  }
  EXPECT_TRUE(token_matches("", ""));
}

TEST(HttpHelpers, ExceptionHandlerNeverThrows)
{
  httplib::Request request;
  httplib::Response response;
  // C3 opens a two-byte character, but "(" cannot continue it. The lone byte becomes the
  // replacement character EF BF BD and the bracket stays.
  handle_exception(request, response, std::make_exception_ptr(std::runtime_error("\xC3(")));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "{\"error\":\"\xEF\xBF\xBD(\"}");
  // An empty exception pointer must not be rethrown, which is undefined, and gets the general
  // message. The same response is used again, so the earlier body has to be replaced and not
  // extended.
  handle_exception(request, response, nullptr);
  EXPECT_EQ(response.body, R"({"error":"Runtime error"})");
  EXPECT_EQ(response.get_header_value("Content-Type"), "application/json");
}

}  // namespace
