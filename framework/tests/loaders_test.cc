/*
 * Feeds small program and symbol files to the loaders of a test controller and checks memory
 * contents, returned counts and the exact messages. The fixture gives each test a fresh
 * application, simulator and temporary directory; a test writes its file there, hands it to
 * read_file or to a single reader, and looks at the words in rom, a chip or a flash bank. Messages
 * arrive on the application's console, on stdout or on stderr, so a test has to watch the right
 * one. Images made by the GNU HC12 tools serve as references where those are installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/stream.h"
#include "framework/loaders.h"
#include "framework/symbols.h"
#include "framework/vars.h"
#include "loader_support.h"

namespace {

// gtest calls SetUp once, before the first test runs.
class error_classes_env : public ::testing::Environment
{
public:
  void SetUp() override { init_error_classes(); }
};
// The initializer registers the environment before main starts the tests. gtest owns the object
// from then on and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new error_classes_env);

using loader::temp_dir;

// One Intel HEX record with its checksum, as the published format defines it.
std::string ihex_record(unsigned type, unsigned address, std::vector<unsigned> data)
{
  // The longest piece is the header: nine characters and the terminating zero.
  char b[16];
  unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + type;
  snprintf(b, sizeof b, ":%02X%04X%02X", unsigned(data.size()), address & 0xFFFF, type);
  std::string r = b;
  for (unsigned d : data) {
    snprintf(b, sizeof b, "%02X", d);
    r += b;
    sum += d;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. Bytes 1, 2, 3 at 0x10 sum to 3 +
  // 0x10 + 6 = 0x19, which gives E7; the outer mask turns 0x100 into 00 when the sum is already 0.
  snprintf(b, sizeof b, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return r + b;
}
const std::string ihex_end = ":00000001FF\n";

// The fill alone is 100 bytes, so the image spans several records, and the table mixes in zero
// bytes and bytes above 0x7F.
const char *const test_program = R"(
        .text
        .globl _start
_start: lds  #0x0c00
        ldaa #0x12
        staa 0x0800
        ldx  #table
loop:   bra  loop
table:  .byte 1,2,3,4,5,0,0,0x80,0xff
        .fill 100, 1, 0x5a
        .word 0x1234, 0xabcd
)";

struct Load : ::testing::Test
{
  // The simulator must be initialised before a helper asks it for the controller.
  Load() { sim.init(); }
  loader::controller &uc() { return *sim.ctl(); }
  cl_address_space *rom() { return uc().rom(); }
  // With the default null console, errors go to stderr; ReadFileErrors relies on that.
  long read(const std::string &spec, bool check = false, cl_console_base *con = nullptr)
  {
    return uc().read_file(chars(spec.c_str()), con, check);
  }
  // What the application's console got since the last call.
  std::string console()
  {
    // The application keeps all its output; seen marks how far earlier calls have read. A call
    // with its result dropped just moves the mark forward.
    std::string all = app.text();
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  void clear_rom()
  {
    // Written through the chip, because the address space shows flash at 0x8000-0xBFFF. The flash
    // contents are left as they are.
    for (t_addr a = 0; a < 0x10000; a++)
      uc().rom_chip->set(a, 0);
  }
  // Declared before sim, which is built with its address and has to be destroyed first.
  test_app app;
  loader::simulator sim{ &app };
  temp_dir dir;
  size_t seen = 0;
};

// ------------------------------------------------------ input specifications

TEST_F(Load, InputSpecificationParseTable)
{
  struct row
  {
    // memory_name is the text found in the specification, memory the name of what it resolved to,
    // with null for an unknown name. An empty text resolves to rom.
    const char *text, *file, *memory_name, *memory;
    int offset;
    t_addr start, end;
  };
  // Numbers follow C notation with 0b added: 017 is 15, 0b11 is 3. Without a window the range is 0
  // to 0xffffffff, and a lone start keeps that end, but "#0x10-" has an empty end text that reads
  // as 0. "@FLASH" finds flash, so case does not matter, and the last but one row shows the parts
  // in another order.
  const row rows[] = {
    { "prog", "prog", "", "rom", 0, 0, 0xffffffff },
    { "prog.hex@xram:0x100#0x8000-0x8fff", "prog.hex", "xram", "xram", 256, 0x8000, 0x8fff },
    { "prog:-0x10", "prog", "", "rom", -16, 0, 0xffffffff },
    { "prog#0x100", "prog", "", "rom", 0, 0x100, 0xffffffff },
    { "prog#", "prog", "", "rom", 0, 0, 0xffffffff },
    { "prog#0x10-", "prog", "", "rom", 0, 0x10, 0 },
    { "prog@nosuch", "prog", "nosuch", nullptr, 0, 0, 0xffffffff },
    { "@FLASH:017", "", "FLASH", "flash", 15, 0, 0xffffffff },
    { "p#1-2:0b11@wide", "p", "wide", "wide", 3, 1, 2 },
    { "p:", "p", "", "rom", 0, 0, 0xffffffff },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    cl_inspec s(&uc(), r.text);
    EXPECT_STREQ(s.file_name().c_str(), r.file);
    EXPECT_STREQ(s.memory_name().c_str(), r.memory_name);
    if (r.memory) {
      ASSERT_NE(s.memory(), nullptr);
      EXPECT_STREQ(s.memory()->get_name(), r.memory);
    } else
      EXPECT_EQ(s.memory(), nullptr);
    EXPECT_EQ(s.offset(), r.offset);
    EXPECT_EQ(s.window_start(), r.start);
    EXPECT_EQ(s.window_end(), r.end);
  }
  cl_inspec s(&uc(), "a@xram:5#0x10-0x20");
  EXPECT_STREQ(s.window_text().c_str(), "0x10-0x20");
  EXPECT_STREQ(s.window_start_text().c_str(), "0x10");
  EXPECT_STREQ(s.window_end_text().c_str(), "0x20");
  // A new specification must leave nothing of the old one behind: xram and offset 5 go back to rom
  // and 0. The end, not given, appears as the text of its default.
  s.set_spec("b#7");
  EXPECT_STREQ(s.file_name().c_str(), "b");
  EXPECT_EQ(s.memory(), rom());
  EXPECT_EQ(s.offset(), 0);
  EXPECT_STREQ(s.window_end_text().c_str(), "0xffffffff");
}

TEST_F(Load, StoreAppliesWindowOffsetAndMemoryKind)
{
  // The window applies to the address in the file, before the offset is added: 0x100 is inside and
  // lands at 0x100 + 0x1000 = 0x1100. 0xFF and 0x200 lie just outside on either side.
  cl_inspec s(&uc(), "x:0x1000#0x100-0x1ff");
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x100, 5, false));
  EXPECT_TRUE(uc().store_loaded_word(&s, 0xFF, 6, false));    // outside: skipped
  // A word outside the window is skipped and still returns true; false is for a memory that cannot
  // be found, or for a difference in check mode.
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x200, 7, false));
  EXPECT_EQ(rom()->get(0x1100), 5u);
  EXPECT_EQ(rom()->get(0x10FF), 0u);
  EXPECT_EQ(rom()->get(0x1200), 0u);

  cl_inspec chip(&uc(), "x@xram");
  EXPECT_TRUE(uc().store_loaded_word(&chip, 0x10, 0x99, false));
  EXPECT_EQ(uc().find_memory("xram")->get(0x10), 0x99u);
  cl_inspec none(&uc(), "x@nosuch");
  EXPECT_FALSE(uc().store_loaded_word(&none, 0, 1, false));
}

// ------------------------------------------------------------ check mode

TEST_F(Load, CheckModeComparesAndReportsDiffsWithoutWriting)
{
  // Memory gets 11, 22, 33 like the file, then 0xC001 is zeroed so that exactly one word differs.
  for (t_addr a = 0; a < 3; a++)
    rom()->set(0xC000 + a, 0x11 * (a + 1));
  rom()->set(0xC001, 0);
  std::string hex = dir.file("p.hex", ihex_record(0, 0xC000, { 0x11, 0x22, 0x33 }) + ihex_end);
  dir.file("p.cdb", "F:G$main$0$0(x)\nL:G$main$0$0:C000\n");
  // Moves the mark past earlier output, so the comparison below sees this read alone.
  console();
  testing::internal::CaptureStdout();
  // The word that differs is counted too.
  EXPECT_EQ(read(dir.at("p"), true), 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(console(), "Loading from " + hex + "\nDiff at 0000c001, FILE=00000022 MEM=00000000\n");
  EXPECT_EQ(rom()->get(0xC001), 0u);
  EXPECT_EQ(uc().var_by_name("main"), nullptr);   // no symbol file in check mode

  cl_inspec s(&uc(), "x");
  EXPECT_TRUE(uc().store_loaded_word(&s, 0xC000, 0x11, true));
  EXPECT_FALSE(uc().store_loaded_word(&s, 0xC002, 0x34, true));
  EXPECT_EQ(console(), "Diff at 0000c002, FILE=00000034 MEM=00000033\n");
}

TEST_F(Load, BankedWordsGoToTheirBankAndTheWindowSwitchesBack)
{
  cl_memory_chip *flash = uc().flash;
  flash->set(0x0000, 0xB0);   // bank 0 at window 0x8000
  flash->set(0x4000, 0x11);   // bank 1
  // Address bits above 15 name the bank: 0x18000 is bank 1 at window address 0x8000, which is
  // flash cell 1 * 0x4000 = 0x4000. The selector at 0x30 still chooses bank 0.
  cl_inspec s(&uc(), "x");
  console();

  // Check: compared with bank 1, never written.
  EXPECT_FALSE(uc().store_loaded_word(&s, 0x18000, 0x22, true));
  EXPECT_EQ(console(), "Diff at 00018000, FILE=00000022 MEM=00000011\n");
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x18000, 0x11, true));
  EXPECT_EQ(console(), "");
  EXPECT_EQ(flash->get(0x4000), 0x11u);
  // Reaching another bank must not leave the window switched, in check mode either; otherwise
  // reads at 0x8000 would return bank 1.
  EXPECT_EQ(uc().banker->get_current_bank(), 0);
  EXPECT_EQ(rom()->get(0x8000), 0xB0u);

  // Load: into bank 1, then the selector's bank again.
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x18000, 0x22, false));
  EXPECT_EQ(flash->get(0x4000), 0x22u);
  EXPECT_EQ(rom()->get(0x8000), 0xB0u);

  // A bank the window does not have, or an address outside the window:
  // the word is dropped.
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x48000, 0x33, false));
  // Bank 1 exists, but 0x0010 is outside 0x8000-0xBFFF. The word before names bank 4, while the
  // window has 0 to 3. Both calls return true, as for words outside a file window.
  EXPECT_TRUE(uc().store_loaded_word(&s, 0x10010, 0x44, false));
  EXPECT_EQ(rom()->get(0x8000), 0xB0u);
  EXPECT_EQ(rom()->get(0x0010), 0u);
  // Looks at the first cell of each bank: bank 4 cut to the selector's two bits would have put
  // 0x33 into bank 0.
  for (t_addr a = 0; a < 0x10000; a += 0x4000)
    EXPECT_NE(flash->get(a), 0x33u);
}

// --------------------------------------------------- GNU reference images

TEST_F(Load, GnuIntelHexAndSrecordsLoadLikeTheBinary)
{
  if (!loader::have_gnu_tools())
    GTEST_SKIP() << "the GNU HC12 binutils are not installed (scripts/setup installs them)";
  std::string elf = loader::gnu_program(dir, "prog", test_program, 0xC000);
  std::string bin = dir.at("prog.bin");
  // The plain binary is the reference that the text formats are compared with.
  loader::shell("m68hc11-objcopy -O binary '" + elf + "' '" + bin + "'");
  std::string image = loader::file_bytes(bin);
  ASSERT_GT(image.size(), 100u);

  struct row
  {
    // records is a text the made file must contain, proof that objcopy wrote the record type
    // wanted. spec_tail is appended to the file name when reading.
    const char *objcopy, *file, *spec_tail, *records;
  };
  // Each file starts with 16 data bytes, but S-records also count address and checksum: 0x13 = 2 +
  // 16 + 1 for S1, 0x14 for S2 and 0x15 for S3. Moving the program up by 0x10000 gives addresses
  // that need S2 records; the offset in the specification brings 0x1C000 back to 0xC000.
  const row rows[] = {
    { "-O ihex", "prog.hex", "", ":10C000" },
    { "-O srec", "s1.s19", "", "S113C000" },
    { "-O srec --change-addresses 0x10000", "s2.s19", ":-0x10000", "S21401C000" },
    { "-O srec --srec-forceS3", "s3.s19", "", "S3150000C000" },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.file);
    // Without this, bytes left by the previous row could make a failed load pass.
    clear_rom();
    std::string f = dir.at(r.file);
    loader::shell("m68hc11-objcopy " + std::string(r.objcopy) + " '" + elf + "' '" + f + "'");
    ASSERT_NE(loader::file_bytes(f).find(r.records), std::string::npos);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    long n = read(f + r.spec_tail);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, long(image.size()));
    std::string loaded;
    for (size_t i = 0; i < image.size(); i++)
      loaded += char(rom()->get(0xC000 + t_addr(i)));
    EXPECT_EQ(loaded, image);
    // The cells on both sides of the image stay 0, so nothing was stored beyond it.
    EXPECT_EQ(rom()->get(0xBFFF), 0u);
    EXPECT_EQ(rom()->get(0xC000 + t_addr(image.size())), 0u);
    std::string count_line = std::to_string(image.size()) + " words read from " + f + "\n";
    // The count line of an Intel HEX file goes to stdout here, that of an S-record file to the
    // console, so each branch looks in a different place.
    if (r.records[0] == ':') {
      // objcopy adds a start-address record of type 3: known, nothing to
      // load, no message.
      EXPECT_EQ(err, "");
      EXPECT_EQ(out, count_line);
      EXPECT_EQ(console(), "Loading from " + f + "\n");
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(console(), "Loading from " + f + "\n" + count_line);
    }
  }
}

TEST_F(Load, IntelHexWriterOutputIsReadByObjcopyAndRoundTrips)
{
  // Neighbouring cells get different values (3, 10, 17, ...), so data shifted by one address would
  // show.
  for (t_addr a = 0; a < 0x400; a++)
    rom()->set(a, (a * 7 + 3) & 0xFF);
  file_console out;
  cl_dump_ads r;
  r.set_range(0x0005, 0x0025);
  // The result is the address after the last byte written, 0x25 + 1.
  EXPECT_EQ(rom()->write_ihex(&r, 32, &out.console), 0x0026u);
  std::string text = out.text();
  // Records align to the record length; each line's bytes and checksum
  // sum to 0 modulo 256.
  std::vector<std::string> lines;
  // Lines end in CR LF, so the next one starts two characters after the match.
  for (size_t p = 0, e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2)
    lines.push_back(text.substr(p, e - p));
  ASSERT_EQ(lines.size(), 3u);
  // The first record stops at the 32-byte boundary: 0x20 - 0x05 = 27 = 0x1B bytes. The second
  // holds 0x20 to 0x25, 6 bytes.
  EXPECT_EQ(lines[0].substr(0, 9), ":1B000500");
  EXPECT_EQ(lines[1].substr(0, 9), ":06002000");
  EXPECT_EQ(lines[2], ":00000001FF");
  for (const std::string &l : lines) {
    unsigned sum = 0;
    // Starts behind the colon and takes two hex digits for each byte, checksum included.
    for (size_t i = 1; i + 1 < l.size(); i += 2)
      sum += unsigned(std::stoul(l.substr(i, 2), nullptr, 16));
    EXPECT_EQ(sum & 0xFF, 0u) << l;
  }

  // A longer range through objcopy and back through the reader.
  file_console big;
  r.set_range(0x0003, 0x0302);
  rom()->write_ihex(&r, 32, &big.console);
  std::string hex = dir.file("w.hex", big.text());
  if (loader::have_gnu_tools()) {
    std::string bin = dir.at("w.bin");
    loader::shell("m68hc11-objcopy -I ihex -O binary '" + hex + "' '" + bin + "'");
    std::string image = loader::file_bytes(bin);
    ASSERT_EQ(image.size(), 0x300u);
    // The binary begins at the lowest address of the file, so image[0] belongs to 0x0003.
    for (t_addr i = 0; i < 0x300; i++)
      ASSERT_EQ(uint8_t(image[i]), rom()->get(0x0003 + i)) << i;
  }
  // Taken before clear_rom, as the expected values for the way back.
  std::vector<t_mem> before;
  for (t_addr a = 0; a < 0x400; a++)
    before.push_back(rom()->get(a));
  clear_rom();
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(hex), 0x300);
  testing::internal::GetCapturedStdout();
  // Cells outside 0x0003-0x0302 were filled before the write but are not in the file, so they must
  // still be 0.
  for (t_addr a = 0; a < 0x400; a++)
    ASSERT_EQ(rom()->get(a), (a >= 3 && a <= 0x302) ? before[a] : 0u) << a;

  // Without a stop: ten records' worth from the start.
  file_console ten;
  cl_dump_ads open_end;
  open_end.set_start(0x10);
  // Ten records of 4 bytes from 0x10 end at 0x10 + 40 = 0x38.
  EXPECT_EQ(rom()->write_ihex(&open_end, 4, &ten.console), 0x38u);
  EXPECT_EQ(ten.text().substr(0, 9), ":04001000");
}

// ---------------------------------------------------------- Intel HEX reader

TEST_F(Load, IntelHexReaderRecordsAndErrors)
{
  struct row
  {
    const char *name;
    std::string text;
    const char *spec_tail;
    // Counts stored words only; skipped or damaged records add nothing.
    long count;
    // In a checksum message the first number is the plain sum of the bytes before the checksum,
    // the second the byte in the file: 01 + 00 + 40 + 00 + AB = EC against 00.
    std::string err;
    // One cell to inspect afterwards. Value 0 means it must not have been written, as 0x51, which
    // comes after an end record that ends reading despite its wrong checksum.
    t_addr addr;
    t_mem value;
  };
  // The type 4 record sets the upper 16 address bits to 1, so its data is at 0x10030 and the
  // offset -0x10000 brings it to 0x30. A file without an end record or with a cut last record
  // keeps the words read before that point.
  const std::vector<row> rows = {
    { "no end record", ihex_record(0, 0x10, { 1, 2, 3 }), "", 3, ": not found\n", 0x12, 3 },
    { "type 2 skipped",
      ihex_record(2, 0, { 0x10, 0 }) + ihex_record(0, 0x20, { 9 }) + ihex_end, "", 1,
      "Unknown record type 2(0x2)\n", 0x20, 9 },
    { "start segment address ignored",
      ihex_record(0, 0x24, { 1 }) + ihex_record(3, 0, { 0, 0, 0xC0, 0 }) +
        ihex_record(0, 0x25, { 2 }) + ihex_end, "", 2, "", 0x25, 2 },
    { "start linear address ignored",
      ihex_record(5, 0, { 0, 0, 0xC0, 0 }) + ihex_record(0, 0x26, { 3 }) + ihex_end, "", 1, "",
      0x26, 3 },
    { "type 4 moves later data",
      ihex_record(4, 0, { 0, 1 }) + ihex_record(0, 0x30, { 0xAA }) + ihex_end, ":-0x10000", 1, "",
      0x30, 0xAA },
    { "bad checksum dropped", ":01004000AB00\n" + ihex_record(0, 0x41, { 5 }) + ihex_end, "", 1,
      "Checksum error (ec instead of 0) in record 1.\n", 0x40, 0 },
    { "bad end record ends", ihex_record(0, 0x50, { 6 }) + ":00000001FE\n" + ihex_record(0, 0x51, { 7 }),
      "", 1, "Checksum error (1 instead of fe) in record 2.\n", 0x51, 0 },
    { "checksum cut off", ihex_record(0, 0x60, { 8 }) + ":0100610008", "", 1,
      "Read error in record 2.\n", 0x60, 8 },
    { "text between records", "junk\n" + ihex_record(0, 0x70, { 4 }) + "more\n" + ihex_end, "", 1, "",
      0x70, 4 },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    clear_rom();
    std::string f = dir.file("r.ihx", r.text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(f + r.spec_tail), r.count);
    testing::internal::GetCapturedStdout();
    // Compared as a whole, so a row with an empty err also demands silence.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
    EXPECT_EQ(rom()->get(r.addr), r.value);
  }
}

TEST_F(Load, WideMemoryTakesLittleEndianWordsAndAPartialLastWord)
{
  // Two file bytes fill one 16-bit cell, low byte first: 34 12 becomes 0x1234 in cell 0. 78 ends
  // the first record and waits for 56 from the next, giving 0x5678. 9A is left without a partner
  // and is stored as 0x009A, the third word counted.
  std::string f = dir.file("w.hex", ihex_record(0, 0, { 0x34, 0x12, 0x78 }) +
                                      ihex_record(0, 3, { 0x56, 0x9A }) + ihex_end);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(f + "@wide"), 3);
  testing::internal::GetCapturedStdout();
  cl_memory *wide = uc().find_memory("wide");
  EXPECT_EQ(wide->get(0), 0x1234u);
  EXPECT_EQ(wide->get(1), 0x5678u);
  EXPECT_EQ(wide->get(2), 0x009Au);
  EXPECT_EQ(wide->get(3), 0u);

  // A file whose bytes make whole words stores nothing more at its end.
  wide->set(1, 0);
  std::string g = dir.file("v.hex", ihex_record(0, 2, { 0xCD, 0xAB }) + ihex_end);
  testing::internal::CaptureStdout();
  // File address 2 is cell 1. Cell 2 keeps 0x009A from the first file, so no leftover byte was
  // written.
  EXPECT_EQ(read(g + "@wide"), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(wide->get(1), 0xABCDu);
  EXPECT_EQ(wide->get(2), 0x009Au);
}

TEST_F(Load, SrecordLinesWithBadChecksumsOrTypesAreIgnored)
{
  // Only the second line brings data. Its checksum is the complement of the low sum byte: 05 + 00
  // + 10 + AA + BB = 17A, and FF - 7A = 85. S0, S5 and S9 lines add no words, and the last line
  // announces 0xFF bytes that do not follow.
  std::string f = dir.file("x.s19",
                           "S00600004844521B\n"
                           "S1050010AABB85\n"     // 0xAA, 0xBB at 0x0010
                           "S1050020CCDD00\n"     // wrong checksum
                           "S5030001FB\n"
                           "S9030000FC\n"
                           "S1FF\n");
  EXPECT_EQ(read(f), 2);
  EXPECT_EQ(rom()->get(0x10), 0xAAu);
  EXPECT_EQ(rom()->get(0x11), 0xBBu);
  EXPECT_EQ(rom()->get(0x20), 0u);
}

TEST_F(Load, TextImagesAscAndP2h)
{
  // The last line has no line end: it is not used.
  std::string asc = dir.file("t.asc", "12\n\n; note\r\n  3F  extra\n44");
  // A line needs //C and an address: the //X line and "78 //C" are passed over, and the last lacks
  // its line end. Tabs separate as well as blanks.
  std::string p2h = dir.file("t.p2h", "12 //C 0040\n34 //X 0041\n\t56\t//I\t0042\n78 //C\n9A //C 0043");
  console();
  // This format has no addresses, so used lines fill cells from 0 upward, and blank or comment
  // lines take no cell. Text after the number is ignored.
  EXPECT_EQ(read(asc + "@xram"), 2);
  cl_memory *x = uc().find_memory("xram");
  EXPECT_EQ(x->get(0), 0x12u);
  EXPECT_EQ(x->get(1), 0x3Fu);
  EXPECT_EQ(x->get(2), 0u);
  EXPECT_EQ(console(), "Loading from " + asc + "\n2 words read from " + asc + "\n");
  EXPECT_EQ(read(p2h), 2);
  EXPECT_EQ(rom()->get(0x40), 0x12u);
  EXPECT_EQ(rom()->get(0x41), 0u);
  EXPECT_EQ(rom()->get(0x42), 0x56u);
  EXPECT_EQ(rom()->get(0x43), 0u);
}

TEST_F(Load, OmfContentRecordsUntilAMalformedRecord)
{
  // A header record (skipped); a content record at 0x0123 whose data and
  // checksum include 0 bytes; a record of length 0, which ends reading; a
  // content record that is not reached.
  const unsigned char bytes[] = { 0x02, 0x03, 0x00, 0x01, 0x41, 0x00,
                                  0x06, 0x07, 0x00, 0x00, 0x23, 0x01, 0x00, 0x7F, 0x00, 0x00,
                                  0x06, 0x00, 0x00,
                                  0x06, 0x05, 0x00, 0x00, 0x00, 0x02, 0x99, 0x00 };
  // In the content record the length 7, low byte first, covers a zero byte, the address 23 01 =
  // 0x0123, the data 00 7F 00 and the checksum.
  std::string f = dir.file("o.omf", std::string(reinterpret_cast<const char *>(bytes), sizeof bytes));
  // Preset so that loaded zeros can be told from cells never written.
  rom()->set(0x123, 0xEE);
  rom()->set(0x125, 0xEE);
  EXPECT_EQ(read(f), 3);
  EXPECT_EQ(rom()->get(0x123), 0u);
  EXPECT_EQ(rom()->get(0x124), 0x7Fu);
  EXPECT_EQ(rom()->get(0x125), 0u);
  EXPECT_EQ(rom()->get(0x200), 0u);

  // A record cut off by the end of the file is not loaded.
  std::string g = dir.file("c.omf", std::string(reinterpret_cast<const char *>(bytes) + 6, 9));
  // Nine bytes from index 6 are the content record without its checksum: 6 of the 7 bytes
  // announced.
  EXPECT_EQ(read(g), 0);
}

TEST_F(Load, OmfRecordFieldsStayInsideTheData)
{
  const unsigned char bytes[] = { 0x02, 0x05, 0x00, 0x09, 'A', 0x00, 'B', 0x5A };
  std::string f = dir.file("n.omf", std::string(reinterpret_cast<const char *>(bytes), sizeof bytes));
  cl_f *s = open_file_io(f.c_str(), "r");
  cl_omf_rec rec;
  ASSERT_TRUE(rec.read(s));
  EXPECT_EQ(rec.type, 2);
  // The stored length, 5, includes the checksum, so 4 data bytes remain: 09, 'A', 00, 'B'.
  EXPECT_EQ(rec.length, 4);
  EXPECT_EQ(rec.checksum, 0x5A);
  EXPECT_EQ(rec.position, 8);
  // The first data byte is the length of the name. The zero byte inside is left out of the result.
  EXPECT_STREQ(rec.name_at(0).c_str(), "AB");   // 9 bytes asked, 3 there
  // Low byte first: 00 and 'B' (0x42) make 0x4200. At index 3 just one byte is left, so the result
  // is 0.
  EXPECT_EQ(rec.word_at(2), 0x4200);
  EXPECT_EQ(rec.word_at(3), 0);
  EXPECT_FALSE(rec.read(s));
  delete s;
}

// ---------------------------------------------------------- general loader

TEST_F(Load, ReadFileFindsTheSuffixAndTheSymbolFilesBeside)
{
  std::string prog = dir.at("prog");
  std::string hex = dir.file("prog.ihx", ihex_record(0, 0x100, { 1, 2 }) + ihex_end);
  dir.file("prog.cdb", "F:G$main$0$0(x)\nL:G$main$0$0:100\n");
  dir.file("prog.map", "map\nArea Addr Size\nCSEG 00000000 2 (REL,CON,CODE)\nC: 00000101 _next\n");
  console();
  testing::internal::CaptureStdout();
  // The name without suffix finds prog.ihx and both symbol files; the result counts the program
  // words and not the two symbols.
  EXPECT_EQ(read(prog), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 words read from " + hex + "\n");
  EXPECT_EQ(console(), "Loading from " + hex + "\n1 symbols read from " + prog + ".cdb\n1 symbols read from " +
                         prog + ".map\n");
  ASSERT_NE(uc().var_by_name("main"), nullptr);
  // The symbol is _next in the map; its variable has no leading underscore.
  EXPECT_EQ(uc().var_by_name("next")->get_address(), 0x101u);

  // The exact name: no symbol files; the count line through the console
  // when the application routes debug output there.
  app.console_print = 1;
  EXPECT_EQ(read(hex), 2);
  EXPECT_EQ(console(), "Loading from " + hex + "\n2 words read from " + hex + "\n");

  // A file of another suffix loads nothing; a symbol file alone loads
  // symbols.
  dir.file("plain", "12\n");
  EXPECT_EQ(read(dir.at("plain")), 0);
  EXPECT_EQ(console(), "Loading from " + dir.at("plain") + "\n");
  // With no program words to count, the result is the number of symbols.
  EXPECT_EQ(read(dir.at("prog.cdb")), 1);
  EXPECT_EQ(console(), "Loading from " + prog + ".cdb\n1 symbols read from " + prog + ".cdb\n");

  // Quiet: nothing printed.
  app.quiet = 1;
  EXPECT_EQ(read(prog), 2);
  EXPECT_EQ(console(), "");
}

TEST_F(Load, ReadFileErrors)
{
  file_console con;
  EXPECT_EQ(read(dir.at("none"), false, &con.console), 0);
  // The file is missing too, but the memory alone is reported.
  EXPECT_EQ(read(dir.at("none") + "@nosuch", false, &con.console), 0);
  EXPECT_EQ(con.text(), "no loadable file found (" + dir.at("none") + ")\nMemory nosuch can not be found\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(dir.at("none")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no loadable file found (" + dir.at("none") + ")\n");

  // A directory does not open: nothing to load, nothing waited for.
  std::filesystem::create_directory(dir.at("d.hex"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(dir.at("d.hex")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no loadable file found (" + dir.at("d.hex") + ")\n");
  testing::internal::GetCapturedStdout();
}

TEST_F(Load, LoadBySpecReadsIntelHexWhateverTheSuffix)
{
  std::string f = dir.file("any.txt", ihex_record(0, 0x200, { 7 }) + ihex_end);
  // The address from the record plus the offset: 0x200 + 0x10 = 0x210.
  EXPECT_EQ(uc().load_by_spec((f + ":0x10").c_str(), false), 1);
  EXPECT_EQ(rom()->get(0x210), 7u);
  testing::internal::CaptureStderr();
  // A failure is -1 here, where read_file returns 0.
  EXPECT_EQ(uc().load_by_spec(dir.at("none").c_str(), false), -1);
  EXPECT_EQ(uc().load_by_spec(nullptr, false), -1);
  EXPECT_EQ(uc().load_by_spec("x@nosuch", false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't open `" + dir.at("none") + "': No such file or directory\n"
            "File name not specified\nMemory nosuch can not be found\n");
}

TEST_F(Load, DownloadReadsTheConsoleInputAndEchoesIt)
{
  // "go" is no record: the reader passes over it, yet it is echoed.
  std::string text = "go\n" + ihex_record(0, 0x300, { 0x5A, 0xA5 }) + ihex_end;
  std::string f = dir.file("in.hex", text);
  FILE *out = tmpfile();
  stream_console con(test_fd_stream(open(f.c_str(), O_RDONLY), "r"), test_fd_stream(fileno(out), "w"), &app);
  // The specification has no file name, as the data comes from the console; its offset still
  // applies.
  EXPECT_EQ(uc().download(&con, chars(":0x10")), 2);
  EXPECT_EQ(rom()->get(0x310), 0x5Au);
  EXPECT_EQ(rom()->get(0x311), 0xA5u);
  std::string echoed;
  // The console wrote through the same descriptor, so reading has to start again at the front.
  rewind(out);
  for (int c; (c = fgetc(out)) != EOF;)
    echoed += char(c);
  // Everything up to the end record, then a line end.
  EXPECT_EQ(echoed, text);
  close(con.input()->file_id);
  fclose(out);

  stream_console no_input(nullptr, test_fd_stream(STDOUT_FILENO, "w"), &app);
  // A console without input, or no console, gives -1 and not a count of 0.
  EXPECT_EQ(uc().download(&no_input, chars()), -1);
  EXPECT_EQ(uc().download(nullptr, chars()), -1);
}

// ----------------------------------------------------------- symbol files

TEST_F(Load, CdbSymbolsNeedBothRecords)
{
  struct row
  {
    const char *text;
    long count;
    const char *name;
    t_addr addr;
  };
  // F and L records may come in either order, and names of scope L are not taken. An address
  // without any F record defines nothing. The last two rows expect one symbol at 0 from a repeated
  // F record, and the symbol a at its later address, 6, when the F record names b.
  const row rows[] = {
    { "F:G$main$0$0({2}DF,SV:S),C,0,0\nL:G$main$0$0:1A2\n", 1, "main", 0x1A2 },
    { "L:G$main$0$0:1A2\nM:x\nF:G$main$0$0({2}DF,SV:S),C,0,0\n", 1, "main", 0x1A2 },
    { "L:G$lonely$0$0:10\n", 0, nullptr, 0 },
    { "F:L$loc$0$0(x)\nL:L$loc$0$0:20\n", 0, nullptr, 0 },
    { "F:G$twice$0$0(x)\nF:G$twice$0$0(x)\n", 1, "twice", 0 },
    { "L:G$a$0$0:5\nL:G$a$0$0:6\nF:G$b$0$0(x)\n", 1, "a", 6 },
  };
  int i = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    std::string f = dir.file("s" + std::to_string(i++) + ".cdb", r.text);
    cl_f *s = open_file_io(f.c_str(), "r");
    // Calls the reader directly, so neither the suffix search nor other files affect the count.
    EXPECT_EQ(uc().load_cdb(s), r.count);
    delete s;
    // All rows share one controller and its variables pile up, so these names are looked for after
    // each row.
    for (const char *n : { "lonely", "loc" })
      EXPECT_EQ(uc().var_by_name(n), nullptr);
    if (!r.name)
      continue;
    cl_cvar *v = uc().var_by_name(r.name);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->is_var());
    EXPECT_EQ(v->get_memory(), rom());
    EXPECT_EQ(v->get_address(), r.addr);
    EXPECT_EQ(v->bit_high, -1);
    EXPECT_EQ(v->kind, 100);
    EXPECT_TRUE(v->desc.empty());
  }
}

TEST_F(Load, MapSymbolsOfCodeAreasOnly)
{
  // Two of the six symbols count. _short has 4 address digits instead of 8, 0000123G is not
  // hexadecimal, _not_code is in an area without the CODE attribute, and plain has no leading
  // underscore. The "C:" in front is optional, as the _loop line shows.
  std::string f = dir.file("m.map",
                           "Hexadecimal\n"
                           "Area                 Addr      Size      Decimal Bytes (Attributes)\n"
                           "CSEG                 00000000  00000123 =     291. bytes (REL,CON,CODE)\n"
                           "\n"
                           "      Value  Global\n"
                           "   C:  00001234  _start\n"
                           "   C:  1234  _short\n"
                           "   C:  0000123G  _bad\n"
                           "Area Addr Size\n"
                           "DATA 00000000 00000010 = 16. bytes (REL,CON)\n"
                           "   0000ABCD  _not_code\n"
                           "Area Addr Size\n"
                           "_CODE 00000000 00000010 = 16. bytes (REL,CON)\n"
                           "   0000ABCD\t_loop\n"
                           "   0000ABCE  plain\n");
  cl_f *s = open_file_io(f.c_str(), "r");
  EXPECT_EQ(uc().load_map(s), 2);
  delete s;
  EXPECT_EQ(uc().var_by_name("start")->get_address(), 0x1234u);
  EXPECT_EQ(uc().var_by_name("loop")->get_address(), 0xABCDu);
  for (const char *n : { "short", "bad", "not_code", "plain" })
    EXPECT_EQ(uc().var_by_name(n), nullptr) << n;

  // The first line is never read as a header.
  std::string g = dir.file("h.map", "Area Addr Size\nCSEG 0 0 (REL,CON,CODE)\nC: 00000010 _early\n");
  s = open_file_io(g.c_str(), "r");
  // With its header line passed over, CSEG opens no code area and _early is not taken.
  EXPECT_EQ(uc().load_map(s), 0);
  delete s;
}

// ------------------------------------------------------------ name lookups

TEST_F(Load, AddressNamesAndSymbolLookups)
{
  cl_var_list *vars = uc().vars;
  vars->add_var("flag", rom(), 0x11, "");
  vars->add_bit_var("ready", rom(), 0x13, 2, 2, "");
  vars->add_var("port_a", rom(), 0x20, "");
  vars->add_var("chip_word", uc().rom_chip, 0x40, "");
  struct row
  {
    t_addr addr;
    int high, low;
    const char *text;
  };
  // high and low of -1 mean the whole cell, equal values one bit, others a range. A cell without a
  // variable is named after its memory and a six-digit address. At 0x13 only bit 2 has a variable,
  // so bit 1 falls back to that form.
  const row rows[] = {
    { 0x11, -1, -1, "flag" },         { 0x11, 3, 3, "flag.3" },      { 0x11, 7, 4, "flag[7:4]" },
    { 0x12, -1, -1, "rom_000012" },   { 0x12, 7, 4, "rom_000012[7:4]" },
    { 0x12, 5, 5, "rom_000012.5" },   { 0x13, 2, 2, "ready" },       { 0x13, 1, 1, "rom_000013.1" },
  };
  for (const row &r : rows)
    EXPECT_STREQ(uc().address_name(rom()->get_cell(r.addr), r.high, r.low).c_str(), r.text);
  EXPECT_STREQ(uc().cell_symbol(rom()->get_cell(0x20)).c_str(), "port_a");
  EXPECT_STREQ(uc().address_name(nullptr, -1, -1).c_str(), "");
  EXPECT_STREQ(uc().address_name(&uc().PC_cell, -1, -1).c_str(), "");

  // Collects the output of all the calls below, compared once as a single line.
  file_console out;
  cl_console_base *con = &out.console;
  EXPECT_NE(uc().cell_name_text(0x20, rom(), -1, -1, con, nullptr), nullptr);
  // A matching prefix is cut off along with the underscore, so port_a prints as a. A prefix that
  // does not match, as "other" below, leaves the full name.
  uc().cell_name_text(0x20, rom(), -1, -1, con, "port");
  uc().cell_name_text(0x20, rom(), -1, -1, con, "port_a");   // the prefix itself: silent
  uc().cell_name_text(0x20, rom(), 3, 3, con, "other");
  uc().cell_name_text(0x13, rom(), 2, 2, con, nullptr);
  uc().cell_name_text(0x13, rom(), 5, 4, con, nullptr);       // the bit variable at the address
  // The variable was defined on rom_chip, but is found through the rom address that the chip
  // backs.
  cl_var *c = uc().cell_name_text(0x40, rom(), -1, -1, con, nullptr);   // on the chip behind rom
  EXPECT_EQ(out.text(), " <port_a> <a> <port_a.3> <ready> <ready[5:4]> <chip_word>");
  EXPECT_EQ(c, uc().var_by_name("chip_word"));
  EXPECT_EQ(uc().cell_name_text(0x50, rom(), -1, -1, con, nullptr), nullptr);
  EXPECT_EQ(uc().cell_name_text(0x20, nullptr, -1, -1, con, nullptr), nullptr);

  cl_memory *m = nullptr;
  t_addr a = 0;
  EXPECT_TRUE(uc().symbol_value("port_a", &m, &a));
  EXPECT_EQ(m, rom());
  EXPECT_EQ(a, 0x20u);
  // symbol_value needs a memory and an address, which it does not get for PC; find_var below does
  // return the cell of PC.
  for (const char *n : { "PC", "", "nosuch" })
    EXPECT_FALSE(uc().symbol_value(n, &m, &a)) << n;
  EXPECT_FALSE(uc().symbol_value(nullptr, &m, &a));
  cl_memory_cell *cell = nullptr;
  EXPECT_TRUE(uc().find_var("PC", &cell));
  EXPECT_EQ(cell, &uc().PC_cell);
  EXPECT_TRUE(uc().find_var("port_a", &cell));
  EXPECT_EQ(cell, rom()->get_cell(0x20));
  EXPECT_FALSE(uc().find_var("nosuch", &cell));
  EXPECT_FALSE(uc().find_var(nullptr, &cell));
}

TEST_F(Load, NameTablesMatchTheControllerType)
{
  // The number says which controller types an entry is for, and a null name ends the table.
  const name_entry table[] = { { 0x20, "PPAGE" }, { 0x01, "OTHER" }, { 0x20, "OTHER" }, { 0, nullptr } };
  // Arrays and not literals, because a match rewrites the text in place with the table's spelling.
  char ppage[] = "ppage", other[] = "Other", none[] = "none";
  EXPECT_EQ(uc().find_name_in_table(table, ppage), nullptr);   // no controller type
  uc().type = const_cast<controller_type_entry *>(&test_controller_types[0]);
  EXPECT_EQ(uc().find_name_in_table(table, ppage), &table[0]);
  EXPECT_STREQ(ppage, "PPAGE");
  // The entry at index 1 has the same name but does not fit the type, so the search goes on to
  // index 2.
  EXPECT_EQ(uc().find_name_in_table(table, other), &table[2]);
  EXPECT_EQ(uc().find_name_in_table(table, none), nullptr);
  EXPECT_EQ(uc().find_name_in_table(nullptr, none), nullptr);
  // The entry belongs to the shared test table, so the pointer is taken back before the controller
  // is destroyed.
  uc().type = nullptr;
}

}  // namespace
