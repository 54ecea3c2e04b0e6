// A real terminal for tests: a private tmux server with one pane of fixed
// size, keys sent as tmux names them, the pane's text waited on with a
// deadline.
#ifndef TOOLS_CMDSESSION_TESTS_TMUX_H
#define TOOLS_CMDSESSION_TESTS_TMUX_H

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

struct tmux_pane
{
  // Starts the shell command in a pane of width x height on a new server.
  tmux_pane(const std::string &command, int width = 100, int height = 40)
  {
    static int serial = 0;
    socket = "da660test" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    started = run("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
                  " " + quote(command)) == 0;
  }
  ~tmux_pane() { run("kill-server"); }

  static std::string quote(const std::string &s)
  {
    std::string q = "'";
    for (char c : s)
      q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  int run(const std::string &args) const
  {
    std::string cmd = "tmux -f /dev/null -L " + socket + " " + args + " >/dev/null 2>&1";
    return system(cmd.c_str());
  }
  // Literal text, then the named keys (Enter, Left, BSpace, Home, Up, ...).
  void type(const std::string &text) const { run("send-keys -l " + quote(text)); }
  void keys(const std::vector<std::string> &names) const
  {
    std::string a;
    for (auto &k : names)
      a += " " + k;
    run("send-keys" + a);
  }
  // The pane's text with its history, trailing blank lines dropped.
  std::string text() const
  {
    std::string cmd = "tmux -L " + socket + " capture-pane -p -J -S -1000 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
      return "";
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
    return normal(out);
  }
  // A terminal keeps no blanks at the ends of its lines: none at a line's
  // end and none at the end of the text.
  static std::string normal(const std::string &s)
  {
    std::string out;
    for (char c : s) {
      if (c == '\n')
        while (!out.empty() && out.back() == ' ')
          out.pop_back();
      out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
      out.pop_back();
    return out;
  }
  // The pane's terminal device.
  std::string tty() const
  {
    std::string cmd = "tmux -L " + socket + " display-message -p '#{pane_tty}' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
      return "";
    char buf[256] = {};
    std::string out = fgets(buf, sizeof buf, p) ? buf : "";
    pclose(p);
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }
  // Waits until the pane shows the text (count times); false at the
  // deadline.
  bool wait_for(const std::string &what, int count = 1, int seconds = 10) const
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string want = normal(what);
    do {
      if (occurrences(text(), want) >= count)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  static int occurrences(const std::string &in, const std::string &what)
  {
    int n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + what.size()))
      n++;
    return n;
  }

  std::string socket;
  bool started = false;
};

#endif
