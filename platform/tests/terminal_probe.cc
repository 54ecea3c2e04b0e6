// Takes standard input (a terminal) into key-by-key mode, says so, then
// ends by exit ("exit") or waits for a signal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/terminal.h"

int main(int argc, char **argv)
{
  if (!terminal_hold(0) || terminal_set_console_raw(0) != 0)
    return 2;
  printf("raw\n");
  fflush(stdout);
  if (argc > 1 && strcmp(argv[1], "exit") == 0)
    exit(0);
  for (;;)
    pause();
}
