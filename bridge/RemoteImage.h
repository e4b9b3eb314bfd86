// Download-and-cache of the pictures of the list screens. A picture is cached in the writable
// directory under the text after the URL's last '/'. A name that could leave that directory or is not
// a plain file name (empty, ".", "..", with '\' or NUL, longer than 255 bytes) is refused: the picture
// is then never cached and the cell keeps its placeholder.
#pragma once

#include <string>

#include "engine/net/HttpRequest.h"

namespace engine {
class HttpResponse;
}

class RemoteImage {
public:
    // The cache file name; "" (logged) when refused.
    static std::string cacheName(const std::string& url);
    // Writable directory + cacheName(url); "" when the name is refused.
    static std::string cachePath(const std::string& url);
    // Whether the picture of url is in the cache.
    static bool isCached(const std::string& url);

    // GET url, tag = the image name, target held until the answer is delivered.
    static void httpDownloadImage(engine::Ref* target, const std::string& url,
                                  engine::HttpResponseCallback callback);
    // The shared part of every image answer: logs the outcome and, on success, writes the body to the
    // cache path of the request URL (replacing an old file). True when the file was written.
    static bool store(engine::HttpResponse* response);
};
