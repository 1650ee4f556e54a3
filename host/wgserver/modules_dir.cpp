/*
** The module directory that the build put the module libraries in.
*/
#include "wgserver/command.h"

namespace wgs {

std::filesystem::path default_modules_dir() { return WGSERVER_MODULES_DIR; }

}  // namespace wgs
