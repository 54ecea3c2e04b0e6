/*
 * Drives a NativeRuntime from outside: `submit` hands a JSON request to the worker thread and
 * blocks until it is carried out or refused, and `state` returns a snapshot. Two seams let the
 * tests act on the worker, one before an action and one when the worker ends. Tests that need an
 * engine use a fixture whose set-up turns the key on, so they begin with the engine running. They
 * pause before comparing whole states, because the cycle counts move by themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "emulator/runtime.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Throws when the variable is unset, because building a path from a null pointer is undefined
// behaviour.
std::filesystem::path build_root()
{
  const char* dir = std::getenv("DA660_BINARY_DIR");
  if (dir == nullptr)
    throw std::runtime_error("DA660_BINARY_DIR is not set");
  return dir;
}

const std::string image_id = "da660-2c1-10";

// The message of what submitting the request throws; empty when it succeeds.
template <class Failure>
std::string refusal(NativeRuntime& runtime, const json& request)
{
  // Catches just the type asked for. Another exception escapes and fails the test, so callers
  // check the kind of failure as well as its text: invalid_argument for a refused request,
  // runtime_error for a failed verify, json::exception for a missing or mistyped member.
  try {
    runtime.submit(request);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// Waits until the condition holds on a fresh state, at most a few seconds.
template <class Condition>
json state_when(NativeRuntime& runtime, Condition condition)
{
  // 1000 rounds of 5 ms give about five seconds, plus the time the snapshots take.
  for (int n = 0; n < 1000; ++n) {
    json state = runtime.state();
    if (condition(state))
      return state;
    std::this_thread::sleep_for(5ms);
  }
  // Records the failure without ending the test; the caller still gets a state to check, so its
  // later expectations may fail as well.
  ADD_FAILURE() << "state never reached";
  return runtime.state();
}

// A gate the worker waits at inside an action.
struct Gate
{
  // Guards `open`. The flag is never reset, so once released the gate lets later callers straight
  // through.
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void wait()
  {
    std::unique_lock lock(mutex);
    // The predicate covers a release that came before the wait as well as a spurious wake-up.
    opened.wait(lock, [this] { return open; });
  }
  void release()
  {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

// Holds the worker inside one action so that nothing leaves the queue, fills the queue, and then
// tries one request more. The held request has already left the queue and does not count towards
// the sixteen.
TEST(Runtime, SixteenWaitTheSeventeenthIsRefusedAtOnceAndTheRestRunInOrder)
{
  // Declared before the runtime, as the seam refers to both the gate and the list: locals are
  // destroyed in reverse order, so they outlive the worker that uses them.
  Gate gate;
  // Appended to by the worker and read by the test only after all results are in, so it has no
  // lock of its own.
  std::vector<int> order;
  RuntimeSeams seams;
  seams.before_action = [&](NativeCockpit&, const json& request) {
    if (request.contains("hold"))
      gate.wait();
    if (request.contains("n"))
      order.push_back(request["n"].get<int>());
  };
  NativeRuntime runtime(build_root(), "", {}, seams);
  std::vector<std::future<json>> results;
  // A direct call would block here until the gate opens, and the gate is opened further down by
  // this same thread. The async policy forces a thread; a deferred call would not start before
  // `get`.
  results.push_back(std::async(std::launch::async, [&] {
    return runtime.submit({{"action", "pause"}, {"paused", true}, {"hold", true}});
  }));
  while (runtime.waiting_commands() != 0)
    std::this_thread::sleep_for(1ms);
  // A count of zero is also what the queue shows before the request arrives, so this pause gives
  // it time to reach the gate.
  std::this_thread::sleep_for(20ms);  // the worker holds the first one
  for (int n = 0; n < 16; ++n) {
    results.push_back(std::async(std::launch::async, [&runtime, n] {
      return runtime.submit({{"action", "pause"}, {"paused", true}, {"n", n}});
    }));
    // Waiting for the count to reach n + 1 before starting the next thread makes the queue order
    // equal to n. Started together, the sixteen threads would queue in random order.
    while (runtime.waiting_commands() != static_cast<std::size_t>(n + 1))
      std::this_thread::sleep_for(1ms);
  }
  // The gate is still closed, so a submit that waited for room would hang. The number 99 would
  // show up in `order` if the refused request ran after all.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal<std::invalid_argument>(runtime, {{"action", "pause"}, {"paused", true}, {"n", 99}}),
            "Control queue is full");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(runtime.waiting_commands(), 16u);
  gate.release();
  // `get` also rethrows what a submit threw. The key is off here, so pausing is accepted without
  // an engine.
  for (auto& result : results)
    EXPECT_FALSE(result.get().at("loaded"));
  std::vector<int> expected(16);
  for (int n = 0; n < 16; ++n)
    expected[static_cast<std::size_t>(n)] = n;
  EXPECT_EQ(order, expected);
}

// Selecting an image does not load it: `loaded` stays false until the key is turned on.
TEST(Runtime, StartsPausedKeyedOffWithTheInitialImageSelected)
{
  NativeRuntime runtime(build_root(), image_id, {});
  const json state = runtime.state();
  EXPECT_FALSE(state["loaded"]);
  EXPECT_TRUE(state["runtime"]["paused"]);
  EXPECT_EQ(state["bike"]["selected"], image_id);
  EXPECT_EQ(state["error"], "");
  EXPECT_GE(state["images"].size(), 5u);
}

// The destructor does not run for an object whose constructor throws, so nothing would stop a
// worker started before these checks.
TEST(Runtime, ConstructionFailuresLeaveNoWorker)
{
  struct Case {
    std::string image;
    std::vector<std::uint8_t> storage;
    std::string message;
  };
  const Case cases[] = {
      {"no-such-image", {}, "Initial image must have complete boot code"},
      {image_id, std::vector<std::uint8_t>(511), "Storage fixture must contain 512 bytes"},
      {"", std::vector<std::uint8_t>(512), "Choose --image with --storage"},
  };
  for (const Case& k : cases) {
    try {
      NativeRuntime runtime(build_root(), k.image, k.storage);
      ADD_FAILURE() << k.message;
    } catch (const std::invalid_argument& failure) {
      EXPECT_EQ(std::string(failure.what()), k.message);
    }
  }
}

// With the key on and running; each test starts here.
struct RunningRuntime : ::testing::Test
{
  // Called on the worker before each action when set. A test assigns it first and then submits the
  // request meant to trigger it.
  std::function<void(NativeCockpit&, const json&)> hook;
  // This and the next three fields are written by the worker as it ends and read after the runtime
  // is destroyed. Their starting values differ from the expected ones, so a seam that was not
  // called is noticed.
  std::thread::id end_thread;
  NativeCockpit* ended = nullptr;
  bool engine_at_end = true;
  std::size_t kept_storage = 0;
  // The last member, and so the first destroyed: the worker's closing call still finds the fields
  // above.
  std::unique_ptr<NativeRuntime> runtime;
  void SetUp() override
  {
    RuntimeSeams seams;
    seams.before_action = [this](NativeCockpit& cockpit, const json& request) {
      if (hook)
        hook(cockpit, request);
    };
    seams.worker_end = [this](NativeCockpit& cockpit) {
      end_thread = std::this_thread::get_id();
      engine_at_end = cockpit.engine != nullptr;
      kept_storage = cockpit.storage_fixture.size();
    };
    runtime = std::make_unique<NativeRuntime>(build_root(), image_id, std::vector<std::uint8_t>{}, seams);
    const json on = runtime->submit({{"action", "key"}, {"enabled", true}});
    // A fatal failure in the set-up skips the test body, which would otherwise use an engine that
    // does not exist.
    ASSERT_TRUE(on["loaded"]);
    ASSERT_FALSE(on["runtime"]["paused"]);
  }
};

TEST_F(RunningRuntime, RefusalsChangeNothing)
{
  // With the engine running, two snapshots would differ in their cycle counts and the comparisons
  // below would fail.
  runtime->submit({{"action", "pause"}, {"paused", true}});
  const json before = runtime->state();
  struct Case {
    json request;
    std::string message;
  };
  const Case cases[] = {
      {{{"action", "pause"}, {"paused", "yes"}}, "Expected a boolean"},
      {{{"action", "key"}, {"enabled", true}, {"wrong_key", 1}}, "Expected a boolean"},
      {{{"action", "step"}, {"instructions", 0}}, "Value outside supported range"},
      {{{"action", "step"}, {"instructions", 2.5}}, "Expected an integer"},
      {{{"action", "adc"}, {"channel", 8}, {"value", 5000}}, "Value outside supported range"},
      {{{"action", "adc"}, {"channel", 8}, {"value", 5}}, "Value outside supported range"},
      {{{"action", "fly"}}, "Unknown control"},
      {json::array({1}), "Expected a control object"},
      {{{"action", "load"}, {"image", "no-such-image"}}, "Select a complete registered BIN"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(refusal<std::invalid_argument>(*runtime, k.request), k.message) << k.request;
    EXPECT_EQ(runtime->state(), before) << k.request;
  }
  // Missing or mistyped members are reported by the JSON library itself. Only part of its message
  // is looked for, as it also carries a prefix with the error number.
  EXPECT_NE(refusal<json::exception>(*runtime, {{"action", "adc"}, {"value", 5}}).find("key 'channel' not found"),
            std::string::npos);
  EXPECT_NE(refusal<json::exception>(*runtime, {{"action", 5}}).find("type must be string, but is number"),
            std::string::npos);
  EXPECT_EQ(runtime->state(), before);
}

TEST_F(RunningRuntime, StepNeedsAPauseAndRunsTheInstructionsGiven)
{
  EXPECT_EQ(refusal<std::invalid_argument>(*runtime, {{"action", "step"}}), "Pause before single stepping");
  EXPECT_EQ(refusal<std::invalid_argument>(*runtime, {{"action", "tick"}}), "Pause before single stepping");
  // Still running at this point, yet the range is what is reported: the number of instructions is
  // checked before the pause.
  EXPECT_EQ(refusal<std::invalid_argument>(*runtime, {{"action", "step"}, {"instructions", 1000001}}),
            "Value outside supported range");
  runtime->submit({{"action", "pause"}, {"paused", true}});
  const std::uint64_t before = runtime->state()["counts"]["bus_cycles"];
  const json after = runtime->submit({{"action", "step"}, {"instructions", 1}});
  EXPECT_GT(after["counts"]["bus_cycles"].get<std::uint64_t>(), before);
  EXPECT_TRUE(after["runtime"]["paused"]);
  // Paused: the worker runs nothing by itself.
  std::this_thread::sleep_for(50ms);
  // Equal counts after 50 ms show that the step left the worker idle.
  EXPECT_EQ(runtime->state()["counts"]["bus_cycles"], after["counts"]["bus_cycles"]);
}

TEST_F(RunningRuntime, RunsInRealTimeUntilPaused)
{
  const std::uint64_t start = runtime->state()["counts"]["bus_cycles"];
  // A rise of 1600000 cycles has to come from the worker alone, within the time limit of the
  // helper.
  const json running = state_when(*runtime, [start](const json& s) {
    return s["counts"]["bus_cycles"].get<std::uint64_t>() > start + 1600000;
  });
  EXPECT_GE(running["runtime"]["behind_ms"].get<double>(), 0.0);
  const json paused = runtime->submit({{"action", "pause"}, {"paused", true}});
  EXPECT_TRUE(paused["runtime"]["paused"]);
  EXPECT_EQ(paused["runtime"]["realtime_ratio"], 0.0);
  EXPECT_EQ(paused["runtime"]["behind_ms"], 0.0);
}

TEST_F(RunningRuntime, ARunningStepThatThrowsPausesWithItsMessage)
{
  // Plants a callback that throws while the engine advances. It is installed before the action,
  // which does not call it, so `submit` returns normally and the failure turns up later; that is
  // why the state is polled.
  hook = [](NativeCockpit& cockpit, const json& request) {
    if (request.contains("fail"))
      cockpit.engine->on_cycles = [](std::uint64_t) { throw std::runtime_error("Plant failed"); };
  };
  // The action itself succeeds; the next running step fails.
  runtime->submit({{"action", "pause"}, {"paused", false}, {"fail", true}});
  const json state = state_when(*runtime, [](const json& s) { return s["error"] == "Plant failed"; });
  EXPECT_TRUE(state["runtime"]["paused"]);
  EXPECT_TRUE(state["loaded"]);
  // A key cycle clears the error.
  const json again = runtime->submit({{"action", "key"}, {"enabled", false}});
  EXPECT_EQ(again["error"], "");
  EXPECT_FALSE(again["loaded"]);
}

// Unlike a refusal, a failed verify both throws to the caller and leaves its message in the state,
// with the engine paused.
TEST_F(RunningRuntime, AFailedVerifyPausesWithItsMessageAndThrowsIt)
{
  EXPECT_TRUE(runtime->submit({{"action", "verify"}})["error"] == "");
  hook = [](NativeCockpit& cockpit, const json& request) {
    if (request.contains("poke"))
      cockpit.engine->cpu->rom()->set(0x9000, cockpit.engine->image[0x9000] ^ 0xFF);
  };
  EXPECT_EQ(refusal<std::runtime_error>(*runtime, {{"action", "verify"}, {"poke", true}}),
            "Flash differs from registered BIN");
  const json state = runtime->state();
  EXPECT_EQ(state["error"], "Flash differs from registered BIN");
  EXPECT_TRUE(state["runtime"]["paused"]);
  // A refusal afterwards leaves the error in place.
  EXPECT_EQ(refusal<std::invalid_argument>(*runtime, {{"action", "pause"}, {"paused", 0}}), "Expected a boolean");
  EXPECT_EQ(runtime->state()["error"], "Flash differs from registered BIN");
}

TEST_F(RunningRuntime, ExportsAndTheConverterInput)
{
  const json storage = runtime->submit({{"action", "storage-export"}});
  // One number per byte of the storage, even though the runtime was built without a fixture.
  ASSERT_EQ(storage.size(), 512u);
  for (const json& cell : storage)
    EXPECT_TRUE(cell.is_number_unsigned() && cell.get<unsigned>() <= 255);
  runtime->submit({{"action", "pause"}, {"paused", true}});
  const json trace = runtime->submit({{"action", "trace-export"}});
  ASSERT_FALSE(trace.empty());
  std::uint64_t last = 0;
  for (const json& event : trace) {
    ASSERT_EQ(event.size(), 5u);
    EXPECT_TRUE(event[1].is_string());
    // Events may share a time, so equal values are allowed and only a step backwards fails.
    EXPECT_GE(event[0].get<std::uint64_t>(), last);
    last = event[0];
  }
  const json adc = runtime->submit({{"action", "adc"}, {"channel", 2}, {"value", 777}});
  EXPECT_EQ(adc["adc"][2], 777);
}

// The worker itself turns the key off, and has done so before the closing seam runs: the engine is
// already gone there. The thread id recorded during an ordinary action is the reference.
TEST_F(RunningRuntime, DestructionSwitchesTheKeyOffOnTheWorker)
{
  std::thread::id worker;
  hook = [&worker](NativeCockpit&, const json&) { worker = std::this_thread::get_id(); };
  runtime->submit({{"action", "pause"}, {"paused", false}});
  runtime.reset();
  EXPECT_EQ(end_thread, worker);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_FALSE(engine_at_end);
  // An orderly key-off keeps the storage contents for the next key-on.
  EXPECT_EQ(kept_storage, 512u);
}

// The key is checked before the rest of the request. "adc" has no channel and "fly" is no known
// action, yet both report the key. "start" has a message of its own.
TEST(Runtime, KeyOffRefusesTheEngineActions)
{
  NativeRuntime runtime(build_root(), image_id, {});
  for (const char* action : {"tick", "step", "adc", "verify", "storage-export", "trace-export", "fly"})
    EXPECT_EQ(refusal<std::invalid_argument>(runtime, {{"action", action}}), "Key is off") << action;
  EXPECT_EQ(refusal<std::invalid_argument>(runtime, {{"action", "start"}}), "Turn the key and run switch on first");
}

}  // namespace
