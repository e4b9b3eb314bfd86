/*
 * Settles the service URL first, then builds the desktop Java side and hands it to SystemData, so
 * both are in place once install returns.
 */
#include "platform/desktop/DesktopHost.h"

#include <cstring>

#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"

namespace DesktopHost {

std::string configureServiceUrl(int argc, const char* const* argv) {
    const char* fromFlag = nullptr;
    for (int i = 1; i < argc; ++i) {
        // The last flag given wins. The ++i steps over the value so that it is not read as a flag,
        // and "--service" as the very last argument is ignored.
        if (std::strcmp(argv[i], "--service") == 0 && i + 1 < argc)
            fromFlag = argv[++i];
        else if (std::strncmp(argv[i], "--service=", 10) == 0)
            fromFlag = argv[i] + 10;
    }
    // An empty value, as in "--service=", counts as no flag.
    if (fromFlag && *fromFlag)
        ServiceClient::setBaseUrl(fromFlag);
    else
        ServiceClient::setBaseUrlFromEnvironment();
    engine::log("game service at %s", ServiceClient::getBaseUrl().c_str());
    return ServiceClient::getBaseUrl();
}

std::shared_ptr<DesktopJavaSide> install(int argc, const char* const* argv, const std::string& dataDir,
                                         const std::string& appVersion) {
    configureServiceUrl(argc, argv);
    DesktopJavaSide::Options options;
    options.dataDir = dataDir;
    options.appVersion = appVersion;
    auto side = std::make_shared<DesktopJavaSide>(options);
    SystemData::setJavaSide(side);
    return side;
}

}  // namespace DesktopHost
