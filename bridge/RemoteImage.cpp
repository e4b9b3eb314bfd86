#include "bridge/RemoteImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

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

// A remote picture fills a list cell (the service's are 96 x 96). The decoder allocates what the
// header declares before it reads a row, so a few hundred bytes claiming 30000 x 30000 would take
// gigabytes; a side longer than this is refused unread.
constexpr std::uint32_t kMaxPictureSide = 4096;

std::uint32_t byteAt(const std::string& b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}

// The width and height the header of a PNG or JPEG file declares; false for any other format, or a
// header cut short. The decoder would try a dozen more formats on bytes from outside, some of which
// leak on a hostile file. GIF is among those refused: its decoder frees memory it never allocated on
// compressed data that no header check can vet (found by fuzzing), and the service's pictures are PNG.
bool declaredSizes(const std::string& b, std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes) {
    if (b.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
        if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return false;
        sizes.emplace_back(byteAt(b, 16) << 24 | byteAt(b, 17) << 16 | byteAt(b, 18) << 8 | byteAt(b, 19),
                           byteAt(b, 20) << 24 | byteAt(b, 21) << 16 | byteAt(b, 22) << 8 | byteAt(b, 23));
        return true;
    }
    if (b.rfind("\xFF\xD8\xFF", 0) == 0) {
        // Segments up to the frame header (SOF0 to SOF15 but DHT, JPG and DAC): length, precision,
        // height, width.
        for (std::size_t i = 2; i + 4 <= b.size();) {
            if (byteAt(b, i) != 0xFF) return false;
            const std::uint32_t marker = byteAt(b, i + 1);
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA) return false;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                i += 2;
                continue;
            }
            const bool frame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > b.size()) return false;
                sizes.emplace_back(byteAt(b, i + 7) << 8 | byteAt(b, i + 8),
                                   byteAt(b, i + 5) << 8 | byteAt(b, i + 6));
                return true;
            }
            i += 2 + (byteAt(b, i + 2) << 8 | byteAt(b, i + 3));
        }
        return false;
    }
    return false;
}

bool isAcceptablePicture(const std::string& path) {
    const std::optional<std::string> bytes = engine::readFile(path);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    if (!bytes || !declaredSizes(*bytes, sizes)) return false;
    for (const auto& [w, h] : sizes) {
        // No format has a picture without extent.
        RETURN_IF(w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide, false,
                  "picture of %u x %u refused: %s", w, h, path.c_str());
    }
    return true;
}

// Whether the file decodes as a picture; one that does not is removed (and its texture forgotten).
bool keepIfPicture(const std::string& path) {
    engine::TextureCache& textures = engine::TextureCache::getInstance();
    // Checked and decoded once: every cell fill of a scrolling list asks again. store() forgets the
    // texture before it writes a new file under the path.
    if (textures.getTextureForKey(path)) return true;
    if (isAcceptablePicture(path) && textures.addImage(path)) return true;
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
