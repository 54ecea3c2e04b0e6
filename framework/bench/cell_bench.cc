// Cell access speed: reads and writes of a 64 K space over a chip, as the
// CPU makes them, with and without an operator on the cells.
#include <chrono>
#include <cstdio>

#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/uc.h"

namespace {

// Adds nothing to the base operator: its read gets the stored value and its write passes the value
// on. As it is not a cl_hw_operator, its cell leaves the plain path for the chain of virtual
// calls.
struct pass_op : cl_memory_operator
{
  using cl_memory_operator::cl_memory_operator;
};

// Each round makes 0x10000 reads and as many writes, hence the factor 2.0: 2000 rounds are about
// 262 million accesses, so two seconds would give 131.
double mega_accesses_per_second(cl_address_space *rom, unsigned rounds)
{
  auto start = std::chrono::steady_clock::now();
  t_mem sum = 0;
  for (unsigned r = 0; r < rounds; r++)
    for (t_addr a = 0; a < 0x10000; a++) {
      sum += rom->read(a);
      rom->write(a, sum);
    }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // Using the sum after the loop gives the reads a visible result.
  if (sum == 0x12345678)
    printf(" ");
  return 2.0 * rounds * 0x10000 / took.count() / 1e6;
}

}  // namespace

int main()
{
  cl_uc uc(nullptr);
  cl_address_space *rom = new cl_address_space("rom", 0, 0x10000, 8);
  rom->init();
  uc.address_spaces->add_memory(rom);
  cl_memory_chip *chip = new_memory_chip("rom_chip", 0x400000, 8, 0);
  uc.memchips->add_memory(chip);
  cl_address_decoder *d = new cl_address_decoder(rom, chip, 0, 0xFFFF, 0);
  rom->get_decoders()->add(d);
  d->activate(nullptr);

  printf("plain cells:        %8.1f M accesses/s\n", mega_accesses_per_second(rom, 2000));
  // The cells now take the chain path.
  for (t_addr a = 0; a < 0x10000; a++)
    rom->get_cell(a)->append_operator(new pass_op(rom->get_cell(a)));
  printf("one operator each:  %8.1f M accesses/s\n", mega_accesses_per_second(rom, 500));
  return 0;
}
