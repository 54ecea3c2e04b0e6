// Captures of a cockpit holding a small running image: what each key follows
// and that taking one changes nothing.
#include "validate/capture.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/tests/engine_fixture.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "vehicle/helpers.h"

using namespace engine_test;
using nlohmann::json;

namespace {

// Fills half of RAM with a pattern and counts on in a loop.
const char busy_source[] = R"(
        movb    #0, 0x003C      ; COPCTL: watchdog off
        ldx     #0x0800
        ldd     #0x1234
fill:   std     2,x+
        cpx     #0x0C00
        bne     fill
loop:   inc     0x0900
        bra     loop
)";

// Puts an engine into the cockpit by hand, without the key. The cockpit therefore still says "Key
// off" and has no meter frame, which the first test relies on.
struct CaptureTest : ::testing::Test {
  NativeCockpit cockpit{"."};
  NativeEngine* engine = nullptr;
  void SetUp() override
  {
    cockpit.engine = std::make_unique<NativeEngine>();
    engine = cockpit.engine.get();
    load(*engine, image_of(busy_source));
    // Filling takes 512 passes of three instructions, 1536 in all, so the program is well into its
    // endless loop by the end.
    engine->run_instructions(5000);
  }
  cl_address_space* memory() { return engine->cpu->rom(); }
  // The keys whose values differ between two captures.
  static std::vector<std::string> changed(const json& a, const json& b)
  {
    // JSON objects iterate in key order, so the expected lists have to be alphabetical. A key
    // missing from the second capture throws, while one found only there goes unnoticed.
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.items())
      if (b.at(key) != value)
        keys.push_back(key);
    return keys;
  }
};

using Keys = std::vector<std::string>;

}  // namespace

TEST_F(CaptureTest, HoldsThirteenKeysOfTheRunningEngine)
{
  // Read before the capture, so that the comparison at the end can show that taking it used no
  // cycles.
  const std::uint64_t cycles = engine->hw->bus_cycles;
  const json capture = capture_engine(cockpit);
  Keys keys;
  for (const auto& [key, value] : capture.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (Keys{"auth", "cycles", "event_count", "event_signature", "meter", "outputs", "pc", "ram",
                        "registers", "rotating", "starting", "storage", "synchronized"}));
  EXPECT_EQ(capture["cycles"], cycles);
  EXPECT_GT(cycles, 5000u);
  EXPECT_EQ(capture["pc"], std::uint32_t(engine->cpu->PC));
  EXPECT_EQ(capture["event_count"], engine->event_count);
  EXPECT_EQ(capture["outputs"], json::array({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(capture["meter"], json::array());
  EXPECT_EQ(capture["auth"], "Key off");
  EXPECT_EQ(capture["rotating"], false);
  EXPECT_EQ(capture["starting"], false);
  EXPECT_EQ(capture["synchronized"], false);
  // The storage as made: 512 cells of 0xFF.
  const std::vector<std::uint8_t> erased(512, 0xFF);
  EXPECT_EQ(capture["storage"], sha256_text(erased.data(), erased.data() + erased.size()));
  // Covers 0x0800 to 0x0FFF, twice the range the program fills.
  std::vector<std::uint8_t> ram(0x800);
  for (std::uint32_t a = 0; a < ram.size(); a++)
    ram[a] = std::uint8_t(memory()->get(0x0800 + a));
  EXPECT_EQ(capture["ram"], sha256_text(ram.data(), ram.data() + ram.size()));
  // Index 0x3FF is address 0x0BFF, the low byte of the last word stored; the high byte 0x12 comes
  // first.
  EXPECT_EQ(ram[0x3FF], 0x34);  // the program filled RAM
  // A SHA-256 digest as 64 hexadecimal digits.
  EXPECT_EQ(capture["registers"].get<std::string>().size(), 64u);
  // Nothing moved while it was taken.
  EXPECT_EQ(engine->hw->bus_cycles, cycles);
  // Equal captures also show that the first one left memory, registers and the event record as
  // they were.
  EXPECT_EQ(capture_engine(cockpit), capture);
}

TEST_F(CaptureTest, FollowsTheCockpit)
{
  const json before = capture_engine(cockpit);
  cockpit.meter.last_frame = {1, 2, 3, 4, 10};
  cockpit.authentication = "Key accepted";
  cockpit.rotating = true;
  cockpit.starting = true;
  // The differing counts sit in chosen places, so a swapped or shifted channel would show.
  engine->output_transitions = {1, 0, 0, 7, 0, 0, 2, 0};
  const json after = capture_engine(cockpit);
  EXPECT_EQ(changed(before, after), (Keys{"auth", "meter", "outputs", "rotating", "starting"}));
  EXPECT_EQ(after["meter"], json::array({1, 2, 3, 4, 10}));
  EXPECT_EQ(after["outputs"], json::array({1, 0, 0, 7, 0, 0, 2, 0}));
  EXPECT_EQ(after["auth"], "Key accepted");
}

TEST_F(CaptureTest, EachMemoryChangesOnlyItsDigest)
{
  // The RAM rows take the first and last byte of the range, and the storage row takes the last of
  // its 512 cells. The two rows with no keys lie outside the captured memories, so they must
  // change nothing. Flipping bits with XOR makes sure that a byte really differs, whatever it
  // held.
  const struct {
    const char* name;
    std::function<void(CaptureTest&)> change;
    Keys keys;
  } rows[] = {
    {"a RAM byte", [](CaptureTest& t) { t.memory()->set(0x0FFF, t.memory()->get(0x0FFF) ^ 1); }, {"ram"}},
    {"the first RAM byte", [](CaptureTest& t) { t.memory()->set(0x0800, t.memory()->get(0x0800) ^ 0x80); }, {"ram"}},
    {"a register byte", [](CaptureTest& t) { t.memory()->set(0x0020, t.memory()->get(0x0020) ^ 1); }, {"registers"}},
    {"a storage cell", [](CaptureTest& t) { t.engine->hw->eeprom->set(511, 0x12); }, {"storage"}},
    {"a byte below flash", [](CaptureTest& t) { t.memory()->set(0x17FF, 0x42); }, {}},
    {"a byte between RAM and flash", [](CaptureTest& t) { t.memory()->set(0x1000, 0x42); }, {}},
    {"the event record", [](CaptureTest& t) { engine_event_sink(*t.engine, "input", 1, 1, 0, 0); },
     {"event_count", "event_signature"}},
  };
  for (const auto& row : rows) {
    // Taken anew for each row, because the changes of earlier rows stay in place.
    const json before = capture_engine(cockpit);
    row.change(*this);
    EXPECT_EQ(changed(before, capture_engine(cockpit)), row.keys) << row.name;
  }
}

TEST_F(CaptureTest, ChangedFlashFailsTheCapture)
{
  // The first and last byte of flash and one in between.
  for (const std::uint32_t address : {0x1800u, 0x9000u, 0xFFFFu}) {
    // Restores the image each time, so that a single changed byte has to be enough for the
    // failure.
    load(*engine, engine->image);
    memory()->set(address, memory()->get(address) ^ 0xFF);
    EXPECT_EQ(error_of([&] { capture_engine(cockpit); }), "Flash differs from registered BIN") << address;
  }
}

TEST_F(CaptureTest, EventSignatureIsUnsigned)
{
  // The top bit is set, so a signed conversion would print a negative number.
  engine->event_digest = 0xFEDCBA9876543210u;
  const json capture = capture_engine(cockpit);
  EXPECT_TRUE(capture["event_signature"].is_number_unsigned());
  // The comma after the digits makes sure the number ends there.
  EXPECT_NE(capture.dump().find("\"event_signature\":18364758544493064720,"), std::string::npos);
}

TEST_F(CaptureTest, SynchronizedFollowsBit7OfTheEntrysByte)
{
  // For each variant, 0x80 sets only bit 7, 0x7F sets all the other bits, and 0xFF goes to the
  // address the other variant uses, which must be ignored.
  const struct {
    bool entry_variant;
    std::uint32_t address;
    std::uint8_t value;
    bool synchronized;
  } rows[] = {
    {true, 0x0BFE, 0x80, true},  {true, 0x0BFE, 0x7F, false}, {true, 0x0C20, 0xFF, false},
    {false, 0x0C20, 0x80, true}, {false, 0x0C20, 0x7F, false}, {false, 0x0BFE, 0xFF, false},
  };
  for (const auto& row : rows) {
    // Clears both bytes, so neither the program's fill pattern nor an earlier row can decide the
    // result.
    memory()->set(0x0BFE, 0);
    memory()->set(0x0C20, 0);
    engine->entry_variant = row.entry_variant;
    memory()->set(row.address, row.value);
    EXPECT_EQ(capture_engine(cockpit)["synchronized"], row.synchronized)
      << row.entry_variant << " " << row.address << " " << int(row.value);
  }
}
