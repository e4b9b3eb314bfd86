// Download-and-cache of the pictures of the list screens. A picture is cached under the text after
// the URL's last '/', in a folder of its own inside the writable directory, so that a picture named
// like a save or settings file can never replace one. A name that could leave that folder or is not
// a plain file name (empty, ".", "..", with '\' or NUL, longer than 255 bytes) is refused: the picture
// is then never cached and the cell keeps its placeholder.
#pragma once

#include <string>

#include "engine/net/HttpRequest.h"

namespace engine {
class HttpResponse;
class Sprite;
}  // namespace engine

class RemoteImage {
public:
    // The cache file name; "" (logged) when refused.
    static std::string cacheName(const std::string& url);
    // VisibleRect::getImageDir() + cacheName(url); "" when the name is refused.
    static std::string cachePath(const std::string& url);
    // Whether the picture of url is in the cache.
    static bool isCached(const std::string& url);

    // GET url, tag = the image name, target held until the answer is delivered.
    static void httpDownloadImage(engine::Ref* target, const std::string& url,
                                  engine::HttpResponseCallback callback);
    // The shared part of every image answer: logs the outcome and, for an HTTP 200 answer with a
    // non-empty body, writes it to the cache path of the request URL (temp file and rename). Bytes that
    // are not a PNG, JPEG or GIF picture that decodes, or whose header declares a side over 4096, are
    // removed again without being decoded. True when a picture is now cached.
    static bool store(engine::HttpResponse* response);

    // A sprite of the cached picture of url; null when none is cached. A cached file that no longer
    // decodes is removed, so the caller's placeholder stays and a later download may replace it.
    static engine::Sprite* cachedSprite(const std::string& url);
    // Scale factors that fit a picture of `size` into `box`; 1 along an axis the picture has no extent
    // on (a zero-sized picture is never divided by).
    static float fitScale(float box, float size) { return size > 0 ? box / size : 1.f; }
};
