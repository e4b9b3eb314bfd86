// The one JSON spelling of a played round, as the device and the service both read and write it.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

#include "rules/RoundRecord.h"

namespace {

// A parse failure is recorded with its text and the value is still returned, because ASSERT cannot
// be used in a function that returns a value.
Json::Value parse(const std::string& text) {
    Json::Value v;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

// The members are in alphabetical order and without spaces, as JsonCpp's FastWriter puts them, so
// the written text can be compared with this one character by character.
const char* const kRound =
    R"({"after":1180,"before":1000,"guesses":[{"guess":"big","result":14,"stake":100,"won":true}],)"
    R"("lamps":[10,11,12],"mode":"match","ratio":10,"run":"kaihuoche","stakes":[2,0,0,0,0,0,0,99],)"
    R"("time":1767225600,"win":100})";

// Reads the text, checks the members and writes it back. The comparison at the end also catches a
// member that is read but not written.
TEST(RoundRecord, ReadsAndWritesTheSharedMembers) {
    rules::RoundRecord round;
    ASSERT_TRUE(rules::fromJson(parse(kRound), round));
    EXPECT_EQ(round.time, 1767225600);
    EXPECT_EQ(round.mode, MODETYPE_MATCH);
    EXPECT_EQ(round.run, RUNTYPE_KAIHUOCHE);
    EXPECT_EQ(round.stakes[FRUIT_BAR], 99);
    EXPECT_EQ(round.lamps, (std::vector<int>{10, 11, 12}));
    ASSERT_EQ(round.guesses.size(), 1u);
    EXPECT_TRUE(round.guesses[0].big);
    EXPECT_EQ(round.guesses[0].result, 14);
    std::string text = Json::FastWriter().write(rules::toJson(round));
    // FastWriter ends its text with a newline, which kRound does not have.
    text.pop_back();
    EXPECT_EQ(text, kRound);
}

// Each row replaces one piece of kRound and leaves the rest valid, so only one reason can apply.
// Several values lie just past a limit, such as a stake of 100 or an amount of 4294967296, which
// is 2 to the power 32.
TEST(RoundRecord, MalformedRoundsAreRefusedWithTheirReason) {
    const struct {
        const char* from;
        const char* to;
        const char* why;
    } cases[] = {
        {R"("mode":"match")", R"("mode":"arcade")", "\"mode\" is not classic, match or pool"},
        {R"("run":"kaihuoche")", R"("run":"rocket")", "\"run\" is not a run type"},
        {R"("ratio":10)", R"("ratio":5)", "\"ratio\" is not 1, 10 or 100"},
        {R"("stakes":[2,0,0,0,0,0,0,99])", R"("stakes":[2,0,0,0,0,0,0,100])",
         "a stake is not a number in 0..99"},
        {R"("stakes":[2,0,0,0,0,0,0,99])", R"("stakes":[2,0,0])", "\"stakes\" is not 8 numbers"},
        {R"("lamps":[10,11,12])", R"("lamps":[10,-1])", "a lamp is not in 0..23"},
        {R"("win":100)", R"("win":-100)", "\"win\" is not a number in range"},
        {R"("win":100)", R"("win":"100")", "\"win\" is not a number in range"},
        {R"("after":1180)", R"("after":4294967296)", "\"after\" is not a number in range"},
        {R"("guess":"big")", R"("guess":"huge")", "\"guess\" is not big or small"},
        {R"("won":true)", R"("won":1)", "\"won\" is not true or false"},
        {R"("time":1767225600,)", "", "\"time\" is not a number in range"},
    };
    for (const auto& c : cases) {
        std::string text = kRound;
        const std::size_t at = text.find(c.from);
        // A row whose piece is no longer in kRound would otherwise test an unchanged, valid round.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        if (text.back() == ',') text.pop_back();
        rules::RoundRecord round;
        // A marker to show that fromJson fills the record only when the whole round is accepted.
        round.win = 7;
        std::string why;
        EXPECT_FALSE(rules::fromJson(parse(text), round, &why)) << text;
        // The full reason is compared, so rewording a message means changing its row as well.
        EXPECT_EQ(why, c.why) << text;
        EXPECT_EQ(round.win, 7) << "a refused round leaves the record as it was";
    }
}

// Numbers outside the run types give "none" instead of reading past the names, while an unknown
// name gives -1.
TEST(RoundRecord, RunTypesAreNamedAsTheKernelNamesThem) {
    EXPECT_STREQ(rules::runTypeName(RUNTYPE_NORMAL), "normal");
    EXPECT_STREQ(rules::runTypeName(RUNTYPE_DAHUOCHE), "dahuoche");
    EXPECT_STREQ(rules::runTypeName(RUNTYPE_CAT), "cat");
    EXPECT_STREQ(rules::runTypeName(15), "none");
    EXPECT_STREQ(rules::runTypeName(-1), "none");
    // Going from number to name and back also proves that no two run types share a name.
    for (int t = 0; t <= RUNTYPE_CAT; ++t) EXPECT_EQ(rules::runTypeByName(rules::runTypeName(t)), t);
    // Names are matched with their case.
    EXPECT_EQ(rules::runTypeByName("Normal"), -1);
}

}  // namespace
