// A framework header that reaches up into the console.
#include "console/app.h"
