/*
 * Hands the arguments after the program name to validate_main, with image_scenario as the run.
 */
#include <iostream>
#include <string>
#include <vector>

#include "validate/entry.h"
#include "validate/scenario.h"

int main(int argc, char** argv)
{
  return validate_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, image_scenario);
}
