#include "validate/report.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writes the whole text to an open stream and closes it; false on any error.
bool write_and_close(std::FILE* file, const std::string& text)
{
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed;
}

// A new file beside the target, created exclusively so nothing of the user's
// is overwritten; null when none can be made.
std::FILE* create_beside(const fs::path& target, fs::path& made)
{
  const fs::path folder = target.parent_path();
  const std::string stem = "." + target.filename().string() + ".tmp";
  for (int attempt = 0; attempt < 100; attempt++) {
    made = folder / (attempt == 0 ? stem : stem + std::to_string(attempt));
    if (std::FILE* file = std::fopen(made.c_str(), "wbx"))
      return file;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(made, ec)))
      return nullptr;  // not a name clash: the folder is missing or closed
  }
  return nullptr;
}

}  // namespace

std::string report_text(const nlohmann::json& report)
{
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

void write_report(const fs::path& path, const std::string& text)
{
  const std::runtime_error failure("Cannot write " + path.string());
  std::error_code ec;
  // A link is followed: the file it names is the one replaced.
  const fs::path target = fs::exists(path, ec) ? fs::canonical(path, ec) : path;
  if (ec)
    throw failure;
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    std::FILE* file = fs::is_directory(status) ? nullptr : std::fopen(target.c_str(), "wb");
    if (!file || !write_and_close(file, text))
      throw failure;
    return;
  }
  fs::path temporary;
  std::FILE* file = create_beside(target, temporary);
  if (!file)
    throw failure;
  bool done = write_and_close(file, text);
  if (done && fs::exists(status))
    fs::permissions(temporary, status.permissions(), ec);  // the old report's mode
  if (done) {
    fs::rename(temporary, target, ec);
    done = !ec;
  }
  if (!done) {
    fs::remove(temporary, ec);
    throw failure;
  }
}
