// The validation report: its text and the file that holds it.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// The report as written: indented by two spaces, non-ASCII text as UTF-8, one
// newline after it. Invalid UTF-8 in a text throws the JSON library's type
// error, before any file is touched.
std::string report_text(const nlohmann::json& report);

// Puts the text into the file at path. A regular file (or none) is replaced
// whole: the text goes to a new file beside it, which is renamed over it only
// when every byte was written and closed, so a failure leaves an old report as
// it was. Anything else at the path (a device, a pipe) is written directly.
// Throws std::runtime_error "Cannot write " + path on any failure.
void write_report(const std::filesystem::path& path, const std::string& text);
