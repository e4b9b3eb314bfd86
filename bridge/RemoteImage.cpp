#include "bridge/RemoteImage.h"

#include "app/VisibleRect.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/FileUtils.h"

namespace {

constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

std::string RemoteImage::cacheName(const std::string& url) {
    const std::string name = VisibleRect::getImageName(url);
    const bool refused = name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes ||
                         name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
                         name.find('/') != std::string::npos;
    RETURN_IF(refused, std::string(), "image name refused, not cached: %s", url.c_str());
    return name;
}

std::string RemoteImage::cachePath(const std::string& url) {
    const std::string name = cacheName(url);
    return name.empty() ? std::string() : engine::FileUtils::getInstance().getWritablePath() + name;
}

bool RemoteImage::isCached(const std::string& url) {
    const std::string path = cachePath(url);
    return !path.empty() && VisibleRect::fileIsExsit(path);
}

void RemoteImage::httpDownloadImage(engine::Ref* target, const std::string& url,
                                    engine::HttpResponseCallback callback) {
    auto* request = engine::HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setTag(VisibleRect::getImageName(url));
    request->setResponseCallback(target, std::move(callback));
    engine::HttpClient::getInstance()->send(request);
}

bool RemoteImage::store(engine::HttpResponse* response) {
    RETURN_IF(!response, false, "Response result NULL!!");
    if (!response->isSucceed()) {
        engine::log("response failed");
        engine::log("error buffer: %s", response->getErrorBuffer().c_str());
        return false;
    }
    const engine::HttpRequest* request = response->getHttpRequest();
    engine::log("image tag: %s, response code: %ld", request ? request->getTag().c_str() : "",
                response->getResponseCode());
    const std::string path = request ? cachePath(request->getUrl()) : std::string();
    if (path.empty()) return false;
    return engine::writeFileAtomically(path, response->getResponseDataString());
}
