// The console program around an application: from the command line through
// the main loop to the end of the process.
#ifndef CONSOLE_PROGRAM_H
#define CONSOLE_PROGRAM_H

class cl_app;
class cl_sim;

// Makes the application the current one under the name, initialises it from
// the command line, builds its simulator with make_sim (bound to the
// application, with an empty gui holder), initialises the simulator (one
// without a controller is told to quit, so the loop returns at once), runs
// the main loop, resets the terminal colours and deletes the application.
// The exit value is the main loop's.
int run_console_program(cl_app *app, const char *name, int argc, const char *const *argv,
                        cl_sim *(*make_sim)(cl_app *));

#endif
