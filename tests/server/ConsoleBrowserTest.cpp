// The operator console in a real headless Chromium: log in through the form, open the queue, mark
// an exchange shipped with its button, and see the send time in the game's record detail. With
// KESTROVA_CONSOLE_SHOTS set to a directory, each page is saved there as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "server/game/Clock.h"
#include "tests/server/ConsoleHarness.h"
#include "tests/server/HeadlessChromium.h"

using namespace servicetest;

namespace {

void keepShot(HeadlessChromium& browser, const std::string& name) {
    const char* dir = std::getenv("KESTROVA_CONSOLE_SHOTS");
    if (!dir || !*dir) return;
    const std::string png = browser.screenshot();
    ASSERT_EQ(png.substr(0, 4), "\x89PNG") << browser.error();
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << png;
}

}  // namespace

TEST(ConsoleBrowser, LogInOpenTheQueueMarkShippedAndTheGamesRecordShowsTheSendTime) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    const int64_t record = c.exchangeFor("p1", 1, 500);
    c.exchangeFor("p2", 5, 80);
    c.svc.clock.advance(2 * 3600);
    const std::string id = std::to_string(record);
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);

    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();

    // Not logged in: the queue sends the browser to the login form.
    ASSERT_TRUE(browser.navigate(base + "/console/exchanges")) << browser.error();
    ASSERT_TRUE(
        browser.waitFor("location.pathname === '/console/login' && document.readyState === 'complete' && "
                        "!!document.getElementById('login')"))
        << browser.error();
    keepShot(browser, "login");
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
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('header')).borderBottomColor"),
              "rgb(245, 197, 66)");
    EXPECT_EQ(
        browser.evaluate("document.querySelector('#exchange-" + id + "').textContent.includes('电饭煲')"),
        true);
    keepShot(browser, "exchanges");

    const int64_t shippedAt = c.svc.clock.now();
    browser.evaluate("document.getElementById('ship-" + id + "').click(); true");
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
    EXPECT_EQ(detail.body()["send_time"], service::formatDateTime(shippedAt, 8 * 3600));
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
    const auto log = c.audit();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].action, "exchange.ship");
    EXPECT_EQ(log[0].operatorName, "alice");
}

TEST(ConsoleBrowser, ANoticePublishedInTheFormIsInTheNextGameMainAnswer) {
    if (HeadlessChromium::program().empty())
        GTEST_SKIP() << "chromium is not installed here (tools/ensure-deps.sh installs Debian's chromium)";
    ConsoleService c;
    const std::string base = "http://127.0.0.1:" + std::to_string(c.port);
    ScratchDir profile;
    HeadlessChromium browser(profile.path() + "profile");
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_TRUE(browser.navigate(base + "/console/login"));
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && !!document.getElementById('login')"));
    browser.evaluate(
        "document.getElementById('name').value = 'alice';"
        "document.getElementById('password').value = '" +
        std::string(kOperatorPassword) + "'; document.getElementById('login').click(); true");
    ASSERT_TRUE(browser.waitFor("location.pathname === '/console/dashboard'")) << browser.error();
    ASSERT_TRUE(browser.navigate(base + "/console/notices"));
    ASSERT_TRUE(
        browser.waitFor("document.readyState === 'complete' && !!document.getElementById('publish')"));
    // The preview follows the text as it is typed, in the ticker's colours.
    browser.evaluate(
        "var t = document.getElementById('ticker'); t.value = '#ffd200 周末双倍彩蛋\\n#ff4040 今晚 22:00 "
        "维护';"
        "t.dispatchEvent(new Event('input', {bubbles: true})); true");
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

    Json::Value body = classicReport("p1", 1000);
    body["classic"]["notice_id"] = "t-1";
    const Answer a = c.svc.post("GetGameMain", body);
    ASSERT_EQ(a.status, 200);
    const Json::Value& detail = a.body()["notice"]["detail"];
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail[0]["chars"], "周末双倍彩蛋");
    EXPECT_EQ(detail[0]["color"]["g"], 0xd2);
    EXPECT_EQ(detail[1]["chars"], "今晚 22:00 维护");
    EXPECT_EQ(detail[1]["color"]["r"], 0xff);
}
