// Wiring of the desktop host for the game's main(): picks the service URL and installs the desktop
// Java side for SystemData.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop/DesktopJavaSide.h"

namespace DesktopHost {

// The service base URL from "--service URL" or "--service=URL" among the arguments, else from
// KESTROVA_SERVICE_URL, else the built-in local default stays. Returns the URL in use.
std::string configureServiceUrl(int argc, const char* const* argv);

// configureServiceUrl, then a DesktopJavaSide on dataDir (ending with '/') installed as SystemData's
// Java side. The returned side is also held by SystemData.
std::shared_ptr<DesktopJavaSide> install(int argc, const char* const* argv, const std::string& dataDir,
                                         const std::string& appVersion);

}  // namespace DesktopHost
