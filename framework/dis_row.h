// One row of a disassembler table, as the controller base and the CPU cores
// read it.
#ifndef FRAMEWORK_DIS_ROW_H
#define FRAMEWORK_DIS_ROW_H

#include <cstdint>

struct dis_row
{
  uint64_t code;         // byte the row describes (page 0x18: the second byte)
  uint64_t mask;         // AND-mask applied to the byte before comparing with code
  char branch;           // branch kind for the framework's queries
  int8_t length;         // bytes, or -N for an indexed form (postbyte is byte N)
  const char *mnemonic;  // format text; referred to, never copied; null ends a table
  uint8_t is_call;       // 1 for "JSR ", "BSR " and "CALL " rows
  uint8_t spare_flag;    // 1 in every row built at run time; nothing reads it
};

#endif
