#include "engine/cockpit.h"

#include <utility>

NativeCockpit::NativeCockpit(std::filesystem::path root_folder) : NativeCockpitHead{std::move(root_folder), {}, {}, {}}
{
}
