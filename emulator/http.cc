/*
 * Serves the dashboard and its API to a local browser from a small thread pool. A request that
 * passes the Host check goes by method to handle_get, which answers with files, the published
 * state or an export, or to handle_action, which submits the parsed body. Submitting blocks the
 * pool thread until the worker has finished the action. Exceptions that a handler does not answer
 * itself end in handle_exception. The handlers share one HttpSite, which they only read.
 * configure_http_server must run before bind_loopback, because the socket options take effect when
 * the socket is created.
 */
#include "emulator/http.h"

#include <stdexcept>
#include <sys/socket.h>

#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr std::string_view token_placeholder = "{{TOKEN}}";
constexpr char json_type[] = "application/json";
constexpr char plain_type[] = "text/plain";
// A thread stays occupied while its submit waits for the worker, so this also limits the actions
// and exports that HTTP requests can have pending at once to four.
constexpr int pool_threads = 4;

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// error_body throws when the message is not valid UTF-8; the exception then leaves the handler,
// and handle_exception replaces the status set here with 500.
void answer_error(httplib::Response& response, int status, const std::string& message)
{
  response.status = status;
  response.set_content(error_body(message), json_type);
}

// Only SO_REUSEADDR: with SO_REUSEPORT a second instance could bind the port too
// and share its connections.
void reuse_address_only(socket_t socket)
{
  int on = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace

// A request path is only looked up as a key and never joined to the root, so a new dashboard file
// needs its own entry here before it is served.
AssetTable make_asset_table(const std::filesystem::path& root)
{
  return {
      {"/", {root / "emulator/web/dashboard.html", "text/html; charset=utf-8"}},
      {"/dashboard.js", {root / "emulator/web/dashboard.js", "text/javascript; charset=utf-8"}},
      {"/dashboard.css", {root / "emulator/web/dashboard.css", "text/css"}},
      {"/logo.png", {root / "emulator/web/logo.png", "image/png"}},
      {"/cockpit.png", {root / "emulator/web/cockpit.png", "image/png"}},
      {"/ignition-key.png", {root / "emulator/web/ignition-key.png", "image/png"}},
  };
}

// no-store keeps the page, which carries the session token, and the changing state out of caches.
// The policy allows no inline script or style, so the dashboard must keep both in files of their
// own.
httplib::Headers default_headers()
{
  return {
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
       "frame-ancestors 'none'; base-uri 'none'"},
  };
}

bool token_matches(std::string_view given, std::string_view token)
{
  if (given.size() != token.size())
    return false;
  // Collects the differing bits of all positions instead of returning at the first one: equal
  // bytes XOR to 0, while 0x61 against 0x63 leaves 0x02, which no later byte can clear.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

std::string error_body(const std::string& message) { return json{{"error", message}}.dump(); }

std::string trace_csv(const json& events)
{
  std::string csv = "cycle,kind,channel,value,pc\n";
  for (const json& event : events) {
    csv += std::to_string(event.at(0).get<std::uint64_t>());
    csv += ',';
    csv += event.at(1).get<std::string>();
    for (std::size_t member = 2; member <= 4; ++member) {
      csv += ',';
      csv += std::to_string(event.at(member).get<std::uint64_t>());
    }
    csv += '\n';
  }
  return csv;
}

// Handled ends the request with the answer set here, while Unhandled lets routing go on. The
// comparison is exact and includes the port, so "localhost" with the right port is refused too.
httplib::Server::HandlerResponse check_host(const httplib::Request& request, httplib::Response& response,
                                            const std::string& host)
{
  if (request.get_header_value("Host") == host)
    return httplib::Server::HandlerResponse::Unhandled;
  response.status = 403;
  response.set_content("Use the loopback URL printed at startup", plain_type);
  return httplib::Server::HandlerResponse::Handled;
}

void handle_get(const httplib::Request& request, httplib::Response& response, const HttpSite& site)
{
  const std::string& path = request.path;
  if (const auto asset = site.assets.find(path); asset != site.assets.end()) {
    // Read from disk at each request, so an edited dashboard file shows on the next load without a
    // restart.
    std::string body = bytes_text(read_file_bytes(asset->second.file));
    if (path == "/") {
      // Only the first placeholder is replaced, so the page must hold the token in a single place.
      // A page without one throws rather than being served, since its actions would all be
      // refused.
      const auto at = body.find(token_placeholder);
      require(at != std::string::npos, "Dashboard session token missing");
      body.replace(at, token_placeholder.size(), site.token);
    }
    response.status = 200;
    response.set_content(std::move(body), asset->second.content_type.c_str());
  } else if (path == "/api/state") {
    const json state = site.runtime.state();
    response.status = 200;
    response.set_content(state.dump(), json_type);
  } else if (path == "/storage.bin") {
    // Goes through the worker, unlike the state above, because the export reads the engine's own
    // cells, which only the worker may touch while it runs.
    const json storage = site.runtime.submit({{"action", "storage-export"}});
    std::string body;
    body.reserve(storage.size());
    for (const json& byte : storage)
      body += static_cast<char>(byte.get<std::uint8_t>());
    response.status = 200;
    response.set_content(std::move(body), "application/octet-stream");
  } else if (path == "/trace.csv") {
    const json trace = site.runtime.submit({{"action", "trace-export"}});
    response.status = 200;
    response.set_content(trace_csv(trace), "text/csv");
  } else {
    response.status = 404;
    response.set_content("Not found", plain_type);
  }
}

void handle_action(const httplib::Request& request, httplib::Response& response, const HttpSite& site)
{
  const std::string origin = request.get_header_value("Origin");
  // A missing header reads as an empty string, which is how a client that sends no Origin gets
  // through to the token check.
  const bool origin_accepted = origin.empty() || origin == site.origin;
  const bool token_accepted = token_matches(request.get_header_value("X-DA660-Token"), site.token);
  if (!origin_accepted || !token_accepted) {
    response.status = 403;
    response.set_content(R"({"error":"Invalid local session"})", json_type);
    return;
  }
  // Only refusals and JSON errors, malformed bodies included, become 400 here. A failure of the
  // engine passes through to handle_exception and becomes 500.
  try {
    const json result = site.runtime.submit(json::parse(request.body));
    response.status = 200;
    response.set_content(result.dump(), json_type);
  } catch (const std::invalid_argument& refusal) {
    answer_error(response, 400, refusal.what());
  } catch (const json::exception& refusal) {
    answer_error(response, 400, refusal.what());
  }
}

void handle_exception(const httplib::Request&, httplib::Response& response, std::exception_ptr failure) noexcept
{
  try {
    std::string message = "Runtime error";
    // The inner try only fetches the text. Something thrown that is not a std::exception keeps the
    // general message.
    try {
      if (failure)
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
    response.status = 500;
    // The replace handler substitutes invalid UTF-8 in the message, where the plain dump in
    // error_body would throw. Should building the answer still fail, the outer catch falls back to
    // a fixed body.
    response.set_content(json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace), json_type);
  } catch (...) {
    response.status = 500;
    response.body = R"({"error":"Runtime error"})";
  }
}

// The server takes ownership of the returned queue and deletes it when it stops listening.
httplib::TaskQueue* make_task_queue() { return new httplib::ThreadPool(pool_threads); }

void configure_http_server(httplib::Server& server, const HttpSite& site)
{
  server.new_task_queue = make_task_queue;
  server.set_payload_max_length(request_body_limit);
  server.set_default_headers(default_headers());
  server.set_socket_options(reuse_address_only);
  // One request per connection: an idle keep-alive connection would hold a pool
  // thread while other requests wait.
  server.set_keep_alive_max_count(1);
  server.set_pre_routing_handler([&site](const httplib::Request& request, httplib::Response& response) {
    return check_host(request, response, site.host);
  });
  // Matches every GET path, so unknown ones reach the 404 at the end of handle_get.
  server.Get("/.*", [&site](const httplib::Request& request, httplib::Response& response) {
    handle_get(request, response, site);
  });
  server.Post("/api/action", [&site](const httplib::Request& request, httplib::Response& response) {
    handle_action(request, response, site);
  });
  server.set_exception_handler(handle_exception);
}

// Kept apart from listening so that a busy port throws before run_corvala prints the banner or
// opens the browser.
void bind_loopback(httplib::Server& server, int port)
{
  require(server.bind_to_port("127.0.0.1", port), "Cannot bind local port; another simulator may already be running");
}
