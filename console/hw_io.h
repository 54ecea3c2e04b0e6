// Display consoles: the terminal of a hardware element, which reads it key
// by key and draws its own screen on it.
#ifndef CONSOLE_HW_IO_H
#define CONSOLE_HW_IO_H

#include "console/console.h"

class cl_hw;

class cl_hw_io : public cl_console
{
public:
  // Without streams: the element's new_io attaches them later.
  cl_hw_io(cl_hw *element, cl_app_base *the_app);
  ~cl_hw_io() override;
  int init() override;

  void print_prompt() override {}
  // Keeps the program running only on a terminal.
  bool counted() override;
  int process_input(cl_cmdset *cmdset) override;
  cl_hw *display_element() override { return hw; }
  void forget_element() override { hw = nullptr; }
  void return_to_console() override;
  void attach_to_hw(cl_hw *element) override;

  cl_hw *hw;   // not owned
};

// The port display's console.
class cl_port_io : public cl_hw_io
{
public:
  using cl_hw_io::cl_hw_io;
  int init() override;
};

// The display console of the kind ("plain", "port", "serial") for the
// element; null for any other kind.
cl_console_base *new_hw_io(cl_app_base *app, cl_hw *element, const char *kind);

#endif
