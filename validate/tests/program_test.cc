// The validate program's failures, each as a run of the built program: the
// message and a newline on standard error, nothing on standard output, exit
// code 1, and no report: none made, an existing one left byte for byte.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "validate/tests/scratch.h"

using namespace validate_test;
using nlohmann::json;

namespace {

// The message the JSON library gives for parsing the text.
std::string parse_error_of(const std::string& text)
{
  // If the text parses after all, the result starts with "parsed: ", so it cannot be mistaken for
  // an error message when compared with the program's output.
  try {
    return "parsed: " + json::parse(text).dump();
  } catch (const json::exception& e) {
    return e.what();
  }
}

// The build's registry with every "file" made absolute, so a crafted root can
// name the built images.
json built_images()
{
  json images = json::parse(file_text(binary_dir() / "firmware" / "registry.json")).at("images");
  for (json& entry : images)
    entry["file"] = (binary_dir() / entry.at("file").get<std::string>()).string();
  return images;
}

// The last two members have defaults, so most rows can stop at the message.
struct Case {
  std::string name;
  std::string registry;  // the registry's text; no file when empty
  std::vector<std::string> arguments;  // after ROOT and the report path
  std::string message;
  bool registry_folder = false;  // a folder where the registry belongs
  int root_arguments = 2;        // how many of ROOT and report path are given
};

void expect_failure(const Scratch& scratch, const Case& c)
{
  // Each case gets a root named after it, so names must differ within one test or the cases would
  // share files.
  const fs::path root = scratch / c.name;
  fs::create_directories(root);
  if (c.registry_folder)
    fs::create_directories(root / "firmware" / "registry.json");
  else if (!c.registry.empty())
    write_file(root / "firmware" / "registry.json", c.registry);
  // The path is not known until the scratch folder exists, so the table holds a short marker that
  // is swapped for the full message here.
  const std::string message = c.message == "Cannot read registry"
                                ? "Cannot read " + (root / "firmware" / "registry.json").string()
                                : c.message;
  const std::string old_report = "{\"an\": \"old report\"}\n";
  // The program runs twice for each case, first with no report and then with an old one in place,
  // since a failure must neither create a report nor alter one.
  for (const bool existing : {false, true}) {
    const fs::path report = root / "report.json";
    fs::remove(report);
    if (existing)
      write_file(report, old_report);
    std::vector<std::string> arguments = {root.string(), report.string()};
    // Cuts the list to none or one of ROOT and the report path for the usage cases. At the default
    // of 2 it changes nothing.
    arguments.resize(c.root_arguments);
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_program(validate_program(), arguments, root);
    EXPECT_EQ(run.err, message + "\n") << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    if (existing) {
      EXPECT_EQ(file_text(report), old_report) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(report)) << c.name;
    }
    // Counts what lies in the root besides the firmware folder. Nothing but the old report may be
    // there, so a temporary file left by a failed run is caught too.
    std::size_t files = 0;
    for (const auto& file : fs::directory_iterator(root))
      files += file.path().filename() != "firmware";
    EXPECT_EQ(files, existing ? 1u : 0u) << c.name;
  }
}

}  // namespace

TEST(ValidateProgram, FailuresBeforeAnyImageRuns)
{
  Scratch scratch;
  const std::string usage = "Usage: validate.exe ROOT report.json [reference] [full]";
  const json missing_file = {{"images", {{{"id", "x"}, {"file", "missing.bin"}, {"sha256", "0"}}}}};
  const Case cases[] = {
    {"no-argument", "{}", {}, usage, false, 0},
    {"one-argument", "{}", {}, usage, false, 1},
    {"no-registry", "", {}, "Cannot read registry"},
    {"registry-folder", "", {}, "Cannot read registry", true},
    {"comment", "// c\n{\"images\": []}", {},
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid "
     "literal; last read: '/'"},
    {"trailing-comma", "{\"images\": [],}", {}, parse_error_of("{\"images\": [],}")},
    {"text-after", "{\"images\": []} {}", {}, parse_error_of("{\"images\": []} {}")},
    {"top-array", "[]", {}, "[json.exception.type_error.304] cannot use at() with array"},
    {"entry-number", "{\"images\": [5]}", {}, "[json.exception.type_error.304] cannot use at() with number"},
    {"images-number", "{\"images\": 5}", {}, "[json.exception.type_error.304] cannot use at() with number"},
    {"no-file", "{\"images\": [{\"id\": \"x\"}]}", {}, "[json.exception.out_of_range.403] key 'file' not found"},
    {"file-number", "{\"images\": [{\"file\": 7}]}", {},
     "[json.exception.type_error.302] type must be string, but is number"},
    {"missing-image", missing_file.dump(), {}, ""},
  };
  // Takes a copy of each case because the missing image's message contains the scratch path and
  // has to be filled in here. The table leaves it empty.
  for (Case c : cases) {
    if (c.name == "missing-image")
      c.message = "Cannot read " + (scratch / c.name / "missing.bin").string();
    expect_failure(scratch, c);
  }
  // Two expected messages above are computed with the library and not written out. These checks
  // make sure that they are syntax errors and not the "parsed: " text.
  EXPECT_NE(parse_error_of("{\"images\": [],}").find("parse_error.101"), std::string::npos);
  EXPECT_NE(parse_error_of("{\"images\": []} {}").find("parse_error.101"), std::string::npos);
}

TEST(ValidateProgram, FailuresOfTheFirstImage)
{
  Scratch scratch;
  // The real built images, so reading the first file succeeds and the run gets as far as its
  // digest. Only entry 0 is altered below, and as no PASS line may appear, the run has to stop
  // there.
  json images = built_images();
  json no_digest = images;
  no_digest[0].erase("sha256");
  json wrong_digest = images;
  wrong_digest[0]["sha256"] = std::string(64, '0');
  // The last two rows repeat the wrong digest with mode arguments: neither full mode nor reference
  // mode may get round the hash comparison or change its message.
  const Case cases[] = {
    {"no-sha256", json{{"images", no_digest}}.dump(), {}, "[json.exception.out_of_range.403] key 'sha256' not found"},
    {"wrong-sha256", json{{"images", wrong_digest}}.dump(), {}, "BIN hash mismatch"},
    {"full-mode", json{{"images", wrong_digest}}.dump(), {"fast", "full"}, "BIN hash mismatch"},
    {"full-reference", json{{"images", wrong_digest}}.dump(), {"reference", "full", "more"}, "BIN hash mismatch"},
  };
  for (const Case& c : cases)
    expect_failure(scratch, c);
}
