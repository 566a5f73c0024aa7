// The gateway client libraries built into the program, in the order they are written.
#pragma once

#include "apps/sms/startup/startup.h"

#include <vector>

namespace sms {

const std::vector<EmbeddedFile>& embeddedLibraries();

} // namespace sms
