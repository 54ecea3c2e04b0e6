// The one place where the model's report lines are formatted. Formats are
// always literals of this folder, never text from outside.
#pragma once

#include "mcu/reports.h"

xt_line xt_format_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
