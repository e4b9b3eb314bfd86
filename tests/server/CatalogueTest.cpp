// The console's catalogue over real HTTP on loopback: prize and goods changes the game answers with
// at its next request, hidden prizes and stock the exchanges honour (also racing a change), refused
// changes that write nothing, picture uploads (names, signatures and sizes checked, nothing
// overwritten unasked) and a restarted or second service that keeps what was saved.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/server/ConsoleHarness.h"

using namespace servicetest;

namespace {

// Whole pictures: a 1 x 1 red PNG, a 2 x 1 blue one, a 1 x 1 grey baseline JPEG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53"
    "\xde\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00"
    "\x00IEND\xae\x42\x60\x82",
    69);
// The length is given because the literal holds zero bytes, and a string built from a bare char
// pointer would end at the first one. It must match the literal exactly. These bytes differ from
// kPng's, so a test can tell which of two accepted PNGs is stored.
const std::string kPngBlue(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8"
    "\xdd\x00\x00\x00\x0dIDAT\x78\x9c\x63\x60\x60\xf8\x0f\x44\x00\x05\x02\x01\xff\xc1\x2b\x96\x9f\x00\x00"
    "\x00\x00IEND\xae\x42\x60\x82",
    70);
// Joined from counted pieces so that the long runs of one byte can be written as fills: 25 + 64 +
// 19 + 16 + 6 + 16 + 13 = 159 bytes. The counts matter here too, since most pieces contain zero
// bytes.
const std::string kJpg = std::string(
                             "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                             "\xff\xdb\x00\x43\x00",
                             25) +
                         std::string(64, '\x01') +
                         std::string(
                             "\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00"
                             "\xff\xc4\x00\x14\x00\x01",
                             19) +
                         std::string(16, '\x00') + std::string("\xff\xc4\x00\x14\x10\x01", 6) +
                         std::string(16, '\x00') +
                         std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x3f\xff\xd9", 13);

// One logged-in operator with a service of its own. The member order matters: initialisers run in
// the order of declaration, so the service must exist before the login, and the cookie before the
// page that yields the token.
struct Editor {
    ConsoleService c;
    std::string cookie = c.login();
    // The token belongs to this cookie's session. A form that sends it under another session's
    // cookie, or with none, is refused with 403.
    std::string csrf = csrfOf(c.get("/console/prizes", cookie).body);

    // A prize's form as the page fills it, with the given fields changed.
    std::string prizeForm(int id, std::map<std::string, std::string> changed) {
        // The id must name a prize in the current catalogue, because the found pointer is
        // dereferenced unchecked. To post an unknown id, a test overrides the "id" field or builds
        // its form with encoded(). The prize is copied, so the form does not depend on how long
        // that catalogue lives.
        const service::PrizeConfig p = *c.svc.game->catalogue()->findPrize(id);
        std::map<std::string, std::string> f{
            {"csrf", csrf},      {"id", std::to_string(p.id)},   {"name", p.name},
            {"image", p.image},  {"egg", std::to_string(p.egg)}, {"stock", std::to_string(p.stock)},
            {"detail", p.detail}};
        // Like an unticked checkbox, a hidden prize sends no "visible" field at all. A test that
        // hides a prize overrides it with an empty value instead, which the save also takes as
        // hidden.
        if (p.visible) f["visible"] = "1";
        // The overrides come last and may replace any field, csrf and id included. That is how the
        // tests send a wrong token or id 0 in a form that is otherwise valid.
        for (const auto& [k, v] : changed) f[k] = v;
        return encoded(f);
    }
    // Works as prizeForm does, with the goods' own fields: a price in "money" and neither stock
    // nor visibility. The id must name existing goods.
    std::string goodsForm(int id, std::map<std::string, std::string> changed) {
        const service::GoodsConfig g = *c.svc.game->catalogue()->findGoods(id);
        std::map<std::string, std::string> f{
            {"csrf", csrf},     {"id", std::to_string(g.id)},       {"name", g.name},
            {"image", g.image}, {"money", std::to_string(g.money)}, {"detail", g.detail}};
        for (const auto& [k, v] : changed) f[k] = v;
        return encoded(f);
    }
    // Encodes each pair on its own and joins the results with "&", so {egg: 250, id: 1} becomes
    // two pairs with one "&" between them. The map sorts by key, so fields go out in key order and
    // each key is sent once.
    static std::string encoded(const std::map<std::string, std::string>& f) {
        std::string out;
        for (const auto& [k, v] : f) {
            const std::string one = formOf({{k, v}});
            out += (out.empty() ? "" : "&") + one;
        }
        return out;
    }
    WebAnswer savePrize(int id, std::map<std::string, std::string> changed) {
        return c.postForm("/console/prizes/save", prizeForm(id, std::move(changed)), cookie);
    }
    WebAnswer saveGoods(int id, std::map<std::string, std::string> changed) {
        return c.postForm("/console/goods/save", goodsForm(id, std::move(changed)), cookie);
    }
    // multipart/form-data with the text fields and one file part.
    WebAnswer upload(const std::string& filename, const std::string& bytes,
                     std::map<std::string, std::string> fields = {}, bool withCsrf = true) {
        // The boundary must not occur in any field or in the file's bytes, or the body would be
        // split in the wrong place. None of the pictures here contains it.
        const std::string boundary = "----kvboundary7MA4YWxkTrZu0gW";
        // With withCsrf set, the session's token replaces any "csrf" the caller passed. A test
        // that wants its own token, or none, has to pass false.
        if (withCsrf) fields["csrf"] = csrf;
        std::string body;
        for (const auto& [k, v] : fields)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v +
                    "\r\n";
        // The filename goes in unescaped, so paths and backslashes reach the server just as the
        // test wrote them. The bytes are appended as a std::string, which keeps their zero bytes.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
                boundary + "--\r\n";
        return c.post("/console/pictures", body, "multipart/form-data; boundary=" + boundary, cookie);
    }
    // Reads the stored text straight from the store, not the catalogue the service holds in
    // memory. An empty result means that no catalogue has been saved, which the tests use to show
    // that a refused change wrote nothing.
    std::string savedCatalogue() {
        std::string text;
        c.svc.inspect([&](service::StoreTx& tx) { text = tx.setting("catalogue").value_or(""); });
        return text;
    }
    // Puts a file in place without the console, so no check runs and no audit entry is made. The
    // directory and name are joined as they are, so picturesDir has to end in a separator. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    void putPicture(const std::string& name, const std::string& bytes) {
        std::ofstream(c.svc.config.picturesDir + name, std::ios::binary) << bytes;
    }
};

// Asks over the game's own interface, so the row is what a player's device would receive. An id
// that is not listed gives a null value, and comparing one of its fields with an expected value
// then fails the test.
Json::Value prizeRow(ConsoleService& c, const std::string& device, int id) {
    const Answer list = c.svc.post("GetPrizeList", infoOf(device));
    for (const Json::Value& row : list.body()["prize_list"])
        if (row["id"].asInt() == id) return row;
    return Json::Value();
}

Json::Value goodsRow(ConsoleService& c, const std::string& device, int id) {
    const Answer list = c.svc.post("GetGoodsList", infoOf(device));
    for (const Json::Value& row : list.body()["item_list"])
        if (row["id"].asInt() == id) return row;
    return Json::Value();
}

// A refused exchange is still answered with status 200; the refusal shows in "result" 0 and its
// reason in "content". The check is an EXPECT because gtest's ASSERT macros need a function that
// returns void.
Json::Value exchange(ConsoleService& c, const std::string& device, int prizeId) {
    Json::Value body = infoOf(device);
    body["prize_id"] = prizeId;
    const Answer a = c.svc.post("ExchangePrize", body);
    EXPECT_EQ(a.status, 200);
    return a.body();
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. The directory must exist, or the iterator throws.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CatalogueEdit, APrizesNameDetailAndPriceAreInTheGamesNextAnswersAndTheExchangeTakesTheNewPrice) {
    Editor e;
    giveEggs(e.c.svc, "p1", 1000);
    EXPECT_EQ(prizeRow(e.c, "p1", 1)["need_egg"], "300彩蛋");
    const WebAnswer saved =
        e.savePrize(1, {{"name", "新电饭煲"}, {"egg", "250"}, {"detail", "三升\r\n不粘锅"}});
    // A failed save ends the test here with the page's text, since everything after it depends on
    // the new values. Success is a redirect, 303, and not a 200 page.
    ASSERT_EQ(saved.status, 303) << saved.body;
    EXPECT_EQ(saved.location, "/console/prizes?done=prize");

    const Json::Value row = prizeRow(e.c, "p1", 1);
    EXPECT_EQ(row["name"], "新电饭煲");
    EXPECT_EQ(row["need_egg"], "250彩蛋");
    Json::Value ask = infoOf("p1");
    ask["id"] = 1;
    const Json::Value detail = e.c.svc.post("GetPrizeDetail", ask).body();
    EXPECT_EQ(detail["price"], "所需彩蛋：250");
    // The detail was posted with the "\r\n" that browsers send for a line break in a text area,
    // and it comes back with "\n" alone.
    EXPECT_EQ(detail["detail"], "三升\n不粘锅");
    const Json::Value done = exchange(e.c, "p1", 1);
    EXPECT_EQ(done["result"], 1);
    // 1000 - 250 = 750; the old price of 300 would have left 700. The answer gives the balance as
    // text, while eggsOf reads it as a number.
    EXPECT_EQ(done["egg"], "750");
    EXPECT_EQ(e.c.eggsOf("p1"), 750);

    // The audit lists the newest entry first, so index 0 is the save made above.
    const service::AuditEntry a = e.c.audit()[0];
    EXPECT_EQ(a.action, "prize.save");
    EXPECT_EQ(a.operatorName, "alice");
    EXPECT_EQ(a.target, "prize:1");
    // "before" and "after" hold the prize as JSON text, so the price is looked for together with
    // its key. A bare 300 could also match some other number.
    EXPECT_NE(a.before.find("\"egg\":300"), std::string::npos) << a.before;
    EXPECT_NE(a.after.find("\"egg\":250"), std::string::npos) << a.after;
    EXPECT_NE(a.after.find("新电饭煲"), std::string::npos);
    // The page shows the saved values.
    const std::string page = e.c.get("/console/prizes?done=prize", e.cookie).body;
    EXPECT_NE(page.find("value=\"新电饭煲\""), std::string::npos);
    EXPECT_NE(page.find("奖品已保存"), std::string::npos);
}

TEST(CatalogueEdit, AGoodsPriceNameAndPictureAreInTheNextGoodsListAndBuyingTakesTheNewPrice) {
    Editor e;
    // The picture has to be in the directory before the save, because a prize or goods naming a
    // missing picture is refused.
    e.putPicture("card.png", kPng);
    giveEggs(e.c.svc, "p1", 200);
    EXPECT_EQ(goodsRow(e.c, "p1", 20)["money"], 50);
    ASSERT_EQ(e.saveGoods(20, {{"money", "80"}, {"name", "三倍卡"}, {"image", "card.png"}}).status, 303);
    const Json::Value row = goodsRow(e.c, "p1", 20);
    EXPECT_EQ(row["money"], 80);
    EXPECT_EQ(row["name"], "三倍卡");
    EXPECT_NE(row["image_url"].asString().find("/images/card.png"), std::string::npos);
    EXPECT_EQ(row["prize"], "双倍卡一个") << "what the goods give is not the console's to change";
    Json::Value buy = infoOf("p1");
    buy["id"] = 20;
    // 200 - 80 = 120; at the old price of 50 the player would have kept 150.
    EXPECT_EQ(e.c.svc.post("BuyGoods", buy).body()["egg"], "120");
    // Goods sold for money: the sandbox purchase must name the new price.
    ASSERT_EQ(e.saveGoods(21, {{"money", "12"}}).status, 303);
    Json::Value charge = infoOf("p1");
    charge["id"] = 21;
    charge["kind"] = 4;
    // First a sum that is not the saved price: 6 against 12 gives 400. The same request with 12 is
    // then accepted, so the amount alone decided it.
    charge["money"] = 6;
    EXPECT_EQ(e.c.svc.post("SandboxCharge", charge).status, 400);
    charge["money"] = 12;
    EXPECT_EQ(e.c.svc.post("SandboxCharge", charge).status, 200);
    EXPECT_EQ(e.c.audit()[0].action, "goods.save");
    // Goods 20 and 21 were both saved in this test. The newest entry is the later save, goods 21.
    EXPECT_EQ(e.c.audit()[0].target, "goods:21");
}

TEST(CatalogueEdit, AHiddenPrizeIsListedAsNotExchangeableAndAnExchangeOfItIsRefused) {
    Editor e;
    giveEggs(e.c.svc, "p1", 1000);
    EXPECT_EQ(prizeRow(e.c, "p1", 2)["visible"], true);
    // The empty value replaces the "1" that prizeForm fills in for a visible prize, and the save
    // reads it as hidden.
    ASSERT_EQ(e.savePrize(2, {{"visible", ""}}).status, 303);
    EXPECT_FALSE(e.c.svc.game->catalogue()->findPrize(2)->visible);
    // The row stays in the list with its flag off. Were it dropped, prizeRow would return null and
    // this comparison with false would fail.
    EXPECT_EQ(prizeRow(e.c, "p1", 2)["visible"], false);
    const Json::Value refused = exchange(e.c, "p1", 2);
    EXPECT_EQ(refused["result"], 0);
    EXPECT_EQ(refused["content"], "该奖品暂不能兑换");
    // A refusal must leave both sides alone: the player keeps all 1000 eggs and no exchange is
    // recorded against the prize.
    EXPECT_EQ(e.c.eggsOf("p1"), 1000);
    EXPECT_EQ(e.c.exchangedOf(2), 0);
    // Showing the prize again lets the same player exchange it, so the refusal above came from the
    // hidden flag and not from the balance or the stock.
    ASSERT_EQ(e.savePrize(2, {{"visible", "1"}}).status, 303);
    EXPECT_EQ(exchange(e.c, "p1", 2)["result"], 1);
}

TEST(CatalogueEdit, TheStockSetIsWhatExchangesMayTakeAndCannotGoBelowWhatIsHeld) {
    Editor e;
    for (const char* d : {"p1", "p2", "p3", "p4"}) giveEggs(e.c.svc, d, 1000);
    EXPECT_EQ(exchange(e.c, "p1", 2)["result"], 1);
    EXPECT_EQ(exchange(e.c, "p2", 2)["result"], 1);
    // The config offers two of prize 2, and p1 and p2 hold them both, so the third player is
    // turned away.
    EXPECT_EQ(exchange(e.c, "p3", 2)["content"], "该奖品已兑完");
    // Stock is the total offered, not what is left. Setting it to 3 with two already held frees
    // exactly one more, which p3 takes and p4 then misses.
    ASSERT_EQ(e.savePrize(2, {{"stock", "3"}}).status, 303);
    EXPECT_EQ(prizeRow(e.c, "p3", 2)["visible"], true);
    EXPECT_EQ(exchange(e.c, "p3", 2)["result"], 1);
    EXPECT_EQ(exchange(e.c, "p4", 2)["content"], "该奖品已兑完");
    EXPECT_EQ(e.c.eggsOf("p4"), 1000);
    // Three are held: fewer cannot be offered.
    const size_t auditBefore = e.c.audit().size();
    const WebAnswer low = e.savePrize(2, {{"stock", "2"}});
    EXPECT_EQ(low.status, 400);
    EXPECT_NE(low.body.find("库存不能少于已兑换且未退款的 3 件"), std::string::npos);
    // The refused save must leave the catalogue in memory at 3 and add no audit entry, as well as
    // answering 400.
    EXPECT_EQ(e.c.svc.game->catalogue()->findPrize(2)->stock, 3);
    EXPECT_EQ(e.c.audit().size(), auditBefore);
    // The page shows offered, held and left.
    EXPECT_NE(e.c.get("/console/prizes", e.cookie).body.find("value=\"3\"></td><td>3</td><td>0</td>"),
              std::string::npos);
}

TEST(CatalogueEdit, ANewPrizeIsOfferedAndAnIdAlreadyUsedByAPrizeOrGoodsIsRefused) {
    Editor e;
    giveEggs(e.c.svc, "p1", 1000);
    // The field "new" asks for an addition. Without it the same address only edits, and an unknown
    // id gets 404, as shown further down. No image field is sent, so the prize has no picture.
    const std::string add = Editor::encoded({{"csrf", e.csrf},
                                             {"new", "1"},
                                             {"id", "9"},
                                             {"name", "台灯"},
                                             {"egg", "40"},
                                             {"stock", "1"},
                                             {"visible", "1"}});
    ASSERT_EQ(e.c.postForm("/console/prizes/save", add, e.cookie).status, 303);
    const Json::Value row = prizeRow(e.c, "p1", 9);
    EXPECT_EQ(row["name"], "台灯");
    EXPECT_EQ(row["image_url"], "");
    EXPECT_EQ(exchange(e.c, "p1", 9)["result"], 1);
    EXPECT_EQ(e.c.audit()[0].action, "prize.add");
    // An added prize has no earlier state, so its "before" is an empty JSON object.
    EXPECT_EQ(e.c.audit()[0].before, "{}");
    const std::string text = e.savedCatalogue();
    // Prizes and goods share one set of ids: 1 is taken by a prize and 20 by goods, and a new
    // prize may use neither.
    for (const char* id : {"1", "20"}) {
        const std::string again = Editor::encoded(
            {{"csrf", e.csrf}, {"new", "1"}, {"id", id}, {"name", "重复"}, {"egg", "40"}, {"stock", "1"}});
        const WebAnswer a = e.c.postForm("/console/prizes/save", again, e.cookie);
        EXPECT_EQ(a.status, 409) << id;
        EXPECT_NE(a.body.find("已被奖品或商品使用"), std::string::npos) << id;
    }
    // The whole stored text is compared, so even a save that rewrote the same prizes under a new
    // revision would be noticed.
    EXPECT_EQ(e.savedCatalogue(), text);
    // Saving a prize that is not there does not add it.
    EXPECT_EQ(
        e.c.postForm("/console/prizes/save",
                     Editor::encoded(
                         {{"csrf", e.csrf}, {"id", "77"}, {"name", "无"}, {"egg", "1"}, {"stock", "1"}}),
                     e.cookie)
            .status,
        404);
    // Id 1 exists, but as a prize. The goods form looks among goods only and must not change or
    // convert it.
    EXPECT_EQ(e.c.postForm("/console/goods/save",
                           Editor::encoded({{"csrf", e.csrf}, {"id", "1"}, {"name", "无"}, {"money", "1"}}),
                           e.cookie)
                  .status,
              404);
    EXPECT_EQ(e.savedCatalogue(), text);
}

TEST(CatalogueEdit, AChangeWithoutTheSessionsTokenIsRefusedAndWritesNothing) {
    Editor e;
    // A second login gives a token that is genuine but belongs to another session. It shows that
    // tokens are matched to the session and not merely recognised.
    const std::string other = e.c.login();
    const std::string otherCsrf = csrfOf(e.c.get("/console/prizes", other).body);
    // Counted after both logins, so whatever they stored is in the base figure and only the
    // refused requests could change it.
    const int64_t rows = e.c.svc.rows();
    for (const std::string& token : {std::string(), std::string(64, '0'), otherCsrf}) {
        EXPECT_EQ(e.savePrize(1, {{"egg", "1"}, {"csrf", token}}).status, 403);
        EXPECT_EQ(e.saveGoods(20, {{"money", "1"}, {"csrf", token}}).status, 403);
        // withCsrf is false so that upload() does not put the right token over the one under test.
        EXPECT_EQ(e.upload("x.png", kPng, {{"csrf", token}}, false).status, 403);
    }
    // Here the token field is absent altogether, while the loop's first round sent it empty.
    EXPECT_EQ(e.upload("x.png", kPng, {}, false).status, 403);
    // No session at all.
    EXPECT_EQ(e.c.postForm("/console/prizes/save", e.prizeForm(1, {{"egg", "1"}})).status, 403);
    // The count of rows must not move at all, so a refused request leaves no audit entry either.
    EXPECT_EQ(e.c.svc.rows(), rows);
    EXPECT_EQ(e.savedCatalogue(), "");
    EXPECT_EQ(e.c.svc.game->catalogue()->findPrize(1)->egg, 300);
    EXPECT_EQ(e.c.svc.game->catalogue()->findGoods(20)->money, 50);
    EXPECT_TRUE(filesIn(e.c.svc.config.picturesDir).empty());
}

TEST(CatalogueEdit, BadValuesAreRefusedWithTheReasonAndChangeNothing) {
    Editor e;
    e.putPicture("there.png", kPng);
    // Each case changes one field of a form that is otherwise valid, so only that value can cause
    // the refusal. "goods" chooses between goods 20 and prize 1, and "why" is a part of the
    // message that the page must show.
    struct Case {
        bool goods;
        std::string field, value, why;
        int status = 400;
    };
    // Lengths and numbers sit just past their limits: 41 characters for 40, 501 for 500, 100000001
    // for 100000000. The twenty-digit number does not fit in 64 bits, so it must be refused and
    // not wrap round to something in range. The three malformed names each break UTF-8 in a
    // different way.
    const std::vector<Case> cases{
        {false, "egg", "0", "所需彩蛋须为 1 到 100000000 的整数"},
        {false, "egg", "-5", "所需彩蛋须为"},
        {false, "egg", "100000001", "所需彩蛋须为"},
        {false, "egg", "12a", "所需彩蛋须为"},
        {false, "egg", "", "所需彩蛋须为"},
        {false, "egg", "99999999999999999999", "所需彩蛋须为"},
        {false, "stock", "1000001", "库存须为 0 到 1000000 的整数"},
        {false, "stock", "1.5", "库存须为"},
        {false, "name", "", "名称不能为空"},
        {false, "name", std::string(41, 'x'), "名称最多 40 字"},
        {false, "name", "坏\xC3(名", "名称不是有效的 UTF-8 文字"},
        {false, "name", "\xED\xA0\x80", "名称不是有效的 UTF-8 文字"},
        {false, "name", "\xC0\xAF", "名称不是有效的 UTF-8 文字"},
        {false, "name", "两\n行", "名称不能含有控制字符"},
        {false, "detail", std::string(501, 'y'), "介绍最多 500 字"},
        {false, "detail", "带\x01控制", "介绍不能含有控制字符"},
        {false, "image", "../x.png", "图片名只能含"},
        {false, "image", "x.txt", "图片名只能含"},
        {false, "image", ".x.png", "图片名只能含"},
        {false, "image", "missing.png", "图片 missing.png 不在图片目录中，请先上传"},
        {false, "id", "0", "编号须为 1 到 2000000000 的整数"},
        {true, "money", "0", "价格须为 1 到 100000000 彩蛋的整数"},
        {true, "money", "x", "价格须为"},
        {true, "name", std::string(41, 'z'), "名称最多 40 字"},
        {true, "image", "a/b.png", "图片名只能含"},
        {true, "image", "missing.png", "不在图片目录中"},
    };
    const int64_t rows = e.c.svc.rows();
    for (const Case& k : cases) {
        const WebAnswer a =
            k.goods ? e.saveGoods(20, {{k.field, k.value}}) : e.savePrize(1, {{k.field, k.value}});
        EXPECT_EQ(a.status, k.status) << k.field << "=" << k.value;
        // The page escapes its messages for HTML, so the expected text is escaped in the same way
        // before it is searched for.
        EXPECT_NE(a.body.find(service::htmlEscape(k.why)), std::string::npos) << k.field << "=" << k.value;
        EXPECT_NE(a.body.find("id=\"prizes\""), std::string::npos) << "the page again, with the error";
    }
    // Goods sold for money have the shop's bound.
    const WebAnswer yuan = e.saveGoods(21, {{"money", "100001"}});
    // 100001 would pass as a price in eggs, whose limit is 100000000. Goods 21 are sold for yuan,
    // where the limit is 100000, so the kind of goods decides the bound.
    EXPECT_EQ(yuan.status, 400);
    EXPECT_NE(yuan.body.find("价格须为 1 到 100000 元的整数"), std::string::npos);
    EXPECT_EQ(e.c.svc.rows(), rows);
    EXPECT_EQ(e.savedCatalogue(), "");
    // Revision 0 is the catalogue as it came from the config. Each accepted save raises it, so 0
    // shows that none got through.
    EXPECT_EQ(e.c.svc.game->catalogue()->revision, 0);
    // The edges are allowed: 40 characters of Chinese, an existing picture, no picture, stock 0.
    std::string forty;
    // Each of these characters takes three bytes in UTF-8, making 120 bytes in all. The name is
    // accepted, so the limit of 40 counts characters and not bytes.
    for (int i = 0; i < 40; ++i) forty += "奖";
    EXPECT_EQ(e.savePrize(1, {{"name", forty}, {"image", "there.png"}, {"stock", "10"}}).status, 303);
    EXPECT_EQ(e.savePrize(5, {{"image", ""}, {"stock", "0"}, {"egg", "100000000"}}).status, 303);
    EXPECT_EQ(prizeRow(e.c, "p1", 1)["name"], forty);
    // A stock of 0 is a valid setting, but the game's list then marks the prize as not
    // exchangeable.
    EXPECT_EQ(prizeRow(e.c, "p1", 5)["visible"], false) << "none in stock";
}

TEST(CatalogueEdit, AStockChangeRacingExchangesNeverOversellsNorLosesEggs) {
    Editor e;
    constexpr int kPlayers = 12;
    // Each player makes four attempts at 100 eggs, so spends at most 400 of 1000. Eggs never run
    // out, and stock is the only limit the exchanges meet.
    for (int i = 0; i < kPlayers; ++i) giveEggs(e.c.svc, "r" + std::to_string(i), 1000);
    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i)
        players.emplace_back([&, i] {
            // Answers are not checked in this loop, because being sold out is as valid an outcome
            // as success while the stock moves. The totals are checked after all threads have
            // ended.
            const std::string device = "r" + std::to_string(i);
            for (int k = 0; k < 4; ++k) {
                Json::Value body = infoOf(device);
                body["prize_id"] = 2;
                e.c.svc.post("ExchangePrize", body);
            }
        });
    // Meanwhile the stock is set again and again to what is held now, or a little more (a few
    // times at least, however soon the players are done).
    int saved = 0;
    std::thread op([&] {
        // Runs at least 5 and at most 40 rounds, stopping early once the players are done. k % 3
        // adds 0, 1 or 2 to the number held: with 4 held and k = 5 the stock is set to 6.
        for (int k = 0; k < 40 && (k < 5 || !stop); ++k) {
            // More exchanges may land between this read and the save. The stock asked for can then
            // be below what is held and the save is refused, so only the 303 answers are counted.
            const int64_t held = e.c.exchangedOf(2);
            if (e.savePrize(2, {{"stock", std::to_string(held + k % 3)}}).status == 303) ++saved;
        }
    });
    for (std::thread& t : players) t.join();
    // Set only after every player has finished, then the operator is joined. "saved" is a plain
    // int: that thread alone writes it, and it is read after the join, so it needs no lock.
    stop = true;
    op.join();
    // Unless at least one stock change was accepted, the run would have raced nothing and the
    // checks below would prove little.
    EXPECT_GT(saved, 0);
    int64_t held = 0, eggs = 0, spent = 0;
    // The exchanges and the balances are read inside one store call, after all threads have ended,
    // so the figures belong together.
    e.c.svc.inspect([&](service::StoreTx& tx) {
        held = tx.exchangesOfPrize(2);
        for (int i = 0; i < kPlayers; ++i) {
            const service::Account a = *tx.accountByDevice("r" + std::to_string(i));
            eggs += a.eggs;
            // The large limit is there to fetch all of an account's exchanges at once; a short
            // page would make eggs seem lost.
            for (const service::Exchange& x : tx.exchanges(a.id, 1000000, 0)) spent += x.eggs;
        }
    });
    const int64_t stock = e.c.svc.game->catalogue()->findPrize(2)->stock;
    EXPECT_LE(held, stock) << "more exchanged than offered";
    // Each egg is either still in an account or recorded on an exchange, so the two sums must come
    // to 12 * 1000 = 12000.
    EXPECT_EQ(eggs + spent, kPlayers * 1000) << "eggs made or lost";
    // The operator changed only the stock, so every exchange cost the same 100 eggs. A charge
    // without an exchange, or the reverse, would break this equality.
    EXPECT_EQ(spent, held * 100);
    // The saved catalogue is the one in force.
    EXPECT_EQ(service::parseCatalogue(e.savedCatalogue()).findPrize(2)->stock, stock);
}

TEST(CatalogueEdit, AnExchangeDecidesOnTheSavedCatalogueEvenWhereTheChangeWasNotYetSeen) {
    Editor e;
    giveEggs(e.c.svc, "p1", 1000);
    giveEggs(e.c.svc, "p2", 1000);
    // A second instance on the same store; like a request that took its snapshot before the change,
    // it holds the catalogue from before.
    service::GameService other(e.c.svc.config, *e.c.svc.store, e.c.svc.clock);
    EXPECT_EQ(exchange(e.c, "p1", 2)["result"], 1);
    // Lowering the stock to 1 is allowed because exactly one is held. It leaves none, while the
    // older catalogue with its stock of 2 would still allow one more.
    ASSERT_EQ(e.savePrize(2, {{"stock", "1"}}).status, 303);
    ASSERT_EQ(e.savePrize(1, {{"egg", "150"}}).status, 303);
    // Saving through one service does not push the change to another. This shows that "other"
    // really is out of date before it handles a request.
    EXPECT_EQ(other.catalogue()->findPrize(2)->stock, 2);
    auto exchangeOn = [&](const std::string& device, int prizeId) {
        Json::Value body = infoOf(device);
        body["prize_id"] = prizeId;
        // Calls the service directly, as this second instance has no HTTP port of its own.
        const service::Reply r = other.handle("ExchangePrize", writeCompact(body));
        EXPECT_EQ(r.status, 200);
        return r.body;
    };
    const Json::Value soldOut = exchangeOn("p2", 2);
    EXPECT_EQ(soldOut["result"], 0);
    EXPECT_EQ(soldOut["content"], "该奖品已兑完");
    EXPECT_EQ(e.c.exchangedOf(2), 1);
    EXPECT_EQ(e.c.eggsOf("p2"), 1000);
    // 1000 - 150 = 850; the stale price of 300 would have left 700.
    EXPECT_EQ(exchangeOn("p2", 1)["egg"], "850") << "the saved price";
    EXPECT_EQ(other.catalogue()->findPrize(2)->stock, 1) << "and the instance took the saved catalogue";
}

TEST(CatalogueEdit, ARestartedServiceAndASecondOneOnTheSameStoreKeepTheChanges) {
    Editor e;
    ASSERT_EQ(e.savePrize(1, {{"egg", "123"}, {"name", "改过的"}}).status, 303);
    ASSERT_EQ(e.saveGoods(20, {{"money", "77"}}).status, 303);

    service::GameService again(e.c.svc.config, *e.c.svc.store, e.c.svc.clock);
    // Building a service does not load the saved catalogue. restoreCatalogue does that as a
    // separate step, so a start that left it out would begin with the config's prices.
    EXPECT_EQ(again.catalogue()->findPrize(1)->egg, 300) << "the config's until restored";
    service::restoreCatalogue(*e.c.svc.store, again);
    EXPECT_EQ(again.catalogue()->findPrize(1)->egg, 123);
    EXPECT_EQ(again.catalogue()->findPrize(1)->name, "改过的");
    EXPECT_EQ(again.catalogue()->findGoods(20)->money, 77);
    // One accepted prize save and one goods save make revision 2.
    EXPECT_EQ(again.catalogue()->revision, 2);

    // A prize added to the config file after the catalogue was saved is offered beside it.
    Json::Value grown = consoleConfig();
    grown["prizes"].append(grown["prizes"][0]);
    // The config lists three prizes, so the copy just appended is at index 3. It needs an id of
    // its own, since ids may not repeat.
    grown["prizes"][3]["id"] = 8;
    grown["prizes"][3]["name"] = "新配置的奖品";
    const service::ServiceConfig grownConfig = service::ServiceConfig::fromJson(grown);
    service::GameService grownService(grownConfig, *e.c.svc.store, e.c.svc.clock);
    service::restoreCatalogue(*e.c.svc.store, grownService);
    // For an id found in both, the saved prize wins over the config's; ids known only to the
    // config are added to it.
    EXPECT_EQ(grownService.catalogue()->findPrize(1)->egg, 123);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(grownService.catalogue()->findPrize(8), nullptr);
    EXPECT_EQ(grownService.catalogue()->findPrize(8)->name, "新配置的奖品");

    // A second instance that was running already takes the change at its next list.
    service::GameService second(e.c.svc.config, *e.c.svc.store, e.c.svc.clock);
    // restoreCatalogue is not called for this instance. Handling the list request is itself enough
    // to make it take up the newer catalogue.
    const service::Reply list = second.handle("GetPrizeList", writeCompact(infoOf("s1")));
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body["prize_list"][0]["need_egg"], "123彩蛋");
    // Only prizes were asked for, yet the goods are current too: the catalogue is taken over as a
    // whole.
    EXPECT_EQ(second.catalogue()->findGoods(20)->money, 77);

    // An unreadable saved value leaves the config's, says so once, and the service answers.
    e.c.svc.store->write(
        [](service::StoreTx& tx) { tx.saveSetting("catalogue", "{\"revision\": 3, \"prizes\": [{", 0); });
    service::GameService third(e.c.svc.config, *e.c.svc.store, e.c.svc.clock);
    // The capture covers both the restore and the request after it, since either could report the
    // unreadable value.
    testing::internal::CaptureStderr();
    service::restoreCatalogue(*e.c.svc.store, third);
    EXPECT_EQ(third.handle("GetPrizeList", writeCompact(infoOf("s2"))).status, 200);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the saved prize and goods catalogue cannot be read"), std::string::npos) << said;
    // Searches again from just past the first match. Finding nothing there means the message was
    // written once, although the service met the same bad value twice.
    EXPECT_EQ(said.find("cannot be read", said.find("cannot be read") + 1), std::string::npos) << "said once";
    EXPECT_EQ(third.catalogue()->findPrize(1)->egg, 300);
    // A saved value that reads but breaks a rule (one id space) is not taken either.
    e.c.svc.store->write([](service::StoreTx& tx) {
        // This text is valid JSON, but id 20 is both a prize and goods. The rules must therefore
        // be checked after parsing, not only the syntax.
        tx.saveSetting("catalogue",
                       "{\"revision\":4,\"prizes\":[{\"id\":20,\"name\":\"x\",\"egg\":1,\"stock\":1}],"
                       "\"goods\":[{\"id\":20,\"type\":2,\"name\":\"y\",\"money\":1}]}",
                       0);
    });
    service::GameService fourth(e.c.svc.config, *e.c.svc.store, e.c.svc.clock);
    testing::internal::CaptureStderr();
    service::restoreCatalogue(*e.c.svc.store, fourth);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("also a prize id"), std::string::npos);
    // The revision stays 0 and does not become 4: a catalogue that breaks a rule is refused whole,
    // and no part of it is used.
    EXPECT_EQ(fourth.catalogue()->revision, 0);
}

TEST(CataloguePictures, AnUploadedPngIsServedToTheGameAndUsableAsAPrizesPicture) {
    Editor e;
    // Some browsers send the full path of the chosen file. Only its last part becomes the
    // picture's name.
    const WebAnswer up = e.upload("C:\\Users\\op\\new-cup.png", kPng);
    ASSERT_EQ(up.status, 303) << up.body;
    EXPECT_EQ(up.location, "/console/prizes?done=picture");
    // A plain client without a cookie, as the game would be: /images/ needs no login, while the
    // console's own view of a picture does.
    httplib::Client game("127.0.0.1", e.c.svc.port);
    const auto served = game.Get("/images/new-cup.png");
    // httplib's result is empty when the connection fails, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, kPng);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
    // "nosniff" tells browsers to keep to the declared type and not guess one from the content.
    EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
    // Named by the form, a JPEG.
    ASSERT_EQ(e.upload("photo.jpeg", kJpg, {{"name", "lamp.jpg"}}).status, 303);
    // The form's "name" field takes precedence over the file's own name, so photo.jpeg is stored
    // as lamp.jpg.
    EXPECT_EQ(game.Get("/images/lamp.jpg")->body, kJpg);
    EXPECT_EQ(filesIn(e.c.svc.config.picturesDir), (std::vector<std::string>{"lamp.jpg", "new-cup.png"}))
        << "no temporary file left";
    // Index 1, because the later upload of lamp.jpg is the newest entry at index 0.
    const service::AuditEntry a = e.c.audit()[1];
    EXPECT_EQ(a.action, "picture.upload");
    EXPECT_EQ(a.target, "picture:new-cup.png");
    EXPECT_EQ(a.before, "{}");
    EXPECT_NE(a.after.find("\"bytes\":" + std::to_string(kPng.size())), std::string::npos);
    // The console shows it, and a prize may now use it.
    const std::string page = e.c.get("/console/prizes?done=picture", e.cookie).body;
    EXPECT_NE(page.find("src=\"/console/pictures/new-cup.png\""), std::string::npos);
    EXPECT_EQ(e.c.get("/console/pictures/new-cup.png", e.cookie).body, kPng);
    EXPECT_EQ(e.c.get("/console/pictures/new-cup.png").status, 303) << "only for a logged-in operator";
    ASSERT_EQ(e.savePrize(1, {{"image", "new-cup.png"}}).status, 303);
    EXPECT_NE(prizeRow(e.c, "p1", 1)["image_url"].asString().find("/images/new-cup.png"), std::string::npos);
}

TEST(CataloguePictures, HostileNamesWrongContentAndOversizedFilesAreRefusedAndStoreNothing) {
    Editor e;
    const size_t auditBefore = e.c.audit().size();
    // An empty "name" means the field is not sent and the file's own name is used. An empty "why"
    // skips the search for a message, as for the one upload that succeeds.
    struct Case {
        std::string filename, name, bytes;
        int status;
        std::string why;
    };
    // A valid picture's start followed by filler, 69 bytes over the picture limit. The answer is
    // expected to carry the console's own size message, so the request has to get past the HTTP
    // layer's larger body limit.
    const std::string big = kPng + std::string(service::kPictureBytes, 'x');
    // The first row is the only one accepted, and the checks after the loop count on that. The
    // long name is 126 + 4 = 130 characters against a limit of 128. In the rows with x.png and an
    // explicit name, the file is a good PNG, so only the name can be at fault.
    const std::vector<Case> cases{
        {"../up.png", "", kPng, 303, ""},  // a path's last part only: stored as up.png
        {"x.png", "../evil.png", kPng, 400, "图片名只能含"},
        {"x.png", "sub/evil.png", kPng, 400, "图片名只能含"},
        {"x.png", ".hidden.png", kPng, 400, "图片名只能含"},
        {"x.png", "evil.png\r\n", kPng, 400, "图片名只能含"},
        {"x.png", "evil.gif", kPng, 400, "扩展名为 .png 或 .jpg"},
        {"x.png", "evil.PNG", kPng, 400, "扩展名为 .png 或 .jpg"},
        {"x.png", "evil", kPng, 400, "扩展名为 .png 或 .jpg"},
        {"x.png", std::string(126, 'a') + ".png", kPng, 400, "最多 128 个字符"},
        {"x.png", "", kJpg, 400, "文件内容不是 PNG 图片，与扩展名 .png 不符"},
        {"x.jpg", "", kPng, 400, "文件内容不是 JPEG 图片"},
        {"x.png", "", "<svg onload=alert(1)>", 400, "文件内容不是 PNG 图片"},
        // Only the start of a picture, or a whole one with a page after it, is not a picture.
        {"x.png", "", kPng.substr(0, 8) + "<html><script>alert(1)</script></html>", 400,
         "文件内容不是 PNG 图片"},
        {"x.png", "", kPng.substr(0, 33) + "<html>", 400, "文件内容不是 PNG 图片"},
        {"x.png", "", kPng + "<html><script>alert(1)</script></html>", 400, "文件内容不是 PNG 图片"},
        {"x.jpg", "", kJpg.substr(0, 20) + "<html>\xff\xd9", 400, "文件内容不是 JPEG 图片"},
        {"x.jpg", "", kJpg + "<html>", 400, "文件内容不是 JPEG 图片"},
        {"x.png", "", "", 400, "请选择要上传的图片文件"},
        {"x.png", "", big, 413, "图片最大 512 KB"},
    };
    for (const Case& k : cases) {
        const WebAnswer a = e.upload(k.filename, k.bytes,
                                     k.name.empty() ? std::map<std::string, std::string>{}
                                                    : std::map<std::string, std::string>{{"name", k.name}});
        EXPECT_EQ(a.status, k.status) << k.filename << " " << k.name;
        if (!k.why.empty()) {
            EXPECT_NE(a.body.find(service::htmlEscape(k.why)), std::string::npos) << k.name;
        }
    }
    EXPECT_EQ(filesIn(e.c.svc.config.picturesDir), std::vector<std::string>{"up.png"});
    // The listing above covers the pictures directory alone, so a name that climbed out of it has
    // to be looked for separately.
    EXPECT_FALSE(std::filesystem::exists(e.c.svc.dir.path() + "evil.png"));
    // Every refused upload came after up.png. That entry is still the newest, so none of them was
    // recorded.
    EXPECT_EQ(e.c.audit()[0].target, "picture:up.png");
    // Past the console's body limit the HTTP layer refuses before anything is read into a file.
    EXPECT_EQ(e.upload("y.png", kPng + std::string(service::kConsoleBodyLimit, 'x')).status, 413);
    // Not a multipart body, or one cut short.
    EXPECT_EQ(
        e.c.post("/console/pictures", "csrf=" + e.csrf, "application/x-www-form-urlencoded", e.cookie).status,
        415);
    // This body carries the right token but ends without a closing boundary, so the answer is 400
    // for its form and not 403 for its token.
    EXPECT_EQ(
        e.c.post("/console/pictures", "--b\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" + e.csrf,
                 "multipart/form-data; boundary=b", e.cookie)
            .status,
        400);
    EXPECT_EQ(filesIn(e.c.svc.config.picturesDir), std::vector<std::string>{"up.png"});
    EXPECT_EQ(e.c.audit().size(), auditBefore + 1) << "the one upload";
}

TEST(CataloguePictures, AnExistingPictureIsReplacedOnlyWhenAskedAndTheReplacementIsAudited) {
    Editor e;
    // The file is placed directly, not uploaded, so the name clash is decided by what is on disk
    // and not by an earlier audit entry.
    e.putPicture("prize-1.png", kPng);
    const std::string newer = kPngBlue;
    const size_t auditBefore = e.c.audit().size();
    const WebAnswer refused = e.upload("prize-1.png", newer);
    EXPECT_EQ(refused.status, 409);
    EXPECT_NE(refused.body.find("已有同名图片 prize-1.png，没有覆盖"), std::string::npos);
    httplib::Client game("127.0.0.1", e.c.svc.port);
    // Reading the picture back through the game shows that the refused upload left its bytes
    // untouched.
    EXPECT_EQ(game.Get("/images/prize-1.png")->body, kPng);
    EXPECT_EQ(e.c.audit().size(), auditBefore);
    ASSERT_EQ(e.upload("prize-1.png", newer, {{"replace", "1"}}).status, 303);
    EXPECT_EQ(game.Get("/images/prize-1.png")->body, newer);
    // The replacement takes over the same name, and neither a backup nor a temporary file stays
    // behind.
    EXPECT_EQ(filesIn(e.c.svc.config.picturesDir), std::vector<std::string>{"prize-1.png"});
    const service::AuditEntry a = e.c.audit()[0];
    EXPECT_EQ(a.action, "picture.replace");
    // The entry identifies both pictures by SHA-256: the replaced bytes under "before" and the new
    // ones under "after".
    EXPECT_NE(a.before.find(service::sha256Hex(kPng)), std::string::npos);
    EXPECT_NE(a.after.find(service::sha256Hex(newer)), std::string::npos);
}
