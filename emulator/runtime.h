// The runtime of the emulator program: one cockpit driven by one MCU worker
// thread. Only the worker touches the model; other threads queue control
// actions (at most 16 waiting) and read the published state snapshot.
//
// The worker performs queued actions in order. While running (not paused,
// key on) it alternates cockpit steps with waits until the wall clock has
// caught up with the simulated bus cycles since the last pacing reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulator/snapshot.h"
#include "engine/cockpit.h"

inline constexpr std::size_t control_queue_limit = 16;

// Ways for tests and benchmarks to reach into the worker.
struct RuntimeSeams {
  // Called on the worker before each queued action, under the same exception
  // policy as the action itself.
  std::function<void(NativeCockpit&, const nlohmann::json& request)> before_action;
  // Called on the worker as its last act, after the key went off.
  std::function<void(NativeCockpit&)> worker_end;
  // Running steps back to back, without waiting for the wall clock.
  bool unpaced = false;
};

class NativeRuntime {
 public:
  // Reads the registry under root, admits its complete images, selects the
  // initial image with its storage fixture, publishes the first snapshot and
  // starts the worker, paused with the key off. Throws what the registry,
  // image and fixture checks throw; no worker is left behind then.
  NativeRuntime(const std::filesystem::path& root, const std::string& image, std::vector<std::uint8_t> storage,
                RuntimeSeams seams = {});
  // Stops the worker, which switches the key off as its last act.
  ~NativeRuntime();
  NativeRuntime(const NativeRuntime&) = delete;
  NativeRuntime& operator=(const NativeRuntime&) = delete;

  // Queues one control action and waits for the worker's result; rethrows
  // what the action threw. std::invalid_argument "Control queue is full" when
  // 16 commands already wait.
  nlohmann::json submit(nlohmann::json request);
  // A copy of the published snapshot.
  nlohmann::json state();
  // Commands waiting for the worker.
  std::size_t waiting_commands();

 private:
  struct Command {
    nlohmann::json request;
    std::promise<nlohmann::json> result;
  };
  using Clock = std::chrono::steady_clock;

  void run_worker();
  void perform(Command& command);
  void running_step();
  nlohmann::json perform_action(const nlohmann::json& request);
  void publish_state();
  // Keeps the failure as the last error, pauses and republishes.
  void pause_on(const std::exception& failure);
  void reset_pacing();
  std::uint64_t bus_cycles() const;
  bool key_on() const { return cockpit.engine != nullptr; }

  std::mutex mutex;
  std::condition_variable condition;
  std::deque<std::shared_ptr<Command>> queue;
  std::thread worker;
  bool stop_requested = false;
  bool paused = true;
  nlohmann::json snapshot;
  nlohmann::json registry = nlohmann::json::object();
  nlohmann::json image_list = nlohmann::json::array();
  NativeCockpit cockpit;
  Clock::time_point wall_base;
  std::uint64_t cycle_base = 0;
  double realtime_ratio = 0;
  double behind_ms = 0;
  std::string last_error;
  RuntimeSeams seams;
};
