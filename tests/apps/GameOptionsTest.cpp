// The desktop game's own flags are taken out of the command line; the rest goes to the engine.
#include <gtest/gtest.h>

#include "apps/game/GameOptions.h"

namespace {

// Cases give only the arguments after the program name. The name goes in front here, because the
// parser takes the argument list as main gets it, with the name at index 0. args is a copy, so the
// insert leaves the caller's table alone.
std::optional<GameOptions> parse(std::vector<const char*> args, std::string* error) {
    args.insert(args.begin(), "kestrova");
    return parseGameOptions(static_cast<int>(args.size()), args.data(), error);
}

// Both spellings are covered: --service-url takes its value from the next argument, --data-dir has
// it after an equals sign.
TEST(GameOptions, ServiceUrlAndDataDirAreTakenAndTheRestIsKeptInOrder) {
    std::string error;
    const auto options = parse(
        {"--headless", "--service-url", "http://h:1/TestService.svc/", "--script", "s", "--data-dir=/tmp/d"},
        &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->serviceUrl, "http://h:1/TestService.svc/");
    // The directory was given without its last slash; the parser adds one, so that file names can
    // be appended directly.
    EXPECT_EQ(options->dataDir, "/tmp/d/");
    EXPECT_EQ(options->rest, (std::vector<std::string>{"kestrova", "--headless", "--script", "s"}));
}

TEST(GameOptions, DefaultsToTheDataFolderAndNoServiceUrl) {
    std::string error;
    const auto options = parse({}, &error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->dataDir, "data/");
    EXPECT_TRUE(options->serviceUrl.empty());
}

// Refusal means an empty optional plus an exact message in error.
TEST(GameOptions, AFlagWithoutItsValueIsRefusedWithItsName) {
    const struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--service-url"}, "--service-url needs a value"},
        {{"--headless", "--data-dir"}, "--data-dir needs a value"},
        {{"--data-dir="}, "--data-dir needs a directory"},
        {{"--service-url", "http://h:1/"},
         "--service-url must look like http://HOST:PORT/TestService.svc/ (got http://h:1/)"},
        {{"--service-url=http://h:1/TestService.svc"},
         "--service-url must look like http://HOST:PORT/TestService.svc/ (got http://h:1/TestService.svc)"},
        {{"--service-url", "ftp://h/TestService.svc/"},
         "--service-url must look like http://HOST:PORT/TestService.svc/ (got ftp://h/TestService.svc/)"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so no message is carried over from the one before.
        std::string error;
        EXPECT_FALSE(parse(c.args, &error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
