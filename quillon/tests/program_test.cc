// Quillon without a terminal: the options that end it early, standard input
// from a pipe, and the firmware's Intel HEX files against the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tests/peers.h"
#include "quillon/tests/quillon.h"
#include "tools/cmdsession/tests/session.h"

namespace {

// Runs that reach the console must begin their output with exactly this line.
const char banner_first_line[] = "Vimtel 0.9.12, Copyright (C) 2026 the DA660 emulator developers\n";

// The fixed last argument is the name the -v line is expected to start with, so the expected text
// does not depend on where quillon_path() points.
session_result run_quillon(const std::vector<std::string> &args, const std::string &input)
{
  return run_program_session(quillon_path(), args, input, nullptr, 30, "build/bin/Quillon");
}

TEST(QuillonProgram, OptionsThatEndItInTheArgumentProcessing)
{
  struct option_case
  {
    std::vector<std::string> args;
    int status;
    std::string out_start;   // what standard output begins with
    // Compared whole, unlike out_start, so an empty string demands that nothing was written to
    // standard error.
    std::string err;
  };
  // The columns are padded with blanks, trailing ones included, and the comparison is byte for
  // byte.
  const std::string table_header = "Parameter           Family                        Subtype                       \n";
  const option_case cases[] = {
    { { "-v" }, 0, "build/bin/Quillon: 0.9.12\n", "" },
    { { "-t", "hc12", "-v" }, 0, "build/bin/Quillon: 0.9.12\n", "" },
    { { "-h" }, 0, "Quillon: 0.9.12\nUsage: Quillon [-AbBEgGhHlmPqvVw]", "" },
    { { "-H" }, 0,
      table_header + "HC12                hc12                          cmos                          \n", "" },
    { { "-t", "XYZ" }, 1, "", "Unknown processor type. Use -H option to see known types.\n" },
    { { "-X", "0" }, 1, "", "Xtal frequency must be greater than 0\n" },
  };
  for (const option_case &c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const session_result r = run_quillon(c.args, "");
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match only at the very start. An empty out_start matches any
    // output, so for the two failing rows only the banner check below limits standard output.
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.err);
    // No simulator came to exist: no banner, no console.
    EXPECT_EQ(r.out.find("Vimtel"), std::string::npos) << r.out;
  }
  // -v and -H print exactly their lines.
  EXPECT_EQ(run_quillon({ "-v" }, "").out, "build/bin/Quillon: 0.9.12\n");
  const std::string listing = run_quillon({ "-H" }, "").out;
  // Two newlines: the header and a single controller type.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 2) << listing;
}

TEST(QuillonProgram, StandardInputFromAPipe)
{
  struct pipe_case
  {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  // Each run must end with status 0: running out of input ends the program as cleanly as "quit",
  // and a missing input file is reported without failing the run.
  const pipe_case cases[] = {
    { "quit", {}, "quit\n", "" },
    { "input that ends without quit", {}, "info hardware vcd\n", "" },
    { "no input at all", {}, "", "" },
    { "a missing input file", { "/nonexistent/program.hex" }, "quit\n", "" },
  };
  for (const pipe_case &c : cases) {
    SCOPED_TRACE(c.what);
    const session_result r = run_quillon(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(banner_first_line, 0), 0u) << r.out;
    // No colour or any other terminal sequence on a file.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
  // The table checks what its runs have in common; these two runs look for the text particular to
  // one case.
  const session_result info = run_quillon({}, "info hardware vcd\n");
  EXPECT_NE(info.out.find("vcd[0] value change dump\n"), std::string::npos) << info.out;
  const session_result missing = run_quillon({ "/nonexistent/program.hex" }, "quit\n");
  // Both streams are searched together, so the message may arrive on either.
  EXPECT_NE((missing.out + missing.err).find("no loadable file found (/nonexistent/program.hex)\n"),
            std::string::npos)
    << missing.out << missing.err;
}

// Reads the raw bytes without skipping white space. A file that does not open gives an empty
// vector, which the comparisons below then reject.
std::vector<unsigned char> file_bytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// objcopy reads each .hex back into the image's bytes from 0x0200 on; the
// records carry 16-bit addresses only.
TEST(QuillonProgram, TheFirmwareHexFilesHoldTheImagesFrom0x0200)
{
  const char *ids[] = { "da660-2004-2006-companion", "da660-5vk-1x-2008", "da660-5vk-11", "da660-2c1-10",
                        "da660-2c1-10-immo-off" };
  // One directory serves all the images; each objcopy run writes back.bin anew.
  temp_dir d;
  for (const char *id : ids) {
    SCOPED_TRACE(id);
    const std::string hex = firmware_file(id, ".hex"), back = d.at("back.bin");
    // Binary output begins at the lowest address in the records, so byte 0 of back.bin stands for
    // 0x0200 and not for address 0.
    const std::string cmd = "m68hc11-objcopy -I ihex -O binary '" + hex + "' '" + back + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    const std::vector<unsigned char> image = file_bytes(firmware_file(id, ".bin"));
    // Has to stop the test on a mismatch, since the next line steps 0x0200 bytes into the vector.
    // A full image leaves 0x10000 - 0x0200 = 0xFE00, or 65024, bytes to compare.
    ASSERT_EQ(image.size(), 0x10000u);
    EXPECT_TRUE(file_bytes(back) == std::vector<unsigned char>(image.begin() + 0x0200, image.end()));

    std::ifstream lines(hex);
    std::string line, last;
    while (std::getline(lines, line)) {
      // The shortest record has 11 characters: the colon, two for the count, four for the address,
      // two for the type and two for the checksum. The check also keeps substr in range.
      ASSERT_GE(line.size(), 11u) << line;
      // The type follows the colon, count and address, 1 + 2 + 4 = 7 characters in. 00 is data and
      // 01 the end; the extended address types would be refused here.
      const std::string type = line.substr(7, 2);
      EXPECT_TRUE(type == "00" || type == "01") << line;
      last = line;
    }
    // The end record has to be the last line, with nothing after it. getline strips only the
    // newline, so a carriage return at the line's end would fail too.
    EXPECT_EQ(last, ":00000001FF");
  }
}

}  // namespace
