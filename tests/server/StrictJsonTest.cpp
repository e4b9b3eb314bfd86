// The request-body reader against jsoncpp's strict reader: the same value, types included, for
// every well-formed text; a refusal for every text that is not RFC 8259 JSON, also where jsoncpp
// is lenient; and texts that are not UTF-8 told apart from malformed ones.
#include "server/game/StrictJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using service::JsonRead;

bool jsoncppStrict(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    b["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    try {
        return r->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

// operator== leaves int 5 and uint 5 equal; the methods' checks do not.
void expectSameTree(const Json::Value& a, const Json::Value& b, const std::string& where) {
    ASSERT_EQ(a.type(), b.type()) << where;
    ASSERT_EQ(a, b) << where;
    if (a.isObject())
        for (const std::string& name : a.getMemberNames())
            expectSameTree(a[name], b[name], where + "." + name);
    if (a.isArray())
        for (Json::ArrayIndex i = 0; i < a.size(); ++i)
            expectSameTree(a[i], b[i], where + "[" + std::to_string(i) + "]");
}

const std::string kWellFormed[] = {
    R"({})",
    R"([])",
    " \t\r\n{\"a\" : 1 }\n",
    R"({"n":[0,-0,7,-7,2147483647,2147483648,-2147483648,-2147483649,4294967296]})",
    R"([9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808])",
    R"([18446744073709551616,-9223372036854775809,123456789012345678901234567890])",
    R"([1.5,-0.0,0.1,1e5,1E-2,2.5e+3,-1.25e-7,1e308])",
    R"({"s":"plain","e":"\"\\\/\b\f\n\r\t","u":"\u00e9\u4e2d\ud83d\ude00","z":"a\u0000b","":"empty name"})",
    R"({"deep":{"a":[{"b":[[true,false,null]]}]},"k":"公告 ✓"})",
};

TEST(StrictJson, WellFormedTextsReadAsJsoncppReadsThem) {
    for (const std::string& text : kWellFormed) {
        Json::Value ours, theirs;
        ASSERT_EQ(service::readStrictJson(text, ours), JsonRead::ok) << text;
        ASSERT_TRUE(jsoncppStrict(text, theirs)) << text;
        expectSameTree(ours, theirs, text);
    }
}

TEST(StrictJson, AValueHoldingAnEarlierTextReadsTheNextAsAFreshOneWould) {
    std::vector<std::string> texts(std::begin(kWellFormed), std::end(kWellFormed));
    // Shapes that keep, drop, add and retype members and elements of one another.
    texts.insert(texts.end(), {
                                  R"({"a":1,"b":{"x":1,"y":[1,2,3]},"c":"s"})",
                                  R"({"b":{"y":[4],"z":null},"d":[{"q":1}],"a":{"n":1}})",
                                  R"({"a":[1,2,3,4,5],"b":"t","c":{"x":{"y":{}}}})",
                                  R"({"c":{"x":{"y":{"w":[]}}},"a":[{"n":-1},2]})",
                                  R"({"b":{}})",
                              });
    for (const std::string& first : texts)
        for (const std::string& second : texts) {
            Json::Value held, fresh;
            ASSERT_EQ(service::readStrictJson(first, held), JsonRead::ok) << first;
            ASSERT_EQ(service::readStrictJson(second, held), JsonRead::ok) << first << " then " << second;
            ASSERT_TRUE(jsoncppStrict(second, fresh)) << second;
            expectSameTree(held, fresh, first + " then " + second);
            expectSameTree(fresh, held, first + " then " + second);
        }
    // A repeated name is refused whether the value held it before or the text added it.
    const std::string before = R"({"a":1,"b":{"x":2}})";
    for (const char* text : {R"({"a":1,"a":2})", R"({"b":{"x":1,"x":1}})", R"({"z":1,"z":2})", R"({"a":1,"z":1,"a":2})"}) {
        Json::Value held;
        ASSERT_EQ(service::readStrictJson(before, held), JsonRead::ok);
        EXPECT_EQ(service::readStrictJson(text, held), JsonRead::malformed) << text;
        // A refused text leaves nothing behind that the next read would show.
        Json::Value fresh;
        ASSERT_EQ(service::readStrictJson(R"({"b":{"y":[]}})", held), JsonRead::ok);
        ASSERT_TRUE(jsoncppStrict(R"({"b":{"y":[]}})", fresh));
        expectSameTree(held, fresh, text);
        expectSameTree(fresh, held, text);
    }
}

TEST(StrictJson, TextsThatAreNotJsonAreRefused) {
    const char* const texts[] = {
        "",
        "   ",
        "5",
        "\"root string\"",
        "null",  // only an object or an array is a body
        "{} {}",
        "{}x",
        "[1,]",
        "[,1]",
        "{,}",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{a:1}",
        "{1:2}",
        "{\"a\":1,\"a\":2}",  // a repeated name
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e]",
        "[1e+]",
        "[-x]",
        "[0x10]",
        "[1e400]",
        "[NaN]",
        "[Infinity]",
        "[-Infinity]",
        "[tru]",
        "[nul]",
        "[True]",
        "[\"unterminated]",
        "[\"bad \\x escape\"]",
        "[\"\\u12\"]",
        "[\"\\u12g4\"]",
        "[\"raw \n newline\"]",
        "[\"raw \x01 byte\"]",
        "['single']",
        "\xef\xbb\xbf{}",
        "{/* c */}",
        "// c\n{}",
        "[1]//",
    };
    for (const char* text : texts) {
        Json::Value v;
        EXPECT_EQ(service::readStrictJson(text, v), JsonRead::malformed) << text;
    }
    // The depth limit falls where jsoncpp's does, a value inside the innermost array counting.
    for (int arrays = 62; arrays <= 66; ++arrays) {
        for (const char* inner : {"", "1"}) {
            const std::string text = std::string(arrays, '[') + inner + std::string(arrays, ']');
            Json::Value ours, theirs;
            EXPECT_EQ(service::readStrictJson(text, ours) == JsonRead::ok, jsoncppStrict(text, theirs))
                << arrays << " arrays around \"" << inner << "\"";
        }
    }
    Json::Value v;
    EXPECT_EQ(service::readStrictJson(std::string(100000, '['), v), JsonRead::malformed);
}

TEST(StrictJson, TextsThatAreNotUtf8AreToldApart) {
    const char* const texts[] = {
        "[\"\xff\"]",         "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]",   "[\"\xf4\x90\x80\x80\"]",
        "[\"cut \xe4\xb8\"]",
        "{\"\xfe\":1}",  // a member name too
        "[\"\\ud800\"]",      "[\"\\udc00\"]",  "[\"\\ud800\\u0041\"]", "[\"\\ud800x\"]",  // halves of pairs
    };
    for (const char* text : texts) {
        Json::Value v;
        EXPECT_EQ(service::readStrictJson(text, v), JsonRead::notUtf8) << text;
    }
    // Malformed wins: the text is refused as such wherever the bad bytes are.
    Json::Value v;
    EXPECT_EQ(service::readStrictJson("[\"\xff\",]", v), JsonRead::malformed);
}

}  // namespace
