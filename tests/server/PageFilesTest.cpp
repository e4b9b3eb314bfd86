// The browser build's files, served by the game listener under /play/ from its web root only: plain
// names of the page's own types, never a path out of the directory, never a hidden or other file, and
// no cross-origin permission on any answer (the page calls the service from its own origin).
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "tests/server/ServiceHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace servicetest;

// The directory tree the tests serve from. dir is declared before root because root is built from
// its path, and members are initialised in the order they are declared.
struct PageRoot {
    ScratchDir dir;
    std::string root = dir.path() + "/web";
    PageRoot() {
        fs::create_directories(root + "/sub");
        write(root + "/kestrova.html", "<!doctype html>page");
        // The length is given because the bytes begin with a zero, where a plain C string would
        // end and leave the file empty.
        write(root + "/kestrova.wasm", std::string("\0asm\1\0\0\0", 8));
        write(root + "/kestrova.js", "var Module;");
        write(root + "/kestrova.data", "packed");
        // These four must not be served: a hidden name, another type, a file in a subdirectory and
        // one beside the root. Each has its own text, so a leak can be recognised in an answer's
        // body.
        write(root + "/.secret.html", "hidden");
        write(root + "/notes.txt", "not the page's");
        write(root + "/sub/inner.html", "below");
        write(dir.path() + "/outside.html", "outside the root");
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

service::HttpOptions withRoot(const std::string& root) {
    service::HttpOptions o;
    o.logRefusals = false;
    o.webRoot = root;
    return o;
}

}  // namespace

TEST(PageFiles, ThePagesFilesAreServedWithTheirTypesAndNoCrossOriginPermission) {
    PageRoot page;
    TestService svc(servicetest::testConfigJson(), withRoot(page.root));
    httplib::Client c("127.0.0.1", svc.port);
    const struct {
        const char* name;
        const char* type;
        std::string bytes;
    } files[] = {
        {"kestrova.html", "text/html; charset=utf-8", "<!doctype html>page"},
        {"kestrova.js", "text/javascript; charset=utf-8", "var Module;"},
        {"kestrova.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
        {"kestrova.data", "application/octet-stream", "packed"},
    };
    for (const auto& f : files) {
        // The Origin header makes this look like a call from a page of another site, the case in
        // which a server would add a cross-origin permission.
        httplib::Headers origin = {{"Origin", "http://elsewhere.example"}};
        const auto r = c.Get(std::string("/play/") + f.name, origin);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, 200) << f.name;
        EXPECT_EQ(r->body, f.bytes) << f.name;
        EXPECT_EQ(r->get_header_value("Content-Type"), f.type) << f.name;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << f.name;
        EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << f.name;
    }
    // A method answer carries no cross-origin permission either.
    const auto m = c.Post("/TestService.svc/GetVersionAndNotice", {{"Origin", "http://elsewhere.example"}},
                          "{}", "application/json");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->has_header("Access-Control-Allow-Origin"));
}

TEST(PageFiles, NamesOutsideTheRootHiddenOrOfOtherTypesAre404) {
    PageRoot page;
    TestService svc(servicetest::testConfigJson(), withRoot(page.root));
    httplib::Client c("127.0.0.1", svc.port);
    // Each target tests a different rule. inner.html has an allowed type and lies below the root,
    // yet only plain names are served. "%2e%2e" is ".." in encoded form, and the double slash
    // leaves a name that starts at the file system's root.
    for (const char* target : {"/play/../outside.html", "/play/%2e%2e/outside.html", "/play/sub/inner.html",
                               "/play/.secret.html", "/play/notes.txt", "/play/", "/play/missing.html",
                               "/play/sub", "/play/kestrova.html/", "/play//etc/passwd.html"}) {
        const auto r = c.Get(target);
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 404) << target;
        // The status alone would not show a refusal that still carried the file's content, so the
        // body is searched as well.
        EXPECT_EQ(r->body.find("outside the root"), std::string::npos) << target;
        EXPECT_EQ(r->body.find("below"), std::string::npos) << target;
        EXPECT_EQ(r->body.find("hidden"), std::string::npos) << target;
    }
    // The file exists and is served to GET, so this 404 is due to the method alone.
    const auto post = c.Post("/play/kestrova.html", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 404) << "the page is only read";
}

TEST(PageFiles, WithoutAWebRootNothingIsServedUnderPlay) {
    // The files are on disk here too, so the 404 below cannot come from a missing file.
    PageRoot page;
    TestService svc(servicetest::testConfigJson(), withRoot(""));
    httplib::Client c("127.0.0.1", svc.port);
    const auto r = c.Get("/play/kestrova.html");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
}
