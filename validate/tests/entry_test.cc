// The program over crafted registries with a stand-in scenario: which entries
// run, the PASS lines, the modes, the count and the report file.
#include "validate/entry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "validate/report.h"
#include "validate/tests/scratch.h"

using namespace validate_test;
using nlohmann::json;

namespace {

// Ends in F8 00. The files that IncompleteImagesAreSkippedSilently expects to be passed over each
// lack that pair in that order, so keep the last two bytes when changing this.
const Bytes complete = {0x01, 0x02, 0xF8, 0x00};

// Entries the scenario saw, with the modes it was given.
struct StandIn {
  // Grows over every run of a test and is never cleared, so its size is the number of scenario
  // calls since the test began.
  std::vector<json> entries;
  // Both mode flags are overwritten by each call, so after a run they hold what the last image was
  // given. They stay as they were if no image ran.
  bool reference = false;
  bool full = false;
  ImageScenario scenario()
  {
    // The lambda keeps a pointer to this object, so the StandIn must outlive the scenario it hands
    // out. Its at() calls throw for an entry without an id or sha256, which is why the test of a
    // missing id brings a scenario of its own.
    return [this](const fs::path&, const json& entry, bool reference_mode, bool full_mode) {
      entries.push_back(entry);
      reference = reference_mode;
      full = full_mode;
      return json{{"image", entry.at("id")}, {"sha256", entry.at("sha256")}};
    };
  }
};

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so folder, registry and recorded entries start
// empty. A test writes its image files and registry first, then calls run, then reads the Outcome
// and the report.
struct EntryTest : ::testing::Test {
  Scratch scratch;
  StandIn stand_in;
  // Built from scratch, so it must stay declared after it: members are initialised in the order of
  // declaration.
  fs::path report = scratch / "report.json";

  // Takes raw text rather than json, so a test can also give null, a missing list or odd spacing.
  void registry(const std::string& text) { write_file(scratch / "firmware" / "registry.json", text); }

  // An entry for a file of the root holding the bytes.
  json entry(const std::string& id, const Bytes& bytes)
  {
    write_bytes(scratch / (id + ".bin"), bytes);
    return {{"id", id}, {"file", id + ".bin"}, {"sha256", "digest of " + id}};
  }
  json complete_entries(int count, const std::string& prefix = "image")
  {
    // Starting from an explicit array makes a count of 0 give [] and not null.
    json images = json::array();
    for (int i = 0; i < count; i++)
      images.push_back(entry(prefix + std::to_string(i), complete));
    return images;
  }

  Outcome run(std::vector<std::string> extra = {}, const std::string& report_path = "")
  {
    return run_with(stand_in.scenario(), extra, report_path);
  }
  Outcome run_with(const ImageScenario& scenario, std::vector<std::string> extra = {},
                   const std::string& report_path = "")
  {
    // The list starts at ROOT, with no program name before it. The extra arguments therefore come
    // third and later, which is where the modes are read from. An empty report_path selects the
    // fixture's own report.
    std::vector<std::string> arguments = {scratch.folder.string(), report_path.empty() ? report.string() : report_path};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    const int code = validate_main(arguments, out, err, scenario);
    return {code, out.str(), err.str()};
  }
};

// Puts the quotes on by hand, so it fits only ids that JSON writes without escapes. Numbers and
// objects as ids need their expected text spelled out.
std::string pass_lines(const std::vector<std::string>& ids)
{
  std::string text;
  for (const std::string& id : ids)
    text += "PASS \"" + id + "\"\n";
  return text;
}

// Gives the same names as complete_entries for the same count and prefix: ids(2) is image0,
// image1.
std::vector<std::string> ids(int count, const std::string& prefix = "image")
{
  std::vector<std::string> list;
  for (int i = 0; i < count; i++)
    list.push_back(prefix + std::to_string(i));
  return list;
}

}  // namespace

TEST_F(EntryTest, CountsOtherThanFiveFailAfterTheirPassLines)
{
  // None, one too few and one too many. With 6 all six PASS lines are still expected, so the count
  // is judged after the images have run and not before.
  for (const int count : {0, 4, 6}) {
    registry(json{{"images", complete_entries(count)}}.dump());
    const Outcome o = run();
    EXPECT_EQ(o.exit_code, 1) << count;
    EXPECT_EQ(o.out, pass_lines(ids(count))) << count;
    EXPECT_EQ(o.err, "Expected five complete images\n") << count;
    EXPECT_FALSE(fs::exists(report)) << count;
  }
}

TEST_F(EntryTest, RegistriesWithoutImagesRunNone)
{
  // A null document, a missing list, a null list and an empty list all count as zero images. They
  // end in the count message and not in a JSON error.
  for (const char* text : {"null", "{}", "{\"images\": null}", " {\"images\": []} \n"}) {
    registry(text);
    const Outcome o = run();
    EXPECT_EQ(o.exit_code, 1) << text;
    EXPECT_EQ(o.out, "") << text;
    EXPECT_EQ(o.err, "Expected five complete images\n") << text;
    EXPECT_FALSE(fs::exists(report)) << text;
  }
}

TEST_F(EntryTest, FiveCompleteImagesWriteTheReport)
{
  registry(json{{"images", complete_entries(5)}}.dump());
  const Outcome o = run();
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, pass_lines(ids(5)));
  EXPECT_EQ(o.err, "");
  const std::string text = file_text(report);
  const json document = json::parse(text);
  // Parsing the text and dumping it again must give the same characters. This fixes the two-space
  // indent, the sorted keys and the single newline at the end.
  EXPECT_EQ(text, document.dump(2) + "\n");
  EXPECT_EQ(text.substr(0, 24), "{\n  \"full\": false,\n  \"im");
  EXPECT_EQ(document["reference"], false);
  EXPECT_EQ(document["full"], false);
  ASSERT_EQ(document["images"].size(), 5u);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(document["images"][i]["image"], "image" + std::to_string(i));
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.folder), fs::directory_iterator()), 7);
}

TEST_F(EntryTest, AnObjectOfImagesRunsItsValuesInKeyOrder)
{
  json images = json::object();
  // The keys go in unsorted, but a json object keeps them sorted, so e, b, d, a, c must run as a,
  // b, c, d, e.
  for (const char* key : {"e", "b", "d", "a", "c"})
    images[key] = entry(std::string("id-") + key, complete);
  registry(json{{"images", images}}.dump());
  const Outcome o = run();
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, pass_lines({"id-a", "id-b", "id-c", "id-d", "id-e"}));
}

TEST_F(EntryTest, IncompleteImagesAreSkippedSilently)
{
  json images = complete_entries(5);
  // begin() is taken anew for each insertion because inserting can invalidate iterators. The order
  // becomes image0, empty, image1, one-byte, lone-f8, image2 to image4, and then the two appended
  // entries, so skipping is tried between complete images as well as after the last.
  images.insert(images.begin() + 1, entry("empty", {}));
  images.insert(images.begin() + 3, entry("one-byte", {0x00}));
  images.insert(images.begin() + 4, entry("lone-f8", {0xF8}));
  images.push_back(entry("f8-01", {0x00, 0xF8, 0x01}));
  images.push_back(entry("00-f8", {0x00, 0xF8}));
  registry(json{{"images", images}}.dump());
  const Outcome o = run();
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, pass_lines(ids(5)));
  EXPECT_EQ(o.err, "");
  // A skipped entry must not reach the scenario at all, nor take a place in the report or in the
  // count of five.
  ASSERT_EQ(stand_in.entries.size(), 5u);
  EXPECT_EQ(json::parse(file_text(report))["images"].size(), 5u);
}

TEST_F(EntryTest, TheIdIsWrittenAsCompactJson)
{
  json images = complete_entries(4);
  images.insert(images.begin(), entry("x", complete));
  // The ids change after the files were written, so "file" still names x.bin and image0.bin. The
  // images that keep string ids start at image1, which is why the output is cut at that line
  // below.
  images[0]["id"] = 7;
  images[1]["id"] = json{{"a", 1}, {"b", "c"}};
  registry(json{{"images", images}}.dump());
  const Outcome o = run();
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out.substr(0, o.out.find("PASS \"image1\"")), "PASS 7\nPASS {\"a\":1,\"b\":\"c\"}\n");
  EXPECT_EQ(json::parse(file_text(report))["images"][0]["image"], 7);
}

TEST_F(EntryTest, AnEntryWithoutIdFailsAfterItsScenario)
{
  json images = complete_entries(5);
  images[1].erase("id");
  registry(json{{"images", images}}.dump());
  StandIn& s = stand_in;
  // Succeeds without looking at the id, so the failure has to come from the program's own use of
  // it after the scenario returned. Two recorded entries but one PASS line show that order: image1
  // ran, then failed.
  const Outcome o = run_with([&s](const fs::path&, const json& entry, bool, bool) {
    s.entries.push_back(entry);
    return json::object();
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, pass_lines({"image0"}));
  EXPECT_EQ(o.err, "[json.exception.out_of_range.403] key 'id' not found\n");
  EXPECT_EQ(stand_in.entries.size(), 2u);
  EXPECT_FALSE(fs::exists(report));
}

TEST_F(EntryTest, ModesFollowTheArguments)
{
  registry(json{{"images", complete_entries(5)}}.dump());
  // Reference mode needs the first extra argument to be exactly "reference", with case and spaces
  // counting. Full mode depends on the number of extras alone: two or more turn it on whatever
  // they say, even when the second is empty.
  const struct {
    std::vector<std::string> extra;
    bool reference;
    bool full;
  } rows[] = {
    {{}, false, false},
    {{"reference"}, true, false},
    {{"Reference"}, false, false},
    {{"fast"}, false, false},
    {{"reference "}, false, false},
    {{"x", "y"}, false, true},
    {{"fast", "full"}, false, true},
    {{"reference", ""}, true, true},
    {{"reference", "full", "more"}, true, true},
    {{"x", "y", "z", "w"}, false, true},
  };
  for (const auto& row : rows) {
    std::string name;
    for (const std::string& a : row.extra)
      name += "[" + a + "]";
    // Without this a row that wrote no report would be checked against the one from the row
    // before.
    fs::remove(report);
    const Outcome o = run(row.extra);
    EXPECT_EQ(o.exit_code, 0) << name;
    EXPECT_EQ(stand_in.reference, row.reference) << name;
    EXPECT_EQ(stand_in.full, row.full) << name;
    const json document = json::parse(file_text(report));
    EXPECT_EQ(document["reference"], row.reference) << name;
    EXPECT_EQ(document["full"], row.full) << name;
  }
}

TEST_F(EntryTest, AReportThatCannotBeWrittenFailsAfterThePassLines)
{
  registry(json{{"images", complete_entries(5)}}.dump());
  fs::create_directories(scratch / "folder");
  // Three ways to fail: the path is a folder, its parent folder does not exist, and a Linux device
  // that can be opened but refuses data as if the disk were full.
  for (const std::string& path :
       {(scratch / "folder").string(), (scratch / "missing" / "report.json").string(), std::string("/dev/full")}) {
    const Outcome o = run({}, path);
    EXPECT_EQ(o.exit_code, 1) << path;
    EXPECT_EQ(o.out, pass_lines(ids(5))) << path;
    EXPECT_EQ(o.err, "Cannot write " + path + "\n") << path;
  }
  // A failed write must leave its surroundings alone: the folder still there and empty, the
  // missing parent not created, the device not replaced by a plain file.
  EXPECT_TRUE(fs::is_directory(scratch / "folder"));
  EXPECT_TRUE(fs::is_empty(scratch / "folder"));
  EXPECT_FALSE(fs::exists(scratch / "missing"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(EntryTest, AnOldReportIsReplacedWholeOrKept)
{
  registry(json{{"images", complete_entries(5)}}.dump());
  // Far longer than the new report, so any tail of the old text left in place would make the parse
  // below fail.
  const std::string old_text(100000, 'x');
  write_file(report, old_text);
  // Mode 0640 is set on purpose before the run, so the check below can tell kept permissions from
  // those a new file would get by default.
  fs::permissions(report, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(run().exit_code, 0);
  const std::string text = file_text(report);
  EXPECT_EQ(json::parse(text)["images"].size(), 5u);
  EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A report that cannot be serialised fails before the file is touched.
  const ImageScenario invalid_text = [](const fs::path&, const json& entry, bool, bool) {
    // A json value can hold the byte FF, but dump refuses it as invalid UTF-8. The five images
    // therefore pass and the error appears only when the report text is made.
    return json{{"image", entry.at("id")}, {"note", "\xFF"}};
  };
  const Outcome o = run_with(invalid_text);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, pass_lines(ids(5)));
  EXPECT_EQ(o.err, "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF\n");
  EXPECT_EQ(file_text(report), text);
}

TEST_F(EntryTest, ReportTextIsStrictAndIndented)
{
  // One value for each formatting rule: keys come out sorted, 1.0 keeps its decimal, an empty
  // object stays on one line, and the two UTF-8 bytes of \xC3\xA9 are written as they are and not
  // escaped.
  EXPECT_EQ(report_text(json{{"b", 1.0}, {"a", {1, 2}}, {"c", json::object()}, {"d", "\xC3\xA9"}}),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1.0,\n  \"c\": {},\n  \"d\": \"\xC3\xA9\"\n}\n");
  try {
    report_text(json{{"id", "\xFF"}});
    ADD_FAILURE() << "invalid UTF-8 was written";
  } catch (const json::type_error& e) {
    EXPECT_EQ(std::string(e.what()), "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF");
  }
}
