#include "emulator/entry.h"

#include <exception>

#include "emulator/registry.h"
#include "emulator/startup.h"
#include "platform/host.h"

int run_corvala(const std::vector<std::string>& arguments, const RuntimeFactory& make_runtime, std::ostream& out,
                std::ostream& err)
{
  try {
    const CorvalaSettings settings = parse_corvala_arguments(arguments, program_folder());
    const std::string token = make_session_token();
    std::vector<std::uint8_t> storage = read_storage_fixture(settings.storage_file);
    const std::unique_ptr<CorvalaRuntime> runtime = make_runtime(settings.root, settings.image, std::move(storage));
    // Declared after the server, so destroyed before it: the handlers refer to it.
    httplib::Server server;
    const HttpSite site{loopback_host(settings.port), loopback_origin(settings.port), token,
                        make_asset_table(settings.root), runtime->access()};
    configure_http_server(server, site);
    bind_loopback(server, settings.port);
    out << corvala_banner(site.origin) << std::flush;
    if (settings.open_browser)
      open_browser(site.origin + "/");
    server.listen_after_bind();
    return 0;
  } catch (const std::exception& failure) {
    // Everything built inside the try block is gone by now, the runtime included.
    err << failure.what() << '\n' << std::flush;
    return 1;
  }
}
