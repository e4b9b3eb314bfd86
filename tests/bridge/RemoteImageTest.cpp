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
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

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
        const auto png =
            engine::readFile(engine::FileUtils::getInstance().fullPathForFilename("plist/load/load.png"));
        ASSERT_TRUE(png.has_value());
        picture = *png;
        server.server.Get(R"(/bad/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string kind = req.matches[1];
            if (kind == "missing.png") res.status = 404;
            if (kind != "empty.png") res.set_content("<html>not found</html>", "text/html");
        });
        // Found by fuzzing: a GIF with a sound header whose compressed data made the decoder free
        // memory it never allocated.
        const auto lzw = engine::readFile(std::string(KESTROVA_BRIDGE_FIXTURES) + "/gif-lzw-data.gif");
        ASSERT_TRUE(lzw.has_value());
        otherFormats["lzw-data.gif"] = *lzw;
        server.server.Get(R"(/other/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            const auto other = otherFormats.find(name);
            res.set_content(other != otherFormats.end() ? other->second : oversized.at(name).bytes,
                            "application/octet-stream");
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

    // Bytes of formats the service never sends, which the decoder would still try. GIF among them:
    // each of these GIFs made its decoder leak, allocate gigabytes or free memory it never allocated.
    std::map<std::string, std::string> otherFormats = {
        // Found by fuzzing: the decoder took it for an SVG picture and leaked while reading it.
        {"svg.png",
         std::string("\x89<svg\n\x1a\n\0\0\0\rIHred.pngH/D\n\x06\0\0\0\xb4\xf4\xae\xc6\0\0\0\x12IDATx"
                     "\x9c"
                     "c\xf8\xcf\xc0\xf0\x1f\x19"
                     "3\x10\x14\0\0a\xed\x17\xe9\x91l\x13\x04\0\0\0\0IEND"
                     "\xae"
                     "B`\x82",
                     75)},
        // Found by fuzzing: a GIF whose LZW code size (103) is beyond the format's 8, for which the
        // decoder asked for 5.4 GB.
        {"lzw.gif",
         std::string(
             "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00\x2c\x00\x20\x2c"
             "\x00"
             "\x00\x01\x00\x01\x2e\x67\x69\x66\x0a\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xff"
             "\x00\x00\x00\x00\x00\x2c\x00\x01\x00\x00\x00\x63\xf8\xcf\xc0\xf0\x1f\x19\x33\x10\x14\x00\x00"
             "\x00"
             "\x02\xc0\x4e\xae\x42\x60\x82",
             78)},
        // Found by fuzzing: a GIF image without any colour table, for which the decoder freed memory
        // it never allocated.
        {"uncoloured.gif",
         std::string(
             "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x00\x00\x00\x2c\x31\x00\x00\x00\xa3\x01\x00\x01"
             "\x00\x00\x02\xff\x02\x44\x01\x00\x3b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xde"
             "\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde"
             "\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde"
             "\xde\x00\x00\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\x4e\x47\x0d\x0a\x1a\x0a\x00\x00"
             "\x00\x0d\x01\x00\x00\xff\x00\x00\x29\x75\x30\x00\x00\x75\x30\x08\x06\x00\xff\xff\xff\x33"
             "\x00\x00\x66\x27\xf8\xba\x00\x00\x01\xe8\x49\x44\x41\x54\x78\x9c\xed\xc1\x31\x01\x00\x00"
             "\x00\xc2\xa0\xf5\x4f\x6d\x0c\x1f\xa0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x75\x30\x08\x06\x00\x00\x00\x66\x27\xf8\xba\x00\x00\x01\xe8\x49\x44\x41\x54\x78\x9c"
             "\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\xf5\x4f\x6d\x0c\x1f\xa0\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x00\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde"
             "\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde"
             "\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde"
             "\xde\x1e\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\xde\x00\x00\xa9\xa9\xa9\xa9\xa9"
             "\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\x6a\xff\xd9\xa9\xa9\xa9\xa9"
             "\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9"
             "\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9"
             "\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9"
             "\xa9\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
             "\x00\x00\x00\x00\x00\x00\x27\x00\x00\x01\x00\x01\x00",
             519)},
        // Found by fuzzing: a GIF image whose LZW code size is 0, for which the decoder freed memory it
        // never allocated.
        {"code0.gif", std::string("\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00"
                                  "\x00\x2c\x00\x00\x00\x00\x01\x00\x02\x02\x00\x00\x01\x44\x01\x00\x3b",
                                  35) +
                          std::string(119, '\x93')},
        // Found by fuzzing: an image of height 0, for which the decoder took over 2 GB.
        {"flat.gif",
         std::string(
             "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xff\x89\x50\x00\x00\x00\x2c\x6a\x2e"
             "\x01\x00\x00\x01\x00\x00\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00\x2c\x00\x01"
             "\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x28\x6a\x70\x67\x0a\xff\xd8\xff\xff\x1e\x2c"
             "\x10\xe0\x00\x14\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\xff\xff\xff\xff"
             "\xff\xff\xd9",
             91)},
        // A 16 x 16 screen holding a 40000 x 40000 image.
        {"huge.gif",
         std::string(
             "GIF89a\x10\0\x10\0\x80\0\0\0\0\0\xff\xff\xff\x2c\0\0\0\0\x40\x9c\x40\x9c\0\x02\x02\x44\x01\0;",
             35)},
        // A whole 1 x 1 bitmap, which the decoder reads without trouble.
        {"bitmap.png", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"
                                   "\0\0\0\0\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\0\0\xff\0",
                                   58)},
    };
    // Headers declaring more than a cell could ever show; the decoder would allocate it all first.
    struct Oversized {
        std::string bytes;
        const char* log;
    };
    const std::map<std::string, Oversized> oversized = {
        {"huge.png",
         {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0\x66\x27\xf8\xba"
                      "\0\0\0\0IEND"
                      "\xae"
                      "B`\x82",
                      45),
          "picture of 30000 x 30000 refused"}},
        // A whole picture the decoder reads, one pixel wider than allowed.
        {"wide.png",
         {std::string(
              "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x10\x01\x00\x00\x00"
              "\x01\x08\x06\x00\x00\x00\xb1\xe3\x00\x42\x00\x00\x00\x27\x49\x44\x41\x54\x78\xda\xed\xc1\x31"
              "\x01\x00\x00\x00\xc2\xa0\xf5\x4f\x6d\x0d\x0f\xa0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x80\x0b\x03\x40\x05\x00\x01\x7d\x99\x7a\x1d\x00\x00\x00\x00\x49\x45\x4e\x44"
              "\xae\x42\x60\x82",
              96),
          "picture of 4097 x 1 refused"}},
        {"huge.jpg",
         {std::string(
              "\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xc0\0\x11\x08\x75\x30\x75\x30\x03"
              "\x01\x22\0\x02\x11\x01\x03\x11\x01\xff\xd9",
              41),
          "picture of 30000 x 30000 refused"}},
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
        {"/bad/missing.png", "response failed"},         // 404 with a body
        {"/bad/empty.png", "no picture in the answer"},  // 200 without one
        {"/bad/page.png", "not a picture, removed"},     // 200 with bytes that do not decode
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

TEST_F(RemoteImageTest, OnlyPngAndJpegPicturesAreDecoded) {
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

TEST_F(RemoteImageTest, PicturesDeclaringMoreThanACellCouldShowAreRefusedUnread) {
    for (const auto& [name, picture] : oversized) {
        SCOPED_TRACE(name);
        harness.clearLog();
        const std::string url = server.url("/other/" + name);
        EXPECT_FALSE(download(url));
        EXPECT_TRUE(harness.hasLog(picture.log));
        EXPECT_FALSE(harness.hasLog("texture: cannot load"));
        EXPECT_FALSE(RemoteImage::isCached(url));
    }
}

TEST_F(RemoteImageTest, FailedDownloadsWriteNothing) {
    EXPECT_FALSE(download("http://127.0.0.1:1/img/a.png"));
    EXPECT_TRUE(harness.hasLog("response failed"));
    EXPECT_FALSE(RemoteImage::isCached("http://127.0.0.1:1/img/a.png"));
    EXPECT_FALSE(RemoteImage::store(nullptr));
    EXPECT_TRUE(harness.hasLog("Response result NULL!!"));
}

}  // namespace
