// The page registers of the HC12 memory-expansion scheme, as the hardware
// element "cpu": PPAGE, DPAGE, EPAGE and WINDEF at 0x35, 0x34, 0x36 and 0x37
// of the code space. The values live in those cells; the element publishes
// them as variables, clears them at reset, prints them and gives CALL and RTC
// the program page. No address decoding depends on them.
#pragma once

#include "framework/hw.h"

class cl_m68hc12;

class cl_hc12_cpu : public cl_hw
{
public:
  explicit cl_hc12_cpu(cl_m68hc12 *auc);

  int init() override;
  void reset() override;
  void print_info(cl_console_base *con) override;
  bool tick_is_empty() const override { return true; }   // the base's tick

  // The program page through the PPAGE cell (its operators run).
  virtual void write_ppage(t_mem value);
  virtual t_mem read_ppage();

  cl_m68hc12 *controller;
  cl_memory_cell *ppage = nullptr;
  cl_memory_cell *dpage = nullptr;
  cl_memory_cell *epage = nullptr;
  cl_memory_cell *windef = nullptr;
};
