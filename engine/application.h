// The framework instance of one powered ECU: the DA660 application and its
// simulator, built at every power-on and torn down at every power-off.
#ifndef ENGINE_APPLICATION_H
#define ENGINE_APPLICATION_H

class xt_app;

// The argument vector the engine's application is initialised with: quiet
// (no colours), random seed 0, the command console on the null device.
inline constexpr int engine_argument_count = 6;
extern const char *const engine_arguments[engine_argument_count + 1];

// Records the start time, installs the controller types, makes a new xt_app
// named "Corvala" the current application, initialises it with the engine's
// arguments and gives it an xt_sim (with its cl_gui) whose controller is
// initialised and reset. Prints nothing. Throws std::runtime_error "HC12
// initialization failed", with everything released, when the simulator
// makes no controller.
xt_app *engine_application_start();

// Resets the terminal colours (nothing in the quiet theme), deletes the
// current application with its simulator and controller, and clears the
// pointer. Nothing when there is no current application.
void engine_application_end();

#endif
