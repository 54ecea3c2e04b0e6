// Terminal attributes: saved before the first change, put back when the
// last holder lets go, at exit and on SIGINT, SIGTERM and SIGHUP.
#ifndef PLATFORM_TERMINAL_H
#define PLATFORM_TERMINAL_H

// Takes a hold on the terminal's present attributes (or, when another
// descriptor already holds the same terminal, on the attributes saved
// then). The first hold installs the exit and signal restorers. False when
// the descriptor is no terminal or the table of holds is full.
bool terminal_hold(int fd);
// Lets go of one hold of the descriptor; the last hold on a terminal puts
// its saved attributes back. False when the descriptor held nothing.
bool terminal_release(int fd);
// Number of holds on the descriptor.
int terminal_holds(int fd);

// Key-by-key console input: no canonical input, echo, signals, extended
// input or flow control; CR is still read as LF and output is still
// processed. 0, or -1 with errno.
int terminal_set_console_raw(int fd);
// A communication line: raw in both directions, 8 bits, no modem control.
int terminal_set_line_raw(int fd);

// Puts every held terminal back (the exit and signal paths use it).
void terminal_restore_all();

#endif
