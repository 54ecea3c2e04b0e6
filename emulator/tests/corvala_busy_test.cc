// The emulator program as a process under many clients while it runs.
#include <atomic>
#include <thread>

#include "emulator/tests/corvala_process.h"

using namespace corvala_test;

namespace {

// Many clients at once while the engine runs; one leaves in the middle of its
// body, one without reading the answer.
TEST_F(CorvalaProgram, SixteenClientsWhileRunningGetCompleteConsistentAnswers)
{
  Corvala corvala(scratch, "busy", {"--image", image_id});
  corvala.ok({{"action", "key"}, {"enabled", true}});
  corvala.ok({{"action", "start"}});
  std::atomic<int> complete{0}, failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c)
    clients.emplace_back([&, c] {
      for (int n = 0; n < 10; ++n) {
        json answer;
        if (c % 2 == 0) {
          answer = corvala.state();
        } else {
          auto [status, body] = corvala.act(json({{"action", "control"}, {"name", "throttle"}, {"value", n * 5}}).dump());
          if (status != 200)
            ++failures;
          answer = body;
        }
        if (answer.is_object() && answer.contains("bike") && answer["loaded"] == answer["bike"]["powered"] &&
            answer["loaded"] == true)
          ++complete;
        else
          ++failures;
      }
    });
  std::thread rude([&] {
    for (int n = 0; n < 5; ++n) {
      // A POST whose body never arrives in full, and a GET left unread.
      httplib::Client raw("127.0.0.1", corvala.port);
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(corvala.port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string half = "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(corvala.port) +
                                 "\r\nX-DA660-Token: " + corvala.token +
                                 "\r\nContent-Length: 100\r\n\r\n{\"action\":";
        (void)!write(fd, half.data(), half.size());
      }
      close(fd);
      fd = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string get = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(corvala.port) + "\r\n\r\n";
        (void)!write(fd, get.data(), get.size());
      }
      close(fd);
    }
  });
  for (std::thread& t : clients)
    t.join();
  rude.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(complete, 160);
  const json after = corvala.state();
  EXPECT_TRUE(after["loaded"]);
  EXPECT_FALSE(corvala.process.ended());
}

}  // namespace
