// Services of the host system for the emulator's start-up: the program's own
// path, random bytes from the kernel, and opening a URL in the desktop's browser.
#ifndef PLATFORM_HOST_H
#define PLATFORM_HOST_H

#include <cstddef>
#include <string>

// The full path of the running executable (from /proc/self/exe); empty when it
// cannot be read.
std::string executable_path();

// Fills the buffer with bytes of the kernel's random generator (getrandom(2)),
// waiting for it to be seeded and retrying interrupted calls. False when the
// generator fails.
bool random_bytes(void *buffer, std::size_t count);

// Starts "xdg-open" with the URL as its only argument, found on PATH, without a
// shell, its standard streams on /dev/null; only when DISPLAY or WAYLAND_DISPLAY
// names a display. The child is reaped in the background. True when a child was
// started.
bool open_browser(const std::string &url);

#endif
