/*
 * Builds test programs with external tools and runs them in a separate hc12run process, so data
 * passes between the steps as files in one scratch folder. Source text goes through assembler,
 * linker and objcopy to an image; run_program hands that image to hc12run, which turns the printed
 * result into a run_result. Every external command goes through run, which captures both output
 * streams in scratch files. Failures are recorded as gtest failures and passed on as empty
 * results, so callers must check for emptiness before using an image.
 */
#include "cpu/tests/asm_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cpu/tests/gnu_objdump.h"

namespace hc12_test {

namespace {

// One folder of temporary files per test program, removed at exit.
struct scratch_folder
{
  scratch_folder()
  {
    // mkdtemp overwrites the X characters in place, so the name has to be a writable array. If it
    // fails, path stays empty and the destructor removes nothing.
    char name[] = "/tmp/hc12-asm-run-XXXXXX";
    if (mkdtemp(name))
      path = name;
  }
  ~scratch_folder()
  {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty())
      std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
  int next = 0;
};

std::filesystem::path new_scratch_path(const char *suffix)
{
  // Created on first use and destroyed at normal exit, so returned paths stay usable for the whole
  // test program. One counter serves all suffixes: f0.s, f1.ld, f2.o.
  static scratch_folder folder;
  return folder.path / ("f" + std::to_string(folder.next++) + suffix);
}

std::string quoted(const std::string &text)
{
  // Inside single quotes the shell treats everything literally except the quote itself, which is
  // closed, escaped and reopened: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string read_text(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_text(const std::filesystem::path &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs the command line; its exit status, with standard output and error.
int run(const std::vector<std::string> &argv, std::string *output, std::string *errors)
{
  const auto out = new_scratch_path(".out"), err = new_scratch_path(".err");
  std::string command;
  for (const std::string &a : argv)
    command += quoted(a) + " ";
  command += ">" + quoted(out.string()) + " 2>" + quoted(err.string());
  const int status = std::system(command.c_str());
  if (output)
    *output = read_text(out);
  if (errors)
    *errors = read_text(err);
  // A shell that did not exit normally, or could not be started, gives -1, which no real exit
  // status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tool(const char *name)
{
  std::string path = find_on_path(name);
  // EXPECT lets the function go on and return the empty path; running it then fails as a command,
  // which ends the assembly with no result.
  EXPECT_FALSE(path.empty()) << name << " is not installed (binutils-m68hc1x; scripts/setup installs it)";
  return path;
}

std::string hc12run_path()
{
  const char *dir = std::getenv("DA660_BINARY_DIR");
  EXPECT_NE(dir, nullptr) << "DA660_BINARY_DIR is not set";
  return std::string(dir ? dir : ".") + "/bin/hc12run";
}

}  // namespace

std::string hex(uint32_t value)
{
  char s[16];
  // Four digits are a minimum: 0x800 gives 0x0800, while 0x12345 keeps its five.
  snprintf(s, sizeof s, "0x%04X", unsigned(value));
  return s;
}

std::string temporary_file(const std::vector<uint8_t> &bytes)
{
  const auto path = new_scratch_path(".bin");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

namespace {

// Assembles and links for one processor of the assembler (its -m option) and
// the linker emulation that goes with it, then writes the objcopy output
// format to a file with the suffix; the file's path, empty on a failure.
std::string assemble_to_file(const std::string &source, uint32_t origin, const char *processor,
                             const char *emulation, const char *format, const char *suffix)
{
  const auto src = new_scratch_path(".s"), script = new_scratch_path(".ld"), obj = new_scratch_path(".o"),
             elf = new_scratch_path(".elf"), bin = new_scratch_path(suffix);
  write_text(src, "        .text\n" + source + "\n");
  // Placing .text at the origin makes the first byte of the binary output the byte at that
  // address, which is where run_program loads it.
  write_text(script, "MEMORY { all (rwx) : ORIGIN = 0, LENGTH = 0x10000 }\n"
                     "SECTIONS { .text " + hex(origin) + " : { *(.text) } > all }\n");
  // Each step reads the file the one before it wrote, so the order is fixed and the first failure
  // ends the sequence.
  const std::vector<std::vector<std::string>> steps = {
    { tool("m68hc11-as"), processor, "--defsym", "ORIGIN=" + hex(origin), "-o", obj.string(), src.string() },
    { tool("m68hc11-ld"), "-m", emulation, "-T", script.string(), "-o", elf.string(), obj.string() },
    { tool("m68hc11-objcopy"), "-O", format, elf.string(), bin.string() },
  };
  for (const auto &step : steps) {
    std::string output, errors;
    if (run(step, &output, &errors) != 0) {
      ADD_FAILURE() << step[0] << " failed:\n" << output << errors << "\nsource:\n" << source;
      return {};
    }
  }
  return bin.string();
}

std::vector<uint8_t> assemble_for(const std::string &source, uint32_t origin, const char *processor,
                                  const char *emulation)
{
  const std::string path = assemble_to_file(source, origin, processor, emulation, "binary", ".bin");
  if (path.empty())
    return {};
  const std::string bytes = read_text(path);
  return { bytes.begin(), bytes.end() };
}

}  // namespace

std::vector<uint8_t> assemble(const std::string &source, uint32_t origin)
{
  return assemble_for(source, origin, "-m68hc12", "m68hc12elf");
}

std::vector<uint8_t> assemble_m6800(const std::string &source, uint32_t origin)
{
  return assemble_for(source, origin, "-m68hc11", "m68hc11elf");
}

std::string assemble_m6800_ihex(const std::string &source, uint32_t origin)
{
  return assemble_to_file(source, origin, "-m68hc11", "m68hc11elf", "ihex", ".hex");
}

run_result hc12run(const std::vector<std::string> &args)
{
  run_result r;
  std::vector<std::string> argv = { hc12run_path() };
  argv.insert(argv.end(), args.begin(), args.end());
  r.exit_status = run(argv, &r.output, &r.errors);

  // The DA660 model may print its XT_EVENT lines before the result line.
  std::istringstream lines(r.output);
  std::string line;
  bool found = false;
  // rfind with position 0 is a prefix test. When the loop stops on a match, the stream stands just
  // after the result line, where the dump loop below continues.
  while (!found && std::getline(lines, line))
    found = line.rfind("PC=", 0) == 0;
  // Without a result line the registers and counters keep their defaults, but the exit status and
  // both texts are already filled in for the caller.
  if (!found)
    return r;
  unsigned pc, a, b, x, y, sp, cc;
  unsigned long long cycles, instructions;
  int stop;
  // All ten fields must convert before any is copied, so a malformed line leaves no half-filled
  // registers. Registers are read as hexadecimal, the counters and stop as decimal.
  if (sscanf(line.c_str(), "PC=%4X A=%2X B=%2X X=%4X Y=%4X SP=%4X CC=%2X cycles=%llu instructions=%llu stop=%d",
             &pc, &a, &b, &x, &y, &sp, &cc, &cycles, &instructions, &stop) != 10) {
    ADD_FAILURE() << "unexpected hc12run output: " << r.output;
    return r;
  }
  r.pc = uint16_t(pc);
  r.a = uint8_t(a);
  r.b = uint8_t(b);
  r.x = uint16_t(x);
  r.y = uint16_t(y);
  r.sp = uint16_t(sp);
  r.cc = uint8_t(cc);
  r.cycles = cycles;
  r.instructions = instructions;
  r.stop = stop;
  while (std::getline(lines, line)) {
    // Parsing starts after the first colon; without one, npos + 1 wraps to 0 and the whole line is
    // read. A line "0900: 80 40 40" would give 0x80, 0x40, 0x40.
    std::istringstream fields(line.substr(line.find(':') + 1));
    std::vector<uint8_t> bytes;
    unsigned byte;
    while (fields >> std::hex >> byte)
      bytes.push_back(uint8_t(byte));
    r.dumps.push_back(bytes);
  }
  return r;
}

run_result run_program(const std::string &source, const std::vector<std::string> &args, uint32_t origin)
{
  const std::vector<uint8_t> image = assemble(source, origin);
  // Nothing is run for an empty image; the default result has exit_status -1, so a check for 0
  // fails.
  if (image.empty())
    return {};
  std::vector<std::string> all = { "--load", temporary_file(image) + "@" + hex(origin), "--pc", hex(origin) };
  all.insert(all.end(), args.begin(), args.end());
  return hc12run(all);
}

}  // namespace hc12_test
