// A vehicle source that reaches into the MCU.
  # include <mcu/controller.h>
