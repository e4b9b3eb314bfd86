// The picture cache: names from the URL, and downloads that can never write outside the writable dir.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "bridge/RemoteImage.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/FileUtils.h"
#include "engine/scene/Layer.h"
#include "tests/bridge/LoopbackServer.h"
#include "tests/support/Harness.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> listTree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(entry.path().string());
    return names;
}

class RemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writable dir is a child of a directory the test watches, so a write beside it shows.
        writable = harness.dataDir() + "cache/";
        engine::FileUtils::getInstance().setWritablePath(writable);
        const auto png = engine::readFile(engine::FileUtils::getInstance().fullPathForFilename("plist/load/load.png"));
        ASSERT_TRUE(png.has_value());
        picture = *png;
        server.server.Get(R"(/bad/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string kind = req.matches[1];
            if (kind == "missing.png") res.status = 404;
            if (kind != "empty.png") res.set_content("<html>not found</html>", "text/html");
        });
        server.server.Get(R"(/other/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(otherFormats.at(req.matches[1]), "application/octet-stream");
        });
        server.server.Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(picture, "image/png");
        });
        server.start();
    }
    void TearDown() override { engine::HttpClient::destroyInstance(); }

    bool download(const std::string& url) {
        bool stored = false;
        auto* list = engine::Layer::create();
        RemoteImage::httpDownloadImage(
            list, url, [&](engine::HttpClient*, engine::HttpResponse* r) { stored = RemoteImage::store(r); });
        deliverAllAnswers();
        return stored;
    }

    // Bytes of formats the service never sends, which the decoder would still try.
    const std::map<std::string, std::string> otherFormats = {
        // Found by fuzzing: the decoder took it for an SVG picture and leaked while reading it.
        {"svg.png",
         std::string("\x89<svg\n\x1a\n\0\0\0\rIHred.pngH/D\n\x06\0\0\0\xb4\xf4\xae\xc6\0\0\0\x12IDATx"
                     "\x9c"
                     "c\xf8\xcf\xc0\xf0\x1f\x19"
                     "3\x10\x14\0\0a\xed\x17\xe9\x91l\x13\x04\0\0\0\0IEND"
                     "\xae"
                     "B`\x82",
                     75)},
        // A whole 1 x 1 bitmap, which the decoder reads without trouble.
        {"bitmap.png", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"
                                   "\0\0\0\0\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\0\0\xff\0",
                                   58)},
    };
    testing_support::Harness harness;
    std::string writable;
    std::string picture;
    LoopbackServer server;
};

TEST_F(RemoteImageTest, APictureIsCachedUnderTheTextAfterTheLastSlash) {
    const std::string url = server.url("/img/goods/p17.png");
    EXPECT_FALSE(RemoteImage::isCached(url));
    EXPECT_TRUE(download(url));
    EXPECT_EQ(RemoteImage::cachePath(url), writable + "pictures/p17.png");
    EXPECT_TRUE(RemoteImage::isCached(url));
    std::ifstream in(writable + "pictures/p17.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, picture);
    EXPECT_NE(RemoteImage::cachedSprite(url), nullptr);
    EXPECT_TRUE(harness.hasLog("image tag: p17.png, response code: 200"));
}

TEST_F(RemoteImageTest, AUrlWithoutSlashHasNoNameAndIsNotCached) {
    EXPECT_EQ(RemoteImage::cachePath("picture.png"), "");
    EXPECT_TRUE(harness.hasLog("Can not find '/'!!"));
    EXPECT_FALSE(RemoteImage::isCached("picture.png"));
}

TEST_F(RemoteImageTest, HostileUrlsNeverLeaveTheWritableDir) {
    const std::string base = server.url("/img/");
    const std::string hostile[] = {
        base,                                 // empty name
        base + ".",                           // the dir itself
        base + "..",                          // its parent
        server.url("/a/..\\..\\escape.png"),  // Windows separators
        base + std::string("x\0y.png", 7),    // NUL inside the name
        base + std::string(300, 'n'),         // longer than a file name may be
    };
    const auto before = listTree(harness.dataDir());
    for (const auto& url : hostile) {
        harness.clearLog();
        EXPECT_EQ(RemoteImage::cachePath(url), "") << url;
        EXPECT_FALSE(download(url)) << url;
        EXPECT_TRUE(harness.hasLog("image name refused, not cached")) << url;
    }
    EXPECT_EQ(listTree(harness.dataDir()), before);
}

TEST_F(RemoteImageTest, PicturesNamedLikeTheGamesOwnFilesNeverReplaceThem) {
    fs::create_directories(writable);
    const char* own[] = {"guide", "charge_event", "a1classic", "UserDefault.json", "credentials.json"};
    for (const char* name : own) std::ofstream(writable + name) << "kept:" << name;
    for (const char* name : own) {
        EXPECT_TRUE(download(server.url("/img/") + name)) << name;
        const auto kept = engine::readFile(writable + name);
        ASSERT_TRUE(kept.has_value()) << name;
        EXPECT_EQ(*kept, std::string("kept:") + name);
    }
}

TEST_F(RemoteImageTest, OnlyAWholePictureIsCached) {
    struct Case {
        const char* path;
        const char* log;
    } cases[] = {
        {"/bad/missing.png", "response failed"},           // 404 with a body
        {"/bad/empty.png", "no picture in the answer"},    // 200 without one
        {"/bad/page.png", "not a picture, removed"},       // 200 with bytes that do not decode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        harness.clearLog();
        const std::string url = server.url(c.path);
        EXPECT_FALSE(download(url));
        EXPECT_TRUE(harness.hasLog(c.log));
        EXPECT_FALSE(RemoteImage::isCached(url));
        EXPECT_EQ(RemoteImage::cachedSprite(url), nullptr);
    }
    // A damaged file already in the cache goes too, so the placeholder stays.
    fs::create_directories(writable + "pictures");
    std::ofstream(writable + "pictures/broken.png") << "garbage";
    EXPECT_EQ(RemoteImage::cachedSprite(server.url("/img/broken.png")), nullptr);
    EXPECT_FALSE(fs::exists(writable + "pictures/broken.png"));
    // A picture without extent is never divided by.
    EXPECT_EQ(RemoteImage::fitScale(80, 0), 1.f);
    EXPECT_EQ(RemoteImage::fitScale(80, 40), 2.f);
}

TEST_F(RemoteImageTest, OnlyPngJpegAndGifPicturesAreDecoded) {
    for (const auto& [name, bytes] : otherFormats) {
        SCOPED_TRACE(name);
        harness.clearLog();
        const std::string url = server.url("/other/" + name);
        EXPECT_FALSE(download(url));
        EXPECT_TRUE(harness.hasLog("not a picture, removed"));
        EXPECT_FALSE(RemoteImage::isCached(url));
        // Nor is such a file decoded when it is found in the cache.
        fs::create_directories(writable + "pictures");
        std::ofstream(writable + "pictures/" + name, std::ios::binary) << bytes;
        EXPECT_EQ(RemoteImage::cachedSprite(url), nullptr);
        EXPECT_FALSE(fs::exists(writable + "pictures/" + name));
    }
    EXPECT_TRUE(download(server.url("/img/still.png")));
}

TEST_F(RemoteImageTest, FailedDownloadsWriteNothing) {
    EXPECT_FALSE(download("http://127.0.0.1:1/img/a.png"));
    EXPECT_TRUE(harness.hasLog("response failed"));
    EXPECT_FALSE(RemoteImage::isCached("http://127.0.0.1:1/img/a.png"));
    EXPECT_FALSE(RemoteImage::store(nullptr));
    EXPECT_TRUE(harness.hasLog("Response result NULL!!"));
}

}  // namespace
