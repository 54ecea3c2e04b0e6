// The emulator program as a process: page, state, actions and exports.
#include "emulator/tests/corvala_process.h"

using namespace corvala_test;

namespace {

// No root is given, so the registry and the dashboard files have to come from the program's
// default folder. The state is read before and after key-on to show that selecting an image does
// not power it.
TEST_F(CorvalaProgram, ServesThePageTheStateAndActionsOnItsOwnFolder)
{
  Corvala corvala(scratch, "run", {"--image", image_id});
  EXPECT_EQ(corvala.process.out(), "DA660 native emulator\nhttp://127.0.0.1:" + std::to_string(corvala.port) +
                                       "/\nThe MCU runs independently of the browser. Close this process to stop it.\n");
  const json state = corvala.state();
  EXPECT_EQ(state["bike"]["selected"], image_id);
  EXPECT_FALSE(state["loaded"]);
  EXPECT_EQ(state["images"].size(), 5u);
  // The dashboard's files from the program's own folder.
  const std::pair<const char*, const char*> assets[] = {
      {"/", "text/html; charset=utf-8"},        {"/dashboard.js", "text/javascript; charset=utf-8"},
      {"/dashboard.css", "text/css"},           {"/logo.png", "image/png"},
      {"/cockpit.png", "image/png"},            {"/ignition-key.png", "image/png"},
  };
  // The ASSERT stops the test when no answer came, because the lines after it dereference the
  // answer.
  for (const auto& [path, type] : assets) {
    auto answer = corvala.client().Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), type) << path;
    EXPECT_FALSE(answer->body.empty()) << path;
  }
  const json on = corvala.ok({{"action", "key"}, {"enabled", true}});
  EXPECT_TRUE(on["loaded"]);
  EXPECT_EQ(on["bike"]["authentication"], "Key accepted");
  // "image" belongs to the engine status and exists only with the key on, unlike "selected" above.
  // Key-on also ends the initial pause.
  EXPECT_EQ(on["image"], image_id);
  EXPECT_FALSE(on["runtime"]["paused"]);
}

// Sends requests that must be refused and checks that each leaves the key, the pause state and the
// stored error as they were. The messages also fix the order of the checks: "fly" reports the key
// while it is off and the unknown name only when it is on.
TEST_F(CorvalaProgram, ActionRefusalsInParameterOrder)
{
  Corvala corvala(scratch, "refusals", {"--image", image_id});
  struct Case {
    bool key_on;
    std::string body;
    std::string message;  // a part of it for the JSON library's texts
  };
  // The key-off cases come first, so the key is switched once. The engine then runs unpaused,
  // which is why a plain "step" is refused for the missing pause. With 0 instructions the range
  // message appears instead, so the parameter is checked before the pause state. The values 0 and
  // 1000001 lie outside the accepted step range.
  const Case cases[] = {
      {false, R"({"action":"fly"})", "Key is off"},
      {false, R"([1,2])", "Expected a control object"},
      {false, R"("key")", "Expected a control object"},
      {false, R"({"enabled":true})", "key 'action' not found"},
      {false, R"({"action":"key","enabled":"yes"})", "Expected a boolean"},
      {false, R"({"action":"key","enabled":true,"wrong_key":1})", "Expected a boolean"},
      {false, R"({"action":"storage-export"})", "Key is off"},
      {false, R"({"action":"load","image":"no-such-image"})", "Select a complete registered BIN"},
      {false, R"({"action":"load","image":7})", "type must be string, but is number"},
      {false, R"({"action":"control","name":"gear"})", "key 'value' not found"},
      {false, R"({"action":"start"})", "Turn the key and run switch on first"},
      {true, R"({"action":"fly"})", "Unknown control"},
      {true, R"({"action":"step"})", "Pause before single stepping"},
      {true, R"({"action":"step","instructions":0})", "Value outside supported range"},
      {true, R"({"action":"step","instructions":1000001})", "Value outside supported range"},
      {true, R"({"action":"step","instructions":2.5})", "Expected an integer"},
      {true, R"({"action":"adc","channel":8,"value":5000})", "Value outside supported range"},
      {true, R"({"action":"adc","channel":8,"value":5})", "Value outside supported range"},
      {true, R"({"action":"adc","channel":1,"value":"5"})", "Expected an integer"},
      {true, R"({"action":"diagnostic-item","number":63})", "Value outside supported range"},
      // Within range; outside diagnostics the menu refuses it.
      {true, R"({"action":"diagnostic-next","direction":0})", "Enter diagnostics first"},
      {true, R"({"action":"diagnostic-next","direction":-2})", "Value outside supported range"},
      {true, R"({"action":"pause","paused":1})", "Expected a boolean"},
      {true, R"({"action":"clear-history"})", "Select d:62 first"},
  };
  bool key_on = false;
  for (const Case& k : cases) {
    if (k.key_on != key_on) {
      corvala.ok({{"action", "key"}, {"enabled", k.key_on}});
      key_on = k.key_on;
    }
    const json before = corvala.state();
    auto [status, body] = corvala.act(k.body);
    EXPECT_EQ(status, 400) << k.body;
    // An object without "error" yields an empty text here, so the search fails with the request
    // and body printed instead of throwing.
    EXPECT_NE(body.value("error", "").find(k.message), std::string::npos) << k.body << " " << body;
    const json after = corvala.state();
    EXPECT_EQ(after["loaded"], before["loaded"]) << k.body;
    EXPECT_EQ(after["runtime"]["paused"], before["runtime"]["paused"]) << k.body;
    // A refusal answered with 400 is not kept as the last error, whereas the failed key-on in the
    // last test is.
    EXPECT_EQ(after["error"], "") << k.body;
  }
  // Paused, "step" runs its default count.
  corvala.ok({{"action", "pause"}, {"paused", true}});
  // The count is taken after the pause; a running worker would add cycles of its own and make the
  // comparison meaningless.
  const std::uint64_t before = corvala.state()["counts"]["bus_cycles"];
  const json stepped = corvala.ok({{"action", "step"}});
  EXPECT_GT(stepped["counts"]["bus_cycles"].get<std::uint64_t>(), before + 100000);
  EXPECT_TRUE(stepped["runtime"]["paused"]);
  // Channel 7 is accepted where the cases above refuse 8, and the new input shows in the action's
  // own answer.
  const json adc = corvala.ok({{"action", "adc"}, {"channel", 7}, {"value", 1023}});
  EXPECT_EQ(adc["adc"][7], 1023);
}

// Takes the storage cells and the trace out of one program by two routes each, as an action's JSON
// and as a download, and compares them. The downloaded storage then starts a second program.
TEST_F(CorvalaProgram, ExportsServeAsALaterFixtureAndTheTrace)
{
  const fs::path fixture = scratch / "storage.bin";
  {
    // The enclosing block ends the first program's object before the second one is created.
    Corvala corvala(scratch, "first", {"--image", image_id});
    corvala.ok({{"action", "key"}, {"enabled", true}});
    // Pausing keeps the engine from changing cells or adding events between an action and the
    // matching download.
    corvala.ok({{"action", "pause"}, {"paused", true}});
    const json cells = corvala.ok({{"action", "storage-export"}});
    auto storage = corvala.client().Get("/storage.bin");
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->status, 200);
    EXPECT_EQ(storage->get_header_value("Content-Type"), "application/octet-stream");
    ASSERT_EQ(storage->body.size(), 512u);
    ASSERT_EQ(cells.size(), 512u);
    // A char may be signed: without the cast, a byte 0xFF could read as -1 and differ from the 255
    // in the JSON.
    for (std::size_t i = 0; i < 512; ++i)
      EXPECT_EQ(static_cast<std::uint8_t>(storage->body[i]), cells[i].get<int>()) << i;
    // The temporary stream closes at the end of this statement, so the fixture is complete on disk
    // before the second program opens it.
    std::ofstream(fixture, std::ios::binary) << storage->body;

    const json events = corvala.ok({{"action", "trace-export"}});
    auto csv = corvala.client().Get("/trace.csv");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv");
    std::string expected = "cycle,kind,channel,value,pc\n";
    // Each event is an array in the order of the CSV header, with the cycle first and pc last. The
    // text is rebuilt in full, so separators and the final newline are compared too.
    for (const json& e : events)
      expected += std::to_string(e[0].get<std::uint64_t>()) + "," + e[1].get<std::string>() + "," +
                  std::to_string(e[2].get<unsigned>()) + "," + std::to_string(e[3].get<unsigned>()) + "," +
                  std::to_string(e[4].get<unsigned>()) + "\n";
    // Without this check, an empty trace would pass with the header line alone.
    EXPECT_GT(events.size(), 0u);
    EXPECT_EQ(csv->body, expected);
  }
  Corvala again(scratch, "second", {"--image", image_id, "--storage", fixture.string()});
  const json on = again.ok({{"action", "key"}, {"enabled", true}});
  // The whole object is compared, so an additional key in the storage description would fail the
  // test.
  EXPECT_EQ(on["storage"], json({{"origin", "Retained external storage fixture"}}));
}

// Alters the selected image on disk after the program has started, so the change can only be
// noticed when key-on checks the file again.
TEST_F(CorvalaProgram, AnImageChangedAfterStartFailsKeyOnUntilLoaded)
{
  // The test overwrites a firmware file, so it works on a copy and leaves the build's own folder
  // intact for other tests.
  const fs::path root = copied_root();
  Corvala corvala(scratch, "changed", {"--root", root.string(), "--image", image_id});
  const fs::path image = root / "firmware" / (image_id + ".bin");
  std::string bytes = read_text(image);
  ASSERT_EQ(bytes.size(), 65536u);
  // XOR with 0xFF flips every bit, so the byte differs whatever it was, while the size stays
  // 65536. That leaves the hash as the check that fails.
  bytes[0x9000] = static_cast<char>(bytes[0x9000] ^ 0xFF);
  std::ofstream(image, std::ios::binary) << bytes;

  auto [status, body] = corvala.act(R"({"action":"key","enabled":true})");
  // This is a failure of the action rather than a refused request, hence 500 instead of 400. It is
  // also kept in the state and leaves the worker paused with no engine.
  EXPECT_EQ(status, 500);
  EXPECT_EQ(body, json({{"error", "BIN hash mismatch"}}));
  const json state = corvala.state();
  EXPECT_EQ(state["error"], "BIN hash mismatch");
  EXPECT_TRUE(state["runtime"]["paused"]);
  EXPECT_FALSE(state["loaded"]);
  // A successful load clears the kept error, even though the file on disk is still the altered
  // one.
  const json loaded = corvala.ok({{"action", "load"}, {"image", image_id}});
  EXPECT_EQ(loaded["error"], "");
}

}  // namespace
