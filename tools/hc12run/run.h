// The controllers and the run loop of hc12run: the HC12 core without any
// hardware, or the DA660 controller with its peripheral block, stepped until
// an instruction jumps to itself, a number of instructions has run, a stop
// code above 99 ends the run, or PC reaches an address for the Nth time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/hc12.h"
#include "framework/sim.h"

// The HC12 core with an empty hardware set-up: no hardware element and no
// interrupt source besides the core's own page registers, which CALL and RTC
// need.
// The step's operations are final, so that the run loop calls them directly.
class hc12run_controller final : public cl_m68hc12
{
public:
  hc12run_controller() : cl_m68hc12(nullptr) {}
  void create_hw_elements() override {}
  [[gnu::always_inline]] int run_instruction() final { return run_step(); }
  int select_interrupt() final { return select_interrupt_of_sources(); }
  // Final, so that the step's hardware tick is called directly.
  void tick_hardware(int cycles) final { cl_uc::tick_hardware(cycles); }
  void hardware_ticked(int) final {}
  // Its plain settled step ticks nothing but the tickers (cl_uc::settled_step).
  static constexpr bool settled_tick_still = true;
  [[gnu::always_inline]] int finish_instruction() final { return finish_on(this); }
  [[gnu::always_inline]] void finish_instruction_fast() final { finish_fast_on(this); }
  // Inline, so that the run loop keeps its counts in registers across steps.
  [[gnu::always_inline]] int do_instruction() final
  {
    record_pc();
    return instruction_step<true>(this);
  }
  int do_instruction_fast() final { return instruction_step<false>(this); }
};

struct hc12run_limits
{
  uint64_t max_instructions = 1000000;
  bool until = false;          // stop when PC reaches until_address ...
  uint32_t until_address = 0;
  uint64_t until_count = 1;    // ... for this many times, before it executes
};

enum class hc12run_end
{
  self_jump,   // an instruction left PC at its own start
  limit,       // max_instructions have run
  until,       // PC reached the until address
  stop,        // a stop code above 99
};

struct hc12run_result
{
  hc12run_end end = hc12run_end::limit;
  int stop = 0;                 // the last step's stop code
  uint64_t instructions = 0;    // steps run
  uint64_t cycles = 0;          // cycles ticked by them
};

// Runs the controller from where it stands. An instruction that leaves PC at
// its own start counts as a jump to itself unless it marked the jump as
// intended (a loop primitive branching back to itself, a repeating
// instruction).
hc12run_result hc12run_execute(cl_m68hc12 &uc, const hc12run_limits &limits);

enum class hc12run_model
{
  core,    // the bare HC12 core
  da660,   // the DA660 controller with its peripheral block
};

// The command line of hc12run.
struct hc12run_options
{
  struct load
  {
    std::string file;
    uint32_t address;
  };
  struct reg
  {
    std::string name;
    uint32_t value;
  };
  struct dump
  {
    bool storage;   // the "eeprom" space instead of the CPU's memory
    uint32_t address;
    uint32_t length;
  };
  struct assignment
  {
    uint32_t target;   // fixture cell or address
    uint32_t value;
  };
  hc12run_model model = hc12run_model::core;
  bool reference = false;   // the block's exact cycle-by-cycle path
  std::vector<load> loads;
  std::vector<std::string> storage_loads;
  bool pc_given = false;
  uint32_t pc = 0;
  std::vector<reg> registers;
  std::vector<assignment> fixtures;
  std::vector<assignment> writes;
  hc12run_limits limits;
  std::vector<dump> dumps;
};

// The controller of a run, owned here: the bare core, or the DA660 controller
// built by its simulator. Not initialised yet.
struct hc12run_machine
{
  std::unique_ptr<cl_sim> sim;
  std::unique_ptr<hc12run_controller> bare;
  cl_m68hc12 *uc = nullptr;
};

hc12run_machine hc12run_make_machine(hc12run_model model);

// Parses the arguments after the program name; false with a message on a bad
// one.
bool hc12run_parse(const std::vector<std::string> &args, hc12run_options &options, std::string &error);

// Loads the files, resets the controller (PC from the reset vector unless
// given), sets the registers, selects the reference path if asked, writes the
// fixture cells through their hook in the order given, then the bytes through
// the address space's write; false with a message when a file cannot be read
// or does not fit.
bool hc12run_prepare(cl_m68hc12 &uc, const hc12run_options &options, std::string &error);

// Parses the arguments, initialises the controller and prepares it: the
// steps of hc12run before the run; false with a message on a bad argument.
bool hc12run_setup(cl_m68hc12 &uc, const std::vector<std::string> &args, hc12run_options &options,
                   std::string &error);

// The result line and one line per dump, each ending in a new line.
std::string hc12run_report(cl_m68hc12 &uc, const hc12run_result &result, const hc12run_options &options);

// The exit status: 1 on a stop code above 99, 3 when an until address was
// given and not reached, else 0.
int hc12run_exit_status(const hc12run_result &result, const hc12run_options &options);
