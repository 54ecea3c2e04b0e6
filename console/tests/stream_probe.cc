// Makes standard input an interactive stream echoing to standard output,
// says so, then ends by exit ("exit") or waits for a signal.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console/stream.h"

int main(int argc, char **argv)
{
  cl_f *in = new_fd_io(0, "r");
  cl_f *out = new_fd_io(1, "w");
  if (in->type != F_CONSOLE || in->interactive(out) != 0)
    return 2;
  out->write_str("raw\n");
  if (argc > 1 && strcmp(argv[1], "exit") == 0)
    exit(0);
  for (;;)
    pause();
}
