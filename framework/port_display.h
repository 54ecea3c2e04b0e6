// Display elements: the register display and the port display, which
// draws up to 16 ports bit by bit and lets keys toggle input bits.
#ifndef FRAMEWORK_PORT_DISPLAY_H
#define FRAMEWORK_PORT_DISPLAY_H

#include <cstdint>

#include "framework/hw.h"

// One port of the port display: given as a description, kept as a record.
class cl_port_data : public cl_base
{
public:
  cl_port_data() {}
  int init() override;

  cl_memory_cell *cell_out = nullptr;   // output value; null: record unused
  cl_memory_cell *cell_in = nullptr;    // pins, toggled by the keys
  cl_memory_cell *cell_dir = nullptr;   // a set bit marks an output; may be null
  uint32_t cache_out = 0;
  uint32_t cache_in = 0;
  uint32_t cache_dir = 0;
  chars keyset;                         // one key per bit, highest first; blank: none
  int basx = 0;                         // column of the block
  int basy = 0;                         // row of the name
  int width = 0;                        // bits shown
};

class cl_port_ui : public cl_hw
{
public:
  static constexpr int port_count = 16;

  cl_port_ui(cl_uc *auc, int aid = 0, int anumber = 0, const char *aname = "dport");

  void make_io() override;
  void new_io(cl_f *input, cl_f *output) override;
  void draw_frame() override;
  void update_display(bool force) override;
  bool handle_key(int key) override;
  // False for an index above 15 or a record in use.
  virtual bool add_port(cl_port_data *description, int index);

  cl_port_data pd[port_count];
  int act_port;   // selected record, -1 until a port is added
};

// Shows the controller's registers as its information.
class cl_dreg : public cl_hw
{
public:
  cl_dreg(cl_uc *auc, int aid = 0, int anumber = 0, const char *aname = "dreg")
    : cl_hw(auc, aid, anumber, aname) {}
  void print_info(cl_console_base *con) override;
};

#endif
