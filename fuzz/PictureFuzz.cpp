// A remote picture from a hostile or broken server: the input up to its first line feed is the name
// the URL ends with, the rest the picture's bytes, as an HTTP 200 answer to the picture's request.
// The cache stores it, the engine decodes it, a sprite shows it. Must never crash, hang, read out of
// bounds, leak, or write anywhere but the picture folder inside the writable dir.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VisibleRect.h"
#include "bridge/RemoteImage.h"
#include "engine/base/Ref.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "fuzz/ScreenHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string name = cut == std::string::npos ? std::string("picture.png") : input.substr(0, cut);
    const std::string bytes = cut == std::string::npos ? input : input.substr(cut + 1);
    const std::string url = "http://127.0.0.1/pictures/" + name;

    const std::string path = RemoteImage::cachePath(url);
    const std::string folder = VisibleRect::getImageDir();
    // The one place a picture may be written: a plain file directly inside the picture folder, which
    // is inside the writable dir.
    if (!path.empty()) {
        const std::string rest = path.substr(folder.size());
        if (path.compare(0, folder.size(), folder) != 0 ||
            folder.compare(0, host.dataDir().size(), host.dataDir()) != 0 || rest.empty() || rest == "." ||
            rest == ".." || rest.find('/') != std::string::npos)
            std::abort();
    }

    engine::RefPtr<engine::HttpRequest> request(engine::HttpRequest::create());
    request->setUrl(url);
    request->setTag(VisibleRect::getImageName(url));
    engine::RefPtr<engine::HttpResponse> response(new engine::HttpResponse(request.get()));
    response->release();
    response->setSucceed(true);
    response->setResponseCode(200);
    response->setResponseData(std::vector<char>(bytes.begin(), bytes.end()));
    const bool stored = RemoteImage::store(response.get());
    if (engine::Sprite* sprite = RemoteImage::cachedSprite(url)) sprite->getContentSize();
    if (stored != RemoteImage::isCached(url) && !path.empty()) std::abort();

    // The next input starts with an empty cache.
    if (!path.empty()) {
        engine::TextureCache::getInstance().removeTextureForKey(path);
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
