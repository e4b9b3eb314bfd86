// The service's compact JSON writer against jsoncpp's own writer with the same settings: every
// kind of value, escapes, UTF-8 and number edges must come out byte for byte the same.
#include "server/game/Request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Writes a list of values with both writers and compares the two strings, so jsoncpp itself
// supplies the expected text and none is spelled out here. Some values are built directly, others
// parsed from text to get nested trees.
std::string jsoncppCompact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

Json::Value parsed(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

TEST(JsonText, CompactTextMatchesJsoncppWriterByteForByte) {
    std::vector<Json::Value> cases = {
        Json::Value(),
        Json::Value(true),
        Json::Value(false),
        Json::Value(0),
        Json::Value(-1),
        Json::Value(std::numeric_limits<Json::Int64>::min()),
        Json::Value(std::numeric_limits<Json::UInt64>::max()),
        Json::Value(0.1),
        Json::Value(-2.5e-300),
        Json::Value(1e21),
        Json::Value(3.0),
        Json::Value(""),
        Json::Value("quote \" backslash \\ slash / tab \t newline \n cr \r bs \b ff \f"),
        Json::Value(std::string("nul \0 unit \x1f del \x7f", 19)),
        Json::Value("欢迎来到水果乐园！😀"),
        Json::Value(Json::stringValue),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
        parsed(R"({"b":[1,[],{},[null,true]],"a":{"z":"x","":0,"é":-0.0},"Body":{"k":[1.5,2]}})"),
        parsed(R"([{"key with \"quotes\"":"v\u0001"},"\u00e9\ud83d\ude00",123456789012345])"),
    };
    Json::Value embedded(Json::objectValue);
    // The explicit length of 7 carries the key past its inner NUL; taken as a plain C string it
    // would end at "nul".
    embedded[std::string("nul\0key", 7)] = "x";
    cases.push_back(embedded);
    for (const Json::Value& v : cases)
        EXPECT_EQ(service::compactJson(v), jsoncppCompact(v)) << jsoncppCompact(v);
}

}  // namespace
