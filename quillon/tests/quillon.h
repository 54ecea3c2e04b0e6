// Where the tests find the program and the firmware's files.
#ifndef QUILLON_TESTS_QUILLON_H
#define QUILLON_TESTS_QUILLON_H

#include <cstdlib>
#include <string>

inline std::string build_path(const std::string &below)
{
  const char *b = getenv("DA660_BINARY_DIR");
  return std::string(b ? b : "build") + "/" + below;
}

inline std::string quillon_path() { return build_path("bin/Quillon"); }

// The image registered under the id, as the build wrote it: ".bin" or ".hex".
inline std::string firmware_file(const std::string &id, const char *suffix)
{
  return build_path("firmware/" + id + suffix);
}

#endif
