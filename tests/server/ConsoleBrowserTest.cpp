// The operator console in a real headless Chromium: log in through the form, open the queue, mark
// an exchange shipped with its button, and see the send time in the game's record detail; create,
// reschedule and end a match, publish an odds model, edit a prize in its row and upload a picture.
// With KESTROVA_CONSOLE_SHOTS set to a directory, each page is saved there as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/game/Clock.h"
#include "tests/server/ConsoleHarness.h"
#include "tools/browser/HeadlessChromium.h"

using namespace servicetest;

namespace {

// Does nothing when the variable is unset or empty. The directory has to exist already, as an
// output stream creates the file but no folders. The function returns void because the ASSERT
// inside it needs that; a failure there leaves only this helper, so the calling test goes on and
// is reported as failed.
void keepShot(HeadlessChromium& browser, const std::string& name) {
    const char* dir = std::getenv("KESTROVA_CONSOLE_SHOTS");
    if (!dir || !*dir) return;
    const std::string png = browser.screenshot();
    // The first four bytes of every PNG are 0x89 and the letters PNG. The hex escape ends before
    // the P, which is no hex digit. An empty answer from the browser also fails here, before a
    // file is written.
    ASSERT_EQ(png.substr(0, 4), "\x89PNG") << browser.error();
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << png;
}

// Logs in as alice through the form; the browser is then on the dashboard.
void logIn(HeadlessChromium& browser, const std::string& base) {
    // A failed ASSERT returns from this helper alone, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE: without that they would carry on with a browser that is not logged
    // in.
    ASSERT_TRUE(browser.navigate(base + "/console/login"));
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && !!document.getElementById('login')"));
    // The password is spliced into a single-quoted script literal, so it must hold no quote or
    // backslash. The closing "true" gives the script a plain value, where click() would leave it
    // undefined.
    browser.evaluate(
        "document.getElementById('name').value = 'alice';"
        "document.getElementById('password').value = '" +
        std::string(kOperatorPassword) + "'; document.getElementById('login').click(); true");
    // The click only starts the login request. Waiting for the dashboard's path keeps the caller's
    // next navigate() from cutting that request off before the session exists.
    ASSERT_TRUE(browser.waitFor("location.pathname === '/console/dashboard'")) << browser.error();
}

}  // namespace

// Follows one exchange from the operator's side to the player's: the record made here is shipped
// by a click in the console, then read back through the game's own ExchangePrizeDetail request,
// the player page and the audit log. The steps build on each other, so the waits are ASSERTs.
TEST(ConsoleBrowser, LogInOpenTheQueueMarkShippedAndTheGamesRecordShowsTheSendTime) {
    // GTEST_SKIP returns from the test body and reports the test as skipped, so a machine without
    // the browser shows neither a pass nor a failure.
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    // p1's record is the one that gets shipped, and its id names the row and button looked for
    // below. p2's exchange makes the dashboard count 2 and stays unshipped.
    const int64_t record = c.exchangeFor("p1", 1, 500);
    c.exchangeFor("p2", 5, 80);
    // Moves the clock on from the moment of the exchange, so that the send time checked below
    // cannot be mistaken for the time the record was made.
    c.svc.clock.advance(2 * 3600);
    const std::string id = std::to_string(record);
    // c.port is the console's port. The game's requests go through c.svc, which listens on a port
    // of its own.
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);

    // Declared before the browser and therefore destroyed after it: the profile directory outlives
    // the browser object that uses it.
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();

    // Not logged in: the queue sends the browser to the login form.
    ASSERT_TRUE(browser.navigate(base + "/console/exchanges")) << browser.error();
    // The path shows that the redirect happened; the ready state and the button show that the form
    // can be filled. Without them the script below could reach for an element that is not there
    // yet and throw.
    ASSERT_TRUE(
        browser.waitFor("location.pathname === '/console/login' && document.readyState === 'complete' && "
                        "!!document.getElementById('login')"))
        << browser.error();
    keepShot(browser, "login");
    // Filled in here and not through logIn(), which would navigate to the login page itself and so
    // lose the redirect this test has just followed.
    browser.evaluate(
        "document.getElementById('name').value = 'alice';"
        "document.getElementById('password').value = '" +
        std::string(kOperatorPassword) + "'; document.getElementById('login').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.pathname === '/console/dashboard' && document.readyState === 'complete' && "
                        "document.getElementById('waiting').textContent === '2'"))
        << browser.error();
    keepShot(browser, "dashboard");
    browser.evaluate("document.getElementById('nav-exchanges').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.pathname === '/console/exchanges' && document.readyState === 'complete' && "
                        "!!document.getElementById('ship-" +
                        id + "')"))
        << browser.error();
    // The session cookie is out of the page's reach, and the style sheet got past the page's policy.
    EXPECT_EQ(browser.evaluate("document.cookie"), "");
    // Computed colours come back in rgb() form: 245, 197, 66 is #f5c542. A header without the
    // style sheet would not have this border colour, so the match shows that the sheet was loaded
    // and applied.
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('header')).borderBottomColor"),
              "rgb(245, 197, 66)");
    EXPECT_EQ(
        browser.evaluate("document.querySelector('#exchange-" + id + "').textContent.includes('电饭煲')"),
        true);
    keepShot(browser, "exchanges");

    // Read before the click. The test clock stands still unless the test moves it, so the service
    // stamps the shipment with this very second and the later comparisons can be exact.
    const int64_t shippedAt = c.svc.clock.now();
    browser.evaluate("document.getElementById('ship-" + id + "').click(); true");
    // The path is the same before and after the click, so the query string is what tells the
    // reloaded page from the old one. The message and the missing row then show that the record
    // has left the queue.
    ASSERT_TRUE(browser.waitFor(
        "location.search === '?done=ship' && document.readyState === 'complete' && "
        "document.body.textContent.includes('已标记发货') && !document.getElementById('exchange-" +
        id + "')"))
        << browser.error();
    keepShot(browser, "exchanges-shipped");

    Json::Value body = infoOf("p1");
    body["record_id"] = static_cast<Json::Int64>(record);
    const Answer detail = c.svc.post("ExchangePrizeDetail", body);
    ASSERT_EQ(detail.status, 200);
    EXPECT_EQ(detail.body()["status"], "已发货");
    // The offset is in seconds: 8 * 3600 = 28800, the service's UTC+8 zone. The player page below
    // is searched for the same formatted text.
    EXPECT_EQ(detail.body()["send_time"], service::formatDateTime(shippedAt, 8 * 3600));
    // 500 eggs less the 300 that prize 1 costs leaves 200: shipping neither charges the player
    // again nor gives anything back.
    EXPECT_EQ(c.eggsOf("p1"), 200);

    // The player's page shows the record sent, the log shows who sent it.
    ASSERT_TRUE(browser.navigate(base + "/console/players?q=kv00000001"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('player') && "
                        "document.body.textContent.includes('" +
                        service::formatDateTime(shippedAt, 8 * 3600) + "')"))
        << browser.error();
    keepShot(browser, "players");
    ASSERT_TRUE(browser.navigate(base + "/console/audit"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('audit') && "
                        "document.getElementById('audit').textContent.includes('exchange.ship')"))
        << browser.error();
    keepShot(browser, "audit");
    ASSERT_TRUE(browser.navigate(base + "/console/matches?id=7"));
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && !!document.getElementById('ranking')"))
        << browser.error();
    keepShot(browser, "matches");
    ASSERT_TRUE(browser.navigate(base + "/console/prizes"));
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && !!document.getElementById('prizes')"))
        << browser.error();
    keepShot(browser, "prizes");
    // Entries come newest first, so index 0 is the shipment. The pages opened since then have put
    // nothing in front of it. The emptiness check guards the indexing.
    const auto log = c.audit();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].action, "exchange.ship");
    EXPECT_EQ(log[0].operatorName, "alice");
}

// Takes a notice from the form's live preview through publishing to the device's next GetGameMain
// answer, checking the same two lines of text at each stage.
TEST(ConsoleBrowser, ANoticePublishedInTheFormIsInTheNextGameMainAnswer) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_NO_FATAL_FAILURE(logIn(browser, base));
    ASSERT_TRUE(browser.navigate(base + "/console/notices"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('publish')"));
    // The preview follows the text as it is typed, in the ticker's colours.
    browser.evaluate(
        "var t = document.getElementById('ticker'); t.value = '#ffd200 周末双倍彩蛋\\n#ff4040 今晚 22:00 "
        "维护';"
        "t.dispatchEvent(new Event('input', {bubbles: true})); true");
    // Assigning a value from a script fires no input event, so the one dispatched above is what
    // makes the preview redraw. Each line turns into one text element: "#ffd200 周末双倍彩蛋" gives the
    // fill #ffd200 and the rest as its content. The check is wrapped in a function called at once
    // because it needs a variable while waitFor takes an expression.
    ASSERT_TRUE(browser.waitFor(
        "(function () { var t = document.querySelectorAll('#preview-live text');"
        "return t.length === 2 && t[0].textContent === '周末双倍彩蛋' && "
        "t[0].getAttribute('fill') === '#ffd200' && t[1].getAttribute('fill') === '#ff4040'; })()"))
        << browser.error();
    keepShot(browser, "notices-preview");
    browser.evaluate("document.getElementById('publish').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=notices' && document.readyState === 'complete' && "
                        "document.getElementById('preview').textContent.includes('周末双倍彩蛋')"))
        << browser.error();
    keepShot(browser, "notices");

    // The device says it holds notice t-1, and a device that holds the current notice is not sent
    // it again. Getting a notice at all therefore shows that publishing gave the new one a
    // different id.
    Json::Value body = classicReport("p1", 1000);
    body["classic"]["notice_id"] = "t-1";
    const Answer a = c.svc.post("GetGameMain", body);
    ASSERT_EQ(a.status, 200);
    const Json::Value& detail = a.body()["notice"]["detail"];
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail[0]["chars"], "周末双倍彩蛋");
    // #ffd200 splits into ff, d2 and 00. Green is the telling channel, being neither full nor
    // zero.
    EXPECT_EQ(detail[0]["color"]["g"], 0xd2);
    // Only the first space of the line separates colour from text; the spaces around 22:00 stay in
    // the message.
    EXPECT_EQ(detail[1]["chars"], "今晚 22:00 维护");
    EXPECT_EQ(detail[1]["color"]["r"], 0xff);
}

// Covers two matches side by side: number 8 is created and rescheduled through the forms, while
// number 7, already played in by m1, is ended early and has to pay at once.
TEST(ConsoleBrowser, AMatchCreatedInTheFormIsListedAndEndingOneAfterItsConfirmationPaysItsPrizes) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    // m1 is the only player to report in match 7, so there is one ranked player and exactly one
    // grant to expect when the match ends.
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m1", 7, 1000, 300)).status, 200);
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_NO_FATAL_FAILURE(logIn(browser, base));
    ASSERT_TRUE(browser.navigate(base + "/console/matches"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('create-match')"));
    // The times are typed as service-zone wall clock. The new match is expected to get id 8, the
    // one after match 7, and the element ids used from here on rely on that.
    browser.evaluate(
        "document.getElementById('name').value = '周末大奖赛';"
        "document.getElementById('start').value = '2030-06-01 18:00';"
        "document.getElementById('end').value = '2030-06-01 20:00';"
        "document.getElementById('coin').value = '200';"
        "document.getElementById('cost').value = '报名费：200金币';"
        "document.getElementById('create-match').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=created' && document.readyState === 'complete' && "
                        "!!document.getElementById('edit-8')"))
        << browser.error();
    browser.evaluate("document.getElementById('edit-8').click(); true");
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('schedule-form')"))
        << browser.error();
    // Only the start moves, from 18:00 to 19:00. The end stays as the form loaded it, which the
    // listed range 19:00 - 20:00 confirms after saving.
    browser.evaluate("document.getElementById('start').value = '2030-06-01 19:00'; true");
    keepShot(browser, "matches-edit");
    browser.evaluate("document.getElementById('save-schedule').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=scheduled' && document.readyState === 'complete'"))
        << browser.error();
    EXPECT_EQ(browser.evaluate("document.getElementById('match-8').textContent.includes('2030-06-01 19:00 - "
                               "2030-06-01 20:00')"),
              true);

    // The end asks first: refused, nothing happens; confirmed, the match ends and pays.
    browser.evaluate(
        "window.confirm = function () { return false; }; document.getElementById('end-7').click(); true");
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && !!document.getElementById('end-7')"));
    // Still the scheduled end, an hour after noon: declining the confirmation left the match
    // untouched. This is read from the service, not from the page.
    EXPECT_EQ(c.svc.game->findMatch(7)->endAt, kNoon + 3600);
    // A real confirm dialog would block the page until somebody answered it, so the function is
    // replaced. The replacement lives only as long as the page, hence it is set in the same script
    // as the click.
    browser.evaluate(
        "window.confirm = function () { return true; }; document.getElementById('end-7').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=ended' && document.readyState === 'complete' && "
                        "!document.getElementById('end-7')"))
        << browser.error();
    // Ending sets the end to the current time, 12:01 on the test clock, in place of the scheduled
    // 13:00.
    EXPECT_EQ(c.svc.game->findMatch(7)->endAt, kNoon + 60);
    // The grant is there without any further request from m1 or any move of the clock, so ending
    // the match is what settled it. An ASSERT failing in here leaves the lambda only, not the
    // test.
    c.svc.inspect([&](service::StoreTx& tx) {
        const std::vector<service::Grant> grants = tx.openGrants(tx.accountByDevice("m1")->id, 1000);
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_EQ(grants[0].amount, 50);
    });
    // The clock still stands at 12:01 and match 8 now starts at 19:00, so the operator's list
    // shows it while the players' list does not.
    const Answer list = c.svc.post("GetMatchList", infoOf("m1"));
    bool listed = false;
    for (const Json::Value& m : list.body()["match"]) listed = listed || m["id"] == 8;
    EXPECT_FALSE(listed);  // 18:00 has not come
}

// Edits the classic model in the page's text field, publishes it, and follows its new id from the
// service's state to the page and on to a device.
TEST(ConsoleBrowser, TheOddsPageShowsEachModesFigureAndAModelPublishedThereIsInTheNextGameMain) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(5000));
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_NO_FATAL_FAILURE(logIn(browser, base));
    ASSERT_TRUE(browser.navigate(base + "/console/odds"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('publish-model')"))
        << browser.error();
    EXPECT_EQ(browser.evaluate("document.getElementById('odds-pool').textContent.includes('在范围内')"),
              true);
    // The textarea holds the chosen mode's model; a changed target is published under a new id.
    browser.evaluate(
        "var m = JSON.parse(document.getElementById('model').value); m.gains.first = 150;"
        "document.getElementById('model').value = JSON.stringify(m, null, 1);"
        "document.getElementById('publish-model').click(); true");
    // The query is matched by its beginning, so anything after "published" does not matter. This
    // wait is given a full minute in place of the default limit.
    ASSERT_TRUE(
        browser.waitFor("location.search.startsWith('?done=published') && document.readyState === 'complete'",
                        std::chrono::seconds(60)))
        << browser.error();
    // The id is chosen by the service when it publishes, so it is read from the service's state
    // and then compared with what the page and the device see.
    const std::string id = c.svc.game->odds()->models.at("classic")["id"].asString();
    EXPECT_EQ(browser.evaluate("document.getElementById('odds-classic').textContent.includes('" + id + "')"),
              true);
    keepShot(browser, "odds");
    // Reporting classic-1, the model in force before, makes the service send the new one; a device
    // that already names the current model gets no odds member.
    Json::Value body = classicReport("p1", 1000);
    body["classic"]["odds_id"] = "classic-1";
    const Answer a = c.svc.post("GetGameMain", body);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["odds"]["id"], id);
    EXPECT_EQ(a.body()["odds"]["gains"]["first"], 150);
}

// Runs three stages on one page, in this order: a refused price, a saved row and an uploaded
// picture. After each the result is read from the service or over the game's port, not just from
// the page.
TEST(ConsoleBrowser, APrizeEditedInItsRowAndAnUploadedPictureAreWhatTheGameIsToldNext) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    // The shipped pictures under the names the test catalogue uses, so the page shows them.
    const std::string shipped =
        std::filesystem::path(KESTROVA_DEFAULT_CONFIG).parent_path().string() + "/images/";
    // copy_file throws if the target already exists, so the test's picture directory must not hold
    // these names beforehand. Three of the copies are prize pictures, matching the three
    // thumbnails waited for below.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"prize-rice-cooker.png", "prize-1.png"},
                                                          {"prize-cup.png", "prize-2.png"},
                                                          {"prize-headphones.png", "prize-5.png"},
                                                          {"goods-star.png", "goods-20.png"},
                                                          {"goods-bomb.png", "goods-21.png"}})
        std::filesystem::copy_file(shipped + from, c.svc.config.picturesDir + to);
    c.exchangeFor("p1", 2, 500);
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_NO_FATAL_FAILURE(logIn(browser, base));
    ASSERT_TRUE(browser.navigate(base + "/console/prizes"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('save-prize-1')"))
        << browser.error();
    // The pictures load past the page's policy.
    ASSERT_TRUE(
        browser.waitFor("Array.from(document.querySelectorAll('#prizes img.thumb')).every(function (i) {"
                        "return i.complete && i.naturalWidth > 0; }) && document.querySelectorAll('#prizes "
                        "img.thumb').length === 3"))
        << browser.error();

    // A bad price first: refused with the reason, nothing saved.
    browser.evaluate(
        "var row = document.getElementById('prize-1');"
        "row.querySelector('[name=egg]').value = '0';"
        "document.getElementById('save-prize-1').click(); true");
    // The browser's own check of the number field stops that one; the service's check is the one
    // that counts, so the field's limit is lifted and it is sent.
    browser.evaluate(
        "var egg = document.querySelector('#prize-1 [name=egg]'); egg.removeAttribute('min');"
        "document.getElementById('save-prize-1').click(); true");
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('error') && "
                        "document.getElementById('error').textContent.includes('所需彩蛋须为')"))
        << browser.error();
    // The catalogue still has the old price of 300: the refused 0 did not reach it.
    EXPECT_EQ(c.svc.game->catalogue()->findPrize(1)->egg, 300);

    browser.evaluate(
        "var row = document.getElementById('prize-1');"
        "row.querySelector('[name=name]').value = '多功能电饭煲';"
        "row.querySelector('[name=egg]').value = '280';"
        "row.querySelector('[name=stock]').value = '12';"
        "row.querySelector('[name=detail]').value = '四升容量\\n预约煮饭';"
        "document.querySelector('#prize-2 [name=visible]').checked = true;"
        "document.getElementById('save-prize-1').click(); true");
    // The name field is compared after the redirect, so the value comes from the reloaded page and
    // not from what the script typed into the old one.
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=prize' && document.readyState === 'complete' && "
                        "document.querySelector('#prize-1 [name=name]').value === '多功能电饭煲'"))
        << browser.error();
    keepShot(browser, "prizes-edit");
    const Answer list = c.svc.post("GetPrizeList", infoOf("p1"));
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body()["prize_list"][0]["name"], "多功能电饭煲");
    // The game receives the price as text with its unit, so the 280 typed in the row arrives as
    // "280彩蛋".
    EXPECT_EQ(list.body()["prize_list"][0]["need_egg"], "280彩蛋");
    EXPECT_EQ(c.svc.game->catalogue()->findPrize(1)->stock, 12);
    // The doubled backslash in the script above reaches the browser as \n and becomes a real line
    // break in the field, which must survive the form and the save.
    EXPECT_EQ(c.svc.game->catalogue()->findPrize(1)->detail, "四升容量\n预约煮饭");
    EXPECT_EQ(c.audit()[0].action, "prize.save");

    // A picture drawn in the page, chosen in the file field and uploaded with the form.
    browser.evaluate(
        "window.picked = false; var cv = document.createElement('canvas'); cv.width = 64; cv.height = 64;"
        "var g = cv.getContext('2d'); g.fillStyle = '#f5c542'; g.fillRect(0, 0, 64, 64);"
        "g.fillStyle = '#b3171c'; g.beginPath(); g.arc(32, 32, 20, 0, 7); g.fill();"
        "cv.toBlob(function (b) { var dt = new DataTransfer();"
        "dt.items.add(new File([b], 'lucky-bag.png', {type: 'image/png'}));"
        "document.querySelector('#upload [name=file]').files = dt.files; window.picked = true; }, "
        "'image/png');"
        "true");
    // toBlob() delivers its result later, in a callback that fills the file field and then sets
    // the flag. Clicking upload without this wait could send the form with no file chosen.
    ASSERT_TRUE(browser.waitFor("window.picked === true")) << browser.error();
    browser.evaluate("document.getElementById('upload-picture').click(); true");
    ASSERT_TRUE(
        browser.waitFor("location.search === '?done=picture' && document.readyState === 'complete' && "
                        "document.getElementById('pictures').textContent.includes('lucky-bag.png')"))
        << browser.error();
    keepShot(browser, "prizes-upload");
    // Fetched from the game's port, not the console's, because that is where devices load pictures
    // from.
    httplib::Client game("127.0.0.1", c.svc.port);
    const auto served = game.Get("/images/lucky-bag.png");
    // The client's result is empty when the connection fails, so it has to be checked before it is
    // dereferenced.
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body.substr(0, 4), "\x89PNG");
    // The upload has taken index 0 from the prize.save entry checked earlier, as the newest entry
    // comes first.
    EXPECT_EQ(c.audit()[0].action, "picture.upload");
}
