// The driver's console program on one of its two cores, with a command
// file as its console: the file written to a temporary folder, the run's
// output, errors and exit status.
#ifndef TOOLS_CMDSESSION_TESTS_CORE_SESSION_H
#define TOOLS_CMDSESSION_TESTS_CORE_SESSION_H

#include <string>
#include <vector>

#include "tools/cmdsession/tests/session.h"

inline const char *const both_cores[] = { "da660", "hc12" };

// cmdsession --core X [-q] -D nowelcome -X 16M -c s.cmd [args...]
inline session_result run_script(const std::string &core, const std::string &script,
                                 const std::vector<std::string> &args = {},
                                 const char *cwd = nullptr, bool quiet = true)
{
  temp_dir d;
  const std::string file = d.file("s.cmd", script);
  std::vector<std::string> all{ "--core", core, "-D", "nowelcome", "-X", "16M", "-c", file };
  if (quiet)
    all.insert(all.begin() + 2, "-q");
  all.insert(all.end(), args.begin(), args.end());
  return run_session(all, "", cwd);
}

#endif
