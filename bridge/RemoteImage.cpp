#include "bridge/RemoteImage.h"

#include <filesystem>
#include <fstream>

#include "app/VisibleRect.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr long kHttpOk = 200;

// Whether the file starts like one of the formats the service sends (PNG, JPEG, GIF). The decoder
// would try a dozen more on bytes from outside, some of which leak or worse on a hostile file.
bool hasPictureSignature(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[6] = {};
    in.read(head, sizeof head);
    const std::string start(head, static_cast<std::size_t>(in.gcount()));
    return start.rfind("\x89PNG\r\n", 0) == 0 || start.rfind("\xFF\xD8\xFF", 0) == 0 ||
           start.rfind("GIF87a", 0) == 0 || start.rfind("GIF89a", 0) == 0;
}

// Whether the file decodes as a picture; one that does not is removed (and its texture forgotten).
bool keepIfPicture(const std::string& path) {
    engine::TextureCache& textures = engine::TextureCache::getInstance();
    if (hasPictureSignature(path) && textures.addImage(path)) return true;
    engine::log("not a picture, removed: %s", path.c_str());
    textures.removeTextureForKey(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
}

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
    return name.empty() ? std::string() : VisibleRect::getImageDir() + name;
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
    const std::string& bytes = response->getResponseDataString();
    RETURN_IF(response->getResponseCode() != kHttpOk || bytes.empty(), false, "no picture in the answer: %s",
              request->getTag().c_str());
    std::error_code ec;
    std::filesystem::create_directories(VisibleRect::getImageDir(), ec);
    // The texture of an older file under this path would otherwise be shown instead of the new one.
    engine::TextureCache::getInstance().removeTextureForKey(path);
    if (!engine::writeFileAtomically(path, bytes)) return false;
    return keepIfPicture(path);
}

engine::Sprite* RemoteImage::cachedSprite(const std::string& url) {
    if (!isCached(url)) return nullptr;
    const std::string path = cachePath(url);
    if (!keepIfPicture(path)) return nullptr;
    return engine::Sprite::create(path);
}
