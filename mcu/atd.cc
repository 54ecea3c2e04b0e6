// The AD converter: conversion sequences over fixture cells 1-8.
#include "mcu/peripheral_block.h"

void xt_boot_hw::atd_reset() { atd = {}; }

uint8_t xt_boot_hw::atd_read(unsigned offset) { return reg(offset); }

uint8_t xt_boot_hw::atd_write(unsigned offset, uint8_t value)
{
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::adc_start_sequence(bool) {}

void xt_boot_hw::atd_advance(uint32_t) {}
