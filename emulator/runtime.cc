/*
 * Runs the emulated cockpit on one worker thread and gives other threads a command queue and a
 * published snapshot to reach it. submit queues a request and waits for its result; run_worker
 * performs commands in order and, between them, steps the engine at the pace of the wall clock.
 * The mutex guards the queue, the stop flag and the snapshot. The cockpit, the pause flag and the
 * pacing values have no lock: once the worker has started, they are its own.
 */
#include "emulator/runtime.h"

#include <stdexcept>

#include "emulator/registry.h"
#include "mcu/peripheral_block.h"
#include "vehicle/helpers.h"

using nlohmann::json;

NativeRuntime::NativeRuntime(const std::filesystem::path& root, const std::string& image,
                             std::vector<std::uint8_t> storage, RuntimeSeams runtime_seams)
    : cockpit(root), wall_base(Clock::now()), seams(std::move(runtime_seams))
{
  FirmwareRegistry images = read_firmware_registry(root);
  // The entry points into images.registry, so it has to be used before the registry is moved into
  // the member below.
  if (const json* entry = initial_image_entry(images, image, storage)) {
    cockpit.select_image(*entry);
    // After the selection, which discards a fixture.
    cockpit.storage_fixture = std::move(storage);
  }
  registry = std::move(images.registry);
  image_list = std::move(images.image_list);
  publish_state();
  // Started last, so the worker finds every member set, and an exception earlier in the
  // constructor leaves no thread to join.
  worker = std::thread([this] { run_worker(); });
}

NativeRuntime::~NativeRuntime()
{
  {
    // Setting the flag under the mutex keeps the worker from missing it between testing its
    // condition and going to sleep. Commands still queued at that point are not performed.
    std::lock_guard lock(mutex);
    stop_requested = true;
  }
  condition.notify_all();
  worker.join();
}

// Must not be called on the worker itself, which would then wait for a command only it can
// perform. get() rethrows what the action threw.
json NativeRuntime::submit(json request)
{
  auto command = std::make_shared<Command>();
  command->request = std::move(request);
  std::future<json> result = command->result.get_future();
  {
    std::lock_guard lock(mutex);
    if (queue.size() >= control_queue_limit)
      throw std::invalid_argument("Control queue is full");
    queue.push_back(std::move(command));
  }
  condition.notify_all();
  return result.get();
}

json NativeRuntime::state()
{
  std::lock_guard lock(mutex);
  return snapshot;
}

std::size_t NativeRuntime::waiting_commands()
{
  std::lock_guard lock(mutex);
  return queue.size();
}

std::uint64_t NativeRuntime::bus_cycles() const { return cockpit.engine ? cockpit.engine->hw->bus_cycles : 0; }

void NativeRuntime::reset_pacing()
{
  // Both bases move together, so simulated and wall time are again counted from the same moment.
  wall_base = Clock::now();
  cycle_base = bus_cycles();
  realtime_ratio = 0;
  behind_ms = 0;
}

void NativeRuntime::publish_state()
{
  // Built before the lock is taken, so callers of state() do not wait for it, and an exception
  // here leaves the previous snapshot in place.
  json next = state_snapshot(cockpit, image_list, last_error, {paused, realtime_ratio, behind_ms});
  std::lock_guard lock(mutex);
  snapshot.swap(next);
  // The previous document goes while the lock is held.
  next = json();
}

void NativeRuntime::run_worker()
{
  try {
    publish_state();
  } catch (const std::exception&) {
    // The constructor's snapshot stays.
  }
  // The lock is held while the loop examines the queue and released for each step and command, so
  // submit and state can get in meanwhile.
  std::unique_lock lock(mutex);
  for (;;) {
    if (queue.empty()) {
      if (stop_requested)
        break;
      if (paused || !key_on()) {
        condition.wait(lock, [this] { return stop_requested || !queue.empty(); });
        if (stop_requested)
          break;
      } else {
        // Wall time at which the cycles run so far are due: 8,000,000 cycles at 1.6e7 per second
        // give 500,000,000 ns, half a second after wall_base.
        const double simulated_ns = static_cast<double>(bus_cycles() - cycle_base) / 1.6e7 * 1e9;
        const Clock::time_point target =
            wall_base + std::chrono::nanoseconds(static_cast<std::int64_t>(simulated_ns));
        // False means the target time was reached with nothing to do, so a step follows. A target
        // already past returns at once, which lets a late engine catch up; unpaced mode skips the
        // wait altogether.
        const bool woken = !seams.unpaced && condition.wait_until(lock, target, [this] {
          return stop_requested || !queue.empty();
        });
        if (stop_requested)
          break;
        if (!woken && queue.empty()) {
          lock.unlock();
          running_step();
          lock.lock();
          continue;
        }
      }
    }
    if (stop_requested)
      break;
    std::shared_ptr<Command> command = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    perform(*command);
    command.reset();
    lock.lock();
  }
  lock.unlock();
  try {
    cockpit.power(false, false, false);
  } catch (const std::exception&) {
    // Nothing is left to report to; the cockpit's destruction ends the engine.
  }
  if (seams.worker_end)
    seams.worker_end(cockpit);
}

void NativeRuntime::running_step()
{
  try {
    cockpit.step();
    const double wall = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                Clock::now() - wall_base).count()) / 1e9;
    const double simulated = static_cast<double>(bus_cycles() - cycle_base) / 1.6e7;
    // The ratio stays 0 for the first half second, when the span is too short to divide by. After
    // that, 2 s simulated in 2.5 s of wall time give 0.8 and 500 ms behind.
    realtime_ratio = wall > 0.5 ? simulated / wall : 0;
    behind_ms = wall - simulated > 0 ? (wall - simulated) * 1000 : 0;
    publish_state();
  } catch (const std::exception& failure) {
    pause_on(failure);
  }
}

// Pausing stops the worker from repeating the failing step. The error text stays in the state
// until a load, key or diagnostics action clears it.
void NativeRuntime::pause_on(const std::exception& failure)
{
  last_error = failure.what();
  paused = true;
  try {
    publish_state();
  } catch (const std::exception&) {
    // The failure itself is what is reported.
  }
}

void NativeRuntime::perform(Command& command)
{
  // The refusals must be caught before std::exception, their base class, or a mistyped request
  // would pause the engine. Each handler fulfils the promise, since the submitter is blocked on
  // it.
  try {
    if (seams.before_action)
      seams.before_action(cockpit, command.request);
    command.result.set_value(perform_action(command.request));
  } catch (const std::invalid_argument&) {
    command.result.set_exception(std::current_exception());
  } catch (const nlohmann::json::exception&) {
    command.result.set_exception(std::current_exception());
  } catch (const std::exception& failure) {
    pause_on(failure);
    command.result.set_exception(std::current_exception());
  } catch (...) {
    command.result.set_exception(std::current_exception());
  }
}
