// The loopback HTTP server of the emulator: its settings, the Host, Origin and
// session-token guards, and the handlers of the dashboard files, the state, the
// exports and the control actions.
//
// Every response carries the default headers. A request whose Host is not the
// loopback host is answered before routing; a POST must come with no Origin or
// the loopback origin, and with the session token. Handlers never touch the
// model: they copy the published state or submit an action to the MCU worker.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

// What the handlers need of the runtime. state: a copy of the published state
// snapshot, taken under the runtime's lock without waiting for the worker.
// submit: performs one control action on the worker and returns its result, or
// throws what the action threw.
struct RuntimeAccess
{
  std::function<nlohmann::json()> state;
  std::function<nlohmann::json(nlohmann::json)> submit;
};

struct AssetFile
{
  std::filesystem::path file;
  std::string content_type;
};

// URL path (exact) -> file under the root and its content type.
using AssetTable = std::map<std::string, AssetFile>;
AssetTable make_asset_table(const std::filesystem::path& root);

// What the handlers read while the server runs; complete before the first
// request, unchanged after, destroyed only after the server.
struct HttpSite
{
  std::string host;    // "127.0.0.1:" and the port
  std::string origin;  // "http://" and the host
  std::string token;   // the session token
  AssetTable assets;
  RuntimeAccess runtime;
};

// Largest request body the server reads.
inline constexpr std::size_t request_body_limit = 4096;

// The headers the server puts on every response, whatever its status.
httplib::Headers default_headers();

// The given token has the session token's length and bytes. The time taken
// depends on the length only, not on where the bytes differ.
bool token_matches(std::string_view given, std::string_view token);

// {"error": message} as compact JSON; throws the JSON library's type error when
// the message is not valid UTF-8.
std::string error_body(const std::string& message);

// The trace export as CSV: a header line, then one line per event
// [cycle, kind, channel, value, pc], LF-ended, nothing quoted.
std::string trace_csv(const nlohmann::json& events);

httplib::Server::HandlerResponse check_host(const httplib::Request& request, httplib::Response& response,
                                            const std::string& host);
void handle_get(const httplib::Request& request, httplib::Response& response, const HttpSite& site);
void handle_action(const httplib::Request& request, httplib::Response& response, const HttpSite& site);
// Answers whatever a handler threw with 500 {"error": its text}; never throws.
void handle_exception(const httplib::Request& request, httplib::Response& response,
                      std::exception_ptr failure) noexcept;

// The server's task queue: a pool of four threads with no limit on waiting jobs.
httplib::TaskQueue* make_task_queue();

// Settings, guards and routes; the handlers keep a reference to the site.
void configure_http_server(httplib::Server& server, const HttpSite& site);

// Binds the listening socket to 127.0.0.1 and the port; throws
// std::invalid_argument "Cannot bind local port; another simulator may already
// be running".
void bind_loopback(httplib::Server& server, int port);
