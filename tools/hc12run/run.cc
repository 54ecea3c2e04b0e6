#include "tools/hc12run/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/fixture_cells.h"
#include "mcu/peripheral_block.h"

namespace {

// Steps between two reads of the tick count. A step ticks its instruction's
// cycles (a few dozen at most, an interrupt entry included), so the ticks of
// a chunk stay far below 2^32 and their difference modulo 2^32 is the same
// sum as the differences of its single steps.
constexpr uint64_t steps_per_tick_read = 4096;

// The counts stay in locals until the run ends; the until test is compiled
// in only for a run with --until. On a controller of static type C whose step
// is final the step's operations are called directly, and the quiet step is
// taken when the run starts without tracing and with the simulator stopped
// (nothing in the loop traces or starts it). The tick count is read once per
// chunk of steps and when the run ends.
template <bool until, bool quiet, class C> hc12run_result execute_on(C &uc, const hc12run_limits &limits)
{
  hc12run_result result;
  const uint64_t max_instructions = limits.max_instructions;
  const t_addr until_address = limits.until_address;
  uint64_t until_hits = 0;
  uint64_t instructions = 0;
  uint64_t cycles = 0;
  uint32_t ticks = uc.tick_count();
  const auto take_cycles = [&] {
    const uint32_t now = uc.tick_count();
    cycles += uint32_t(now - ticks);
    ticks = now;
  };
  // The next step count at which the tick count is read and the limit
  // tested: the limit or the end of the chunk, whichever comes first.
  uint64_t check_at = std::min(max_instructions, steps_per_tick_read);
  int stop = 0;
  uint32_t unsettled_at = step_setting_changes.load(std::memory_order_relaxed) - 1;
  for (;;) {
    if (until && uc.PC == until_address && ++until_hits >= limits.until_count) {
      result.end = hc12run_end::until;
      break;
    }
    if (instructions >= check_at) [[unlikely]] {
      take_cycles();
      if (instructions >= max_instructions) {
        result.end = hc12run_end::limit;
        break;
      }
      check_at = instructions + std::min(max_instructions - instructions, steps_per_tick_read);
    }
    // Without an until address a quiet run takes settled steps up to the
    // next look at the limit; they end early after a step that stops, jumps
    // to itself or changes a step setting, which is then tested below as
    // any step is. A settled run that could not begin is not tried again
    // until a step setting moved: its conditions are all step settings.
    bool settled = false;
    if (quiet && !until) {
      const uint32_t settings = step_setting_changes.load(std::memory_order_relaxed);
      if (settings != unsettled_at) {
        cl_uc::settled_facts facts;
        if (cl_uc::settle_on(&uc, facts)) {
          instructions += cl_uc::settled_steps(&uc, facts, check_at - instructions, stop);
          settled = true;
        } else
          unsettled_at = settings;
      }
    }
    if (!settled) {
      if constexpr (quiet)
        stop = cl_uc::exact_step<true>(&uc);
      else
        stop = uc.do_instruction();
      instructions++;
    }
    // The common step goes on with PC elsewhere: one test of each.
    if (stop == resGO) [[likely]] {
      if (uc.PC == uc.instPC && uc.state == stGO && !uc.jump_mark) [[unlikely]] {
        result.end = hc12run_end::self_jump;
        break;
      }
    } else if (stop > 99) {
      result.end = hc12run_end::stop;
      break;
    }
  }
  take_cycles();
  result.stop = stop;
  result.instructions = instructions;
  result.cycles = cycles;
  return result;
}

template <bool quiet, class C> hc12run_result execute_on(C &uc, const hc12run_limits &limits)
{
  return limits.until ? execute_on<true, quiet>(uc, limits) : execute_on<false, quiet>(uc, limits);
}

// final_step: C's step operations are final (the quiet step calls them).
template <bool final_step, class C> hc12run_result run_on(C &uc, const hc12run_limits &limits)
{
  if (final_step && uc.quiet_run_possible())
    return execute_on<final_step>(uc, limits);
  return execute_on<false>(uc, limits);
}

}  // namespace

hc12run_result hc12run_execute(cl_m68hc12 &uc, const hc12run_limits &limits)
{
  if (auto *bare = dynamic_cast<hc12run_controller *>(&uc))
    return run_on<true>(*bare, limits);
  if (auto *da660 = dynamic_cast<xt_cpu *>(&uc))
    return run_on<true>(*da660, limits);
  return run_on<false>(uc, limits);
}

// ------------------------------------------------------------ command line

namespace {

// A number in C notation (0x hex, leading 0 octal) up to `max`.
bool parse_number(const std::string &text, uint64_t max, uint64_t &value)
{
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
    return false;
  errno = 0;
  char *end = nullptr;
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (errno || *end != '\0' || v > max)
    return false;
  value = v;
  return true;
}

bool parse_u32(const std::string &text, uint64_t max, uint32_t &value)
{
  uint64_t v;
  if (!parse_number(text, max, v))
    return false;
  value = uint32_t(v);
  return true;
}

// Splits "LEFT<sep>RIGHT" at the last separator.
bool split_last(const std::string &text, char sep, std::string &left, std::string &right)
{
  const size_t at = text.rfind(sep);
  if (at == std::string::npos)
    return false;
  left = text.substr(0, at);
  right = text.substr(at + 1);
  return true;
}

constexpr char storage_prefix[] = "eeprom:";

// Strips "eeprom:" from the front of a value; false when it is not there.
bool strip_storage_prefix(std::string &value)
{
  const std::string prefix = storage_prefix;
  if (value.rfind(prefix, 0) != 0)
    return false;
  value = value.substr(prefix.size());
  return true;
}

// The whole file; false when it cannot be read.
bool read_file(const std::string &name, std::vector<uint8_t> &bytes)
{
  FILE *f = fopen(name.c_str(), "rb");
  if (!f)
    return false;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = ferror(f);
  fclose(f);
  return !failed;
}

struct register_name
{
  const char *name;
  uint32_t max;
};

constexpr register_name register_names[] = {
  { "A", 0xFF }, { "B", 0xFF }, { "D", 0xFFFF }, { "X", 0xFFFF },
  { "Y", 0xFFFF }, { "SP", 0xFFFF }, { "CC", 0xFF }, { "PC", 0xFFFF },
};

}  // namespace

bool hc12run_parse(const std::vector<std::string> &args, hc12run_options &options, std::string &error)
{
  for (size_t i = 0; i < args.size(); i++) {
    std::string option = args[i];
    if (option == "--reference") {
      options.reference = true;
      continue;
    }
    std::string value;
    const size_t equals = option.find('=');
    const bool inline_value = option.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inline_value) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    const bool known = option == "--load" || option == "--pc" || option == "--reg" || option == "--max" ||
                       option == "--until" || option == "--dump" || option == "--model" || option == "--fixture" ||
                       option == "--write";
    if (!known) {
      error = "unknown argument \"" + args[i] + "\"";
      return false;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        error = option + " needs a value";
        return false;
      }
      value = args[++i];
    }

    std::string left, right;
    if (option == "--model") {
      if (value != "da660") {
        error = "--model knows only da660, not \"" + value + "\"";
        return false;
      }
      options.model = hc12run_model::da660;
    } else if (option == "--load" && strip_storage_prefix(value)) {
      if (value.empty()) {
        error = "--load eeprom: wants a file name";
        return false;
      }
      options.storage_loads.push_back(value);
    } else if (option == "--load") {
      hc12run_options::load l;
      if (!split_last(value, '@', l.file, right) || l.file.empty() || !parse_u32(right, 0xFFFF, l.address)) {
        error = "--load wants FILE@ADDR with an address up to 0xFFFF, not \"" + value + "\"";
        return false;
      }
      options.loads.push_back(l);
    } else if (option == "--pc") {
      if (!parse_u32(value, 0xFFFF, options.pc)) {
        error = "--pc wants an address up to 0xFFFF, not \"" + value + "\"";
        return false;
      }
      options.pc_given = true;
    } else if (option == "--reg") {
      hc12run_options::reg r;
      const register_name *known_reg = nullptr;
      if (split_last(value, '=', r.name, right))
        for (const register_name &n : register_names)
          if (strcasecmp(n.name, r.name.c_str()) == 0)
            known_reg = &n;
      if (!known_reg || !parse_u32(right, known_reg->max, r.value)) {
        error = "--reg wants NAME=VALUE with NAME one of A B D X Y SP CC PC and a value that fits, not \"" +
                value + "\"";
        return false;
      }
      r.name = known_reg->name;
      options.registers.push_back(r);
    } else if (option == "--max") {
      if (!parse_number(value, UINT64_MAX, options.limits.max_instructions)) {
        error = "--max wants a number of instructions, not \"" + value + "\"";
        return false;
      }
    } else if (option == "--until") {
      std::string address = value;
      uint64_t count = 1;
      if (split_last(value, ':', left, right)) {
        address = left;
        if (!parse_number(right, UINT64_MAX, count) || count == 0) {
          error = "--until wants ADDR[:N] with N at least 1, not \"" + value + "\"";
          return false;
        }
      }
      if (!parse_u32(address, 0xFFFF, options.limits.until_address)) {
        error = "--until wants ADDR[:N] with an address up to 0xFFFF, not \"" + value + "\"";
        return false;
      }
      options.limits.until = true;
      options.limits.until_count = count;
    } else if (option == "--fixture" || option == "--write") {
      const bool fixture = option == "--fixture";
      hc12run_options::assignment a;
      if (!split_last(value, '=', left, right) ||
          !parse_u32(left, fixture ? xt_fixture_cell_count - 1 : 0xFFFF, a.target) ||
          !parse_u32(right, fixture ? UINT32_MAX : 0xFF, a.value)) {
        error = fixture ? "--fixture wants N=V with a cell from 0 to 41 and a 32-bit value, not \"" + value + "\""
                        : "--write wants ADDR=V with an address up to 0xFFFF and a byte, not \"" + value + "\"";
        return false;
      }
      (fixture ? options.fixtures : options.writes).push_back(a);
    } else {  // --dump
      hc12run_options::dump d;
      const std::string given = value;
      d.storage = strip_storage_prefix(value);
      const uint32_t size = d.storage ? xt_storage_size : 0x10000;
      if (!split_last(value, ':', left, right) || !parse_u32(left, size - 1, d.address) ||
          !parse_u32(right, size, d.length) || (d.storage && d.address + d.length > size)) {
        error = "--dump wants ADDR:LEN with an address up to 0xFFFF and a length up to 0x10000, or "
                "eeprom:ADDR:LEN inside its 512 bytes, not \"" + given + "\"";
        return false;
      }
      options.dumps.push_back(d);
    }
  }
  const bool needs_model = !options.fixtures.empty() || !options.writes.empty() ||
                           !options.storage_loads.empty() || options.reference ||
                           std::any_of(options.dumps.begin(), options.dumps.end(),
                                       [](const hc12run_options::dump &d) { return d.storage; });
  if (needs_model && options.model != hc12run_model::da660) {
    error = "--fixture, --write, --reference and the eeprom: forms need --model da660";
    return false;
  }
  return true;
}

hc12run_machine hc12run_make_machine(hc12run_model model)
{
  hc12run_machine m;
  if (model == hc12run_model::da660) {
    m.sim = std::make_unique<xt_sim>(nullptr);
    m.sim->controller = m.sim->create_controller();
    m.uc = static_cast<cl_m68hc12 *>(m.sim->controller);
  } else {
    m.bare = std::make_unique<hc12run_controller>();
    m.uc = m.bare.get();
  }
  return m;
}

bool hc12run_prepare(cl_m68hc12 &uc, const hc12run_options &options, std::string &error)
{
  cl_address_space *rom = uc.rom();
  xt_cpu *da660 = dynamic_cast<xt_cpu *>(&uc);
  xt_boot_hw *block = da660 ? da660->peripherals : nullptr;
  for (const hc12run_options::load &l : options.loads) {
    std::vector<uint8_t> bytes;
    if (!read_file(l.file, bytes)) {
      error = "cannot read \"" + l.file + "\"";
      return false;
    }
    if (l.address + bytes.size() > 0x10000) {
      error = "\"" + l.file + "\" does not fit in memory at its address";
      return false;
    }
    for (size_t i = 0; i < bytes.size(); i++)
      rom->download(t_addr(l.address + i), bytes[i]);
  }
  for (const std::string &file : options.storage_loads) {
    std::vector<uint8_t> bytes;
    if (!block || !read_file(file, bytes)) {
      error = "cannot read \"" + file + "\"";
      return false;
    }
    if (bytes.size() > xt_storage_size) {
      error = "\"" + file + "\" is longer than the 512-byte storage";
      return false;
    }
    for (size_t i = 0; i < bytes.size(); i++)
      block->eeprom->set(t_addr(i), bytes[i]);
  }
  uc.reset();
  if (options.pc_given)
    uc.PC = options.pc;
  for (const hc12run_options::reg &r : options.registers) {
    const std::string &n = r.name;
    if (n == "A")
      uc.acc.A = uint8_t(r.value);
    else if (n == "B")
      uc.acc.B = uint8_t(r.value);
    else if (n == "D") {
      uc.acc.A = uint8_t(r.value >> 8);
      uc.acc.B = uint8_t(r.value);
    } else if (n == "X")
      uc.IX = uint16_t(r.value);
    else if (n == "Y")
      uc.IY = uint16_t(r.value);
    else if (n == "SP")
      uc.SP = uint16_t(r.value);
    else if (n == "CC")
      uc.CC = uint8_t(r.value);
    else
      uc.PC = r.value;
  }
  if (block) {
    block->reference_stepping = options.reference;
    for (const hc12run_options::assignment &f : options.fixtures)
      block->cfg_put(f.target, f.value);
    for (const hc12run_options::assignment &w : options.writes)
      rom->write(w.target, w.value);
  }
  return true;
}

bool hc12run_setup(cl_m68hc12 &uc, const std::vector<std::string> &args, hc12run_options &options,
                   std::string &error)
{
  if (!hc12run_parse(args, options, error))
    return false;
  uc.init();
  return hc12run_prepare(uc, options, error);
}

std::string hc12run_report(cl_m68hc12 &uc, const hc12run_result &result, const hc12run_options &options)
{
  char line[200];
  snprintf(line, sizeof line,
           "PC=%04X A=%02X B=%02X X=%04X Y=%04X SP=%04X CC=%02X cycles=%llu instructions=%llu stop=%d\n",
           unsigned(uc.PC & 0xFFFF), uc.acc.A, uc.acc.B, uc.IX, uc.IY, uc.SP, uc.CC,
           (unsigned long long)result.cycles, (unsigned long long)result.instructions, result.stop);
  std::string out = line;
  cl_address_space *rom = uc.rom();
  xt_cpu *da660 = dynamic_cast<xt_cpu *>(&uc);
  cl_address_space *storage = da660 && da660->peripherals ? da660->peripherals->eeprom : nullptr;
  for (const hc12run_options::dump &d : options.dumps) {
    cl_address_space *space = d.storage ? storage : rom;
    if (!space)
      continue;
    snprintf(line, sizeof line, d.storage ? "EEPROM %04X:" : "%04X:", unsigned(d.address));
    out += line;
    for (uint32_t i = 0; i < d.length; i++) {
      snprintf(line, sizeof line, " %02X", unsigned(space->get((d.address + i) & 0xFFFF) & 0xFF));
      out += line;
    }
    out += '\n';
  }
  return out;
}

int hc12run_exit_status(const hc12run_result &result, const hc12run_options &options)
{
  if (result.end == hc12run_end::stop)
    return 1;
  if (options.limits.until && result.end != hc12run_end::until)
    return 3;
  return 0;
}
