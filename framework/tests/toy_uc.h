// A toy controller of four opcodes over a 128-byte code space, run through
// the controller base's handler-table dispatch:
//   00     NOP            1 cycle
//   01     jump to itself 1 cycle
//   02 nn  invalid        fetches its operand, answers "invalid instruction"
//   03 nn  store 0x55 at nn, 3 cycles
#ifndef FRAMEWORK_TESTS_TOY_UC_H
#define FRAMEWORK_TESTS_TOY_UC_H

#include <initializer_list>

#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/sim.h"
#include "framework/uc.h"

namespace toy {

inline int op_nop(cl_uc *, t_mem) { return resGO; }

inline int op_self(cl_uc *uc, t_mem)
{
  uc->PC = uc->instPC;
  return resGO;
}

inline int op_bad(cl_uc *uc, t_mem)
{
  uc->fetch();
  return resINV_INST;
}

inline int op_store(cl_uc *uc, t_mem)
{
  t_mem a = uc->fetch();
  uc->rom()->write(a, 0x55);
  uc->tick(2);
  return resGO;
}

inline const uc_handler table[256] = { op_nop, op_self, op_bad, op_store };

struct controller : cl_uc
{
  explicit controller(cl_sim *s) : cl_uc(s) {}
  void make_memories() override
  {
    rom_space = new cl_address_space("rom", 0, 0x80, 8);
    rom_space->init();
    address_spaces->add_memory(rom_space);
    cl_memory_chip *chip = new_memory_chip("rom_chip", 0x80, 8, 0);
    memchips->add_memory(chip);
    auto *d = new cl_address_decoder(rom_space, chip, 0, 0x7F, 0);
    rom_space->get_decoders()->add(d);
    d->activate(nullptr);
  }
  int run_instruction() override { return run_from_handler_table(table); }
  int irq_priority(int nr) override { return nr; }
  bool interrupts_enabled() override { return ie; }
  void load(std::initializer_list<t_mem> bytes, t_addr at = 0)
  {
    for (t_mem b : bytes)
      rom()->set(at++, b);
  }
  bool ie = true;
};

struct simulator : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new toy::controller(this); }
  toy::controller *toy() { return static_cast<toy::controller *>(uc()); }
};

}  // namespace toy

#endif
