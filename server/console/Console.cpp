/*
 * Turns one HTTP request for the operators' console into one reply: an HTML page built as a
 * string, or a redirect after a change. Control enters at handle, which splits the target and adds
 * the security headers; route then finds the session, checks a form's token and picks a page or an
 * action. Pages load what they need in a read transaction and render afterwards. Actions change
 * the store and write their audit entry in one write transaction, then redirect, often with a
 * "done" mark that the page turns into a message. The login failure table and the publishing of
 * notices are shared between requests and have a mutex each.
 */
#include "server/console/Console.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "server/console/ConsoleForms.h"
#include "server/console/Operators.h"
#include "server/game/Request.h"
#include "server/ops/Log.h"
#include "server/ops/Metrics.h"

namespace service {

namespace {

// The waiting queue shows at most this many records. Shipping or refunding takes a record out of
// the waiting status, so others can take its place on the next load.
constexpr int64_t kQueueRows = 500;
constexpr int64_t kAuditRows = 200;

// Served as files so that the pages' security policy can forbid inline script.
const char* const kStyle = R"CSS(
body{margin:0;font-family:"WenQuanYi Micro Hei","Microsoft YaHei",sans-serif;background:#3b0a0a;color:#fff3d6}
header{background:linear-gradient(#b3171c,#7a0c10);border-bottom:3px solid #f5c542;padding:10px 20px;display:flex;align-items:center;gap:24px}
header h1{margin:0;font-size:20px;color:#f5c542}
nav a{color:#fff3d6;margin-right:16px;text-decoration:none;font-weight:bold}
nav a:hover{color:#f5c542}
main{padding:20px}
table{border-collapse:collapse;width:100%;background:#5a1313}
th,td{border:1px solid #8c2a1e;padding:6px 8px;text-align:left;vertical-align:top}
th{background:#7a0c10;color:#f5c542}
button,input[type=submit]{background:#f5c542;color:#5a0c0c;border:0;border-radius:4px;padding:5px 12px;font-weight:bold;cursor:pointer}
button.danger{background:#e8643c;color:#fff}
input[type=text],input[type=password]{padding:5px;border:1px solid #f5c542;border-radius:4px;background:#fff8e8}
.msg{background:#f5c542;color:#5a0c0c;padding:8px 12px;border-radius:4px;margin-bottom:12px}
.error{background:#e8643c;color:#fff;padding:8px 12px;border-radius:4px;margin-bottom:12px}
.login{max-width:320px;margin:80px auto;background:#5a1313;border:2px solid #f5c542;border-radius:8px;padding:24px}
.login label{display:block;margin:10px 0 4px}
form.inline{display:inline}
a.link{color:#f5c542}
#player{margin-top:12px}
.muted{color:#d9b99a;font-size:13px}
.cards{display:flex;flex-wrap:wrap;gap:12px;margin-bottom:20px}
.card{background:#5a1313;border:1px solid #f5c542;border-radius:6px;padding:10px 14px;min-width:150px}
.card b{display:block;font-size:22px;color:#f5c542}
#chart text{fill:#fff3d6;font-size:11px}
textarea{background:#fff8e8;border:1px solid #f5c542;border-radius:4px;padding:5px;font-family:inherit}
pre{white-space:pre-wrap;word-break:break-all;margin:0;font-size:12px}
input[type=number]{width:90px;padding:5px;border:1px solid #f5c542;border-radius:4px;background:#fff8e8}
img.thumb{display:block;max-width:64px;max-height:64px;margin-bottom:4px;background:#fff8e8;border-radius:4px}
.card.picture{min-width:0;width:150px;word-break:break-all;font-size:13px}
.card.picture span{display:block}
details{margin:8px 0;background:#5a1313;border:1px solid #8c2a1e;border-radius:4px;padding:6px 10px}
summary{cursor:pointer;color:#f5c542;font-weight:bold}
td.nowrap{white-space:nowrap}
select{padding:4px;border:1px solid #f5c542;border-radius:4px;background:#fff8e8}
)CSS";

// The listeners sit on the document, so a form needs only a data-confirm attribute to get its
// question, with no handler of its own. Ticker text is set through textContent, so markup typed
// into it is drawn as plain letters. The sizes and positions in drawTicker repeat those of
// tickerPreview and have to change together with them.
const char* const kScript = R"JS(
document.addEventListener('submit', function (e) {
  var text = e.target.getAttribute('data-confirm');
  if (text && !window.confirm(text)) e.preventDefault();
});
// The ticker being written, drawn as the published one is: each line in its colour on the strip.
function drawTicker() {
  var area = document.getElementById('ticker'), svg = document.getElementById('preview-live');
  if (!area || !svg) return;
  var ns = 'http://www.w3.org/2000/svg';
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  var lines = area.value.split('\n').filter(function (l) { return l.trim() !== ''; });
  svg.setAttribute('height', String(8 + lines.length * 28));
  var strip = document.createElementNS(ns, 'rect');
  strip.setAttribute('width', '720');
  strip.setAttribute('height', String(8 + lines.length * 28));
  strip.setAttribute('rx', '6');
  strip.setAttribute('fill', '#000000');
  strip.setAttribute('stroke', '#f5c542');
  svg.appendChild(strip);
  lines.forEach(function (line, i) {
    var m = /^#([0-9a-fA-F]{6}) (.*)$/.exec(line.replace(/\r$/, ''));
    var t = document.createElementNS(ns, 'text');
    t.setAttribute('x', '12');
    t.setAttribute('y', String(26 + i * 28));
    t.setAttribute('font-size', '18');
    t.setAttribute('fill', m ? '#' + m[1].toLowerCase() : '#00ff00');
    t.textContent = m ? m[2] : line;
    svg.appendChild(t);
  });
}
document.addEventListener('input', function (e) { if (e.target.id === 'ticker') drawTicker(); });
document.addEventListener('DOMContentLoaded', drawTicker);
)JS";

// Takes both letter cases and gives -1 for anything else, so callers test for a negative result
// before they use the value.
int fromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form encoding: '+' is a space and %XX is one byte, so "a+b%2Bc" becomes "a b+c". A
// broken escape is kept as text instead of being refused: "%zz" and a final "100%" come out
// unchanged. The resulting bytes are not checked for valid UTF-8.
std::string urlDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && fromHex(s[i + 1]) >= 0 && fromHex(s[i + 2]) >= 0) {
            // The bound i + 2 < s.size() admits an escape that ends the string: in "%41" i is 0
            // and the size 3, and the result is 'A' (4 * 16 + 1 = 65).
            out += static_cast<char>(fromHex(s[i + 1]) * 16 + fromHex(s[i + 2]));
            // Moves to the second hex digit; the loop's own step then passes it.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Letters, digits and "-_.~" pass and any other byte becomes %XX, so a three-byte UTF-8 character
// grows to nine characters. The result holds no '&', '=', quote or line break, which lets callers
// put it in a query string or a Location header.
std::string urlEncode(const std::string& s) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned on purpose of the shift below: a byte above 0x7f in a signed char would be
    // negative, and c >> 4 would no longer index the 16 digits.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The shape a session cookie must have. sessionOf drops other values here, before it hashes them
// or asks the store.
bool isHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (fromHex(c) < 0) return false;
    return true;
}

}  // namespace

// idOf gives 0 for a missing or malformed number, so such a query lands on page 1 like "page=0"
// does; "page=250000" is cut to 100000.
int64_t pageOf(const std::map<std::string, std::string>& query) {
    const int64_t page = idOf(query, "page");
    // Past this the offset would walk more rows than any operator reads.
    return page < 1 ? 1 : std::min<int64_t>(page, 100000);
}

// href must already end in '?' or '&', because "page=N" is appended directly. The finished address
// is HTML-escaped here, so callers pass it URL-encoded but not yet escaped.
std::string pageLinks(const std::string& href, int64_t page, bool more) {
    std::string out = "<p class=\"pages\">";
    if (page > 1)
        out += "<a class=\"link\" id=\"page-prev\" href=\"" +
               htmlEscape(href + "page=" + std::to_string(page - 1)) + "\">上一页</a> ";
    out += "第 " + std::to_string(page) + " 页";
    // The page count is not known here; the caller finds out whether more rows follow, for example
    // by asking the store for one row beyond the page.
    if (more)
        out += " <a class=\"link\" id=\"page-next\" href=\"" +
               htmlEscape(href + "page=" + std::to_string(page + 1)) + "\">下一页</a>";
    return out + "</p>";
}

// A positive record or account id out of a form field; 0 when it is not one.
int64_t idOf(const std::map<std::string, std::string>& form, const char* name) {
    const auto it = form.find(name);
    // Eighteen digits give at most 999999999999999999, which fits in int64_t, so the loop below
    // cannot overflow. The length is tested as text, so leading zeros count towards it.
    if (it == form.end() || it->second.empty() || it->second.size() > 18) return 0;
    int64_t v = 0;
    for (char c : it->second) {
        // Signs and spaces are refused too: "-5" and " 5" give 0, while "007" gives 7. Since "0"
        // and a malformed value look the same, callers treat 0 as a bad request.
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A missing field and an empty one read the same, so callers that need a value test for an empty
// string.
std::string field(const std::map<std::string, std::string>& form, const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// The number of UTF-8 characters (continuation bytes not counted).
size_t characters(const std::string& s) {
    // Continuation bytes have the form 10xxxxxx, so each character is counted once, at its first
    // byte: "中a" is four bytes and counts as 2. The limits shown to operators are in characters,
    // and size() would refuse Chinese text at a third of them.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Status 303 makes the browser follow with a GET, so reloading the page after a change does not
// send the form again. The target goes into the header as given, so callers must URL-encode any
// data in it.
WebReply redirect(const std::string& to) {
    WebReply r;
    r.status = 303;
    r.headers.emplace_back("Location", to);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

// Sent as text/plain so that a browser does not read the text as markup. route also starts the
// style sheet and the script from this reply and then replaces the content type.
WebReply plain(int status, const std::string& text) {
    WebReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = text;
    return r;
}

// The value is escaped but the name is not, so the name has to be a literal from the code.
std::string hidden(const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + htmlEscape(value) + "\">";
}

// Tab, line feed and carriage return count as control characters as well. Bytes are compared
// unsigned because those of a multi-byte UTF-8 character, all 0x80 or above, could otherwise be
// negative and be refused.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

namespace {

// Walks a header such as "a=1; b=2" part by part and returns the value of the first part with this
// name, or an empty string when there is none.
std::string cookieValue(const std::string& header, const std::string& name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        const size_t first = part.find_first_not_of(' ');
        // A part made of spaces alone has no first character, and substr(npos) would throw, so it
        // becomes empty instead.
        part = first == std::string::npos ? std::string() : part.substr(first);
        // The '=' must follow the name directly, so a search for "sid" does not stop at "sidx=1".
        if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=')
            return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return std::string();
}

// The two fields that shipping and refunding may change, as the audit log records them. The cast
// picks one of jsoncpp's integer constructors, because int64_t may be a type that matches none of
// them exactly.
Json::Value exchangeState(const Exchange& e) {
    Json::Value v(Json::objectValue);
    v["status"] = e.status;
    v["sent_at"] = static_cast<Json::Int64>(e.sentAt);
    return v;
}

}  // namespace

// Both kinds of quote are replaced along with the markup characters, so the result fits in element
// text and in a quoted attribute. It must be applied once per value: a second pass would turn
// "&lt;" into "&amp;lt;" and show the entity itself. UTF-8 bytes pass unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Splits at '&' and '=' before decoding, so an encoded separator stays part of the value:
// "a=1%262&b" gives a = "1&2" and b = "". When a name is repeated, the last value wins. Used for
// both query strings and form bodies.
std::map<std::string, std::string> parseForm(std::string_view text) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // pos may equal the size, after a final '&' or for empty text; substr then yields an empty
    // pair, which is skipped. The step to end + 1 takes pos past the size and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(pos, end - pos);
        if (!pair.empty()) {
            // Only the first '=' separates, so "q=a=b" keeps "a=b" as the value.
            const size_t eq = pair.find('=');
            if (eq == std::string_view::npos)
                out[urlDecode(pair)] = std::string();
            else
                out[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
        }
        pos = end + 1;
    }
    return out;
}

Console::Console(const ServiceConfig& config, Store& store, const Clock& clock, GameService& game,
                 ConsoleOptions options)
    : config_(config), store_(store), clock_(clock), game_(game), options_(options) {}

// Shows a time with the configured UTC offset, the same one the dashboard uses to cut days, so
// times and day totals agree.
std::string Console::when(int64_t t) const {
    return formatDateTime(t, config_.utcOffsetSeconds);
}

// Wraps route so that its errors, redirects and static files get the headers below as well as the
// pages; code in route need not set them.
WebReply Console::handle(const WebRequest& request) {
    const size_t q = request.target.find('?');
    // Without a '?' q is npos, and substr(0, npos) takes the whole target.
    const std::string path = request.target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
    WebReply reply = route(request, path, query);
    // Pages hold players' data and forms that change it: never cached, framed or given other scripts.
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    // Makes the browser keep to the declared content type, so a reply sent as plain text is not
    // guessed to be HTML.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    // The policy blocks inline scripts, event handler attributes and style attributes. New markup
    // therefore needs its styles in kStyle and its behaviour in kScript, as the confirmation
    // question does through data-confirm.
    reply.headers.emplace_back(
        "Content-Security-Policy",
        "default-src 'self'; script-src 'self'; style-src 'self'; frame-ancestors 'none'; "
        "form-action 'self'");
    return reply;
}

// The order of the tests matters. The style sheet, the script and the login page come before the
// session test because a visitor without a session needs them. After it, posts pass the content
// type and token tests before an action is chosen.
WebReply Console::route(const WebRequest& request, const std::string& path, const std::string& query) {
    // HEAD takes the same way as GET and so gets the same status and headers.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    // Only a picture may use the listener's larger body limit.
    if (request.body.size() > kConsoleFormLimit && !(post && path == "/console/pictures"))
        return plain(413, "表单太大");
    if (get && path == "/console/style.css") {
        WebReply r = plain(200, kStyle);
        r.contentType = "text/css; charset=utf-8";
        return r;
    }
    if (get && path == "/console/console.js") {
        WebReply r = plain(200, kScript);
        r.contentType = "text/javascript; charset=utf-8";
        return r;
    }
    if (path == "/console/login") {
        if (post) return login(request);
        // A visitor who is already logged in is sent on to /console/, which in turn leads to the
        // dashboard.
        if (get) return sessionOf(request) ? redirect("/console/") : loginPage(200, "");
        return plain(405, "method not allowed");
    }
    // rfind with position 0 is a prefix test. "/console" itself and paths below "/console/" pass,
    // while "/consolex" does not.
    if (path != "/console" && path.rfind("/console/", 0) != 0) return plain(404, "not found");

    const std::optional<OperatorSession> session = sessionOf(request);
    // A page visit can simply be led to the login form. A post gets an error instead, since a
    // redirect would drop the submitted form without a word.
    if (!session) return get ? redirect("/console/login") : plain(403, "未登录或登录已过期");

    if (get) {
        if (path == "/console" || path == "/console/") return redirect("/console/dashboard");
        if (path == "/console/dashboard") return dashboardPage(*session);
        if (path == "/console/exchanges") return exchangesPage(*session, query);
        if (path == "/console/players") return playersPage(*session, query);
        if (path == "/console/players/history.csv") return historyExport(*session, query);
        if (path == "/console/audit") return auditPage(*session);
        if (path == "/console/feedback") return feedbackPage(*session);
        if (path == "/console/sessions") return sessionsPage(*session);
        if (path == "/console/matches") return matchesPage(*session, query);
        if (path == "/console/prizes") return prizesPage(*session, query, 200, "");
        if (path == "/console/notices") return noticesPage(*session, query, 200, "");
        if (path == "/console/odds") return oddsPage(*session, query, 200, "", "", "");
        // 18 is the length of "/console/pictures/", so picturePage receives just the rest of the
        // path: "/console/pictures/abc" passes "abc".
        if (path.rfind("/console/pictures/", 0) == 0) return picturePage(path.substr(18));
        return plain(404, "not found");
    }
    if (!post) return plain(405, "method not allowed");

    // A picture comes as multipart/form-data; the upload checks its token the same way.
    if (path == "/console/pictures") return uploadPicture(*session, request);
    // Every change: a form of this origin carrying the session's token.
    if (request.contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return plain(415, "表单格式不对");
    const std::map<std::string, std::string> form = parseForm(request.body);
    // The actions below rely on this test and do not repeat it. A form without the field is
    // compared as an empty string. The token comes from the session row, and pages put it into
    // their forms through hidden.
    if (!sameSecret(field(form, "csrf"), session->csrf)) return plain(403, "CSRF 令牌无效，请刷新页面后重试");
    if (path == "/console/logout") return logout(request, *session);
    if (path == "/console/exchanges/ship") return ship(*session, form);
    if (path == "/console/exchanges/refund") return refund(*session, form);
    if (path == "/console/players/cheat") return setCheat(*session, form);
    if (path == "/console/players/void") return voidFrozenEggs(*session, form);
    if (path == "/console/sessions/end") return endOperatorSession(*session, form);
    if (path == "/console/notices") return publishNotices(*session, form);
    if (path == "/console/matches/create") return createMatch(*session, form);
    if (path == "/console/matches/schedule") return scheduleMatch(*session, form);
    if (path == "/console/matches/end") return endMatch(*session, form);
    if (path == "/console/odds") return publishOdds(*session, form);
    if (path == "/console/prizes/save") return savePrize(*session, form);
    if (path == "/console/goods/save") return saveGoods(*session, form);
    return plain(404, "not found");
}

// Gives the session a request belongs to, or nothing when the cookie is absent, malformed, unknown
// or too old. The cookie holds the raw id while the store is searched by its SHA-256, so the id is
// hashed first.
std::optional<OperatorSession> Console::sessionOf(const WebRequest& request) {
    const std::string id = cookieValue(request.cookie, kConsoleCookie);
    if (!isHex64(id)) return std::nullopt;
    const std::string idHash = sha256Hex(id);
    std::optional<OperatorSession> s;
    store_.read([&](StoreTx& tx) { s = tx.sessionByIdHash(idHash); });
    // Age is measured from login and is not renewed by use: with a limit of 3600, a login at 1000
    // works until 4599 and has ended at 4600. A session dated more than 300 seconds in the future
    // is refused too, which leaves room for small steps back of the clock.
    if (!s || clock_.now() - s->createdAt >= options_.sessionSeconds || clock_.now() < s->createdAt - 300)
        return std::nullopt;
    return s;
}

// Puts content into the frame shared by the pages. The title and operator name are escaped here,
// but content goes in as it is, so its builder must have escaped the data in it.
std::string Console::page(const OperatorSession* s, const std::string& title,
                          const std::string& content) const {
    std::string out =
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
        " - 运营后台</title><link rel=\"stylesheet\" href=\"/console/style.css\">"
        "<script src=\"/console/console.js\" defer></script></head><body><header><h1>运营后台</h1>";
    // The login page passes null and gets no menu. Logging out is a form with the token, not a
    // link, because route accepts it only as a post.
    if (s) {
        out +=
            "<nav><a href=\"/console/dashboard\">概览</a><a href=\"/console/exchanges\" "
            "id=\"nav-exchanges\">奖品兑换</a><a href=\"/console/prizes\">奖品</a><a "
            "href=\"/console/players\">玩家</a>"
            "<a href=\"/console/matches\">比赛</a>"
            "<a href=\"/console/odds\">赔率</a>"
            "<a href=\"/console/notices\">公告</a><a href=\"/console/feedback\">意见反馈</a><a "
            "href=\"/console/audit\">操作记录</a><a href=\"/console/sessions\">登录会话</a></nav><span "
            "class=\"muted\">" +
            htmlEscape(s->operatorName) +
            "</span><form class=\"inline\" method=\"post\" action=\"/console/logout\">" +
            hidden("csrf", s->csrf) + "<button type=\"submit\">退出登录</button></form>";
    }
    out += "</header><main>" + content + "</main></body></html>";
    return out;
}

// An error page with a way back. Message and link are escaped here, so callers pass plain text;
// data inside the link still needs URL encoding first.
WebReply Console::messagePage(const OperatorSession& s, int status, const std::string& message,
                              const std::string& back) {
    WebReply r;
    r.status = status;
    r.body = page(&s, "提示",
                  "<div class=\"error\">" + htmlEscape(message) + "</div><p><a href=\"" + htmlEscape(back) +
                      "\" class=\"link\">返回</a></p>");
    return r;
}

// This form carries no token, since the token belongs to a session and none exists yet; route
// hands login posts to login before it tests tokens.
WebReply Console::loginPage(int status, const std::string& message) {
    std::string content =
        "<form class=\"login\" method=\"post\" action=\"/console/login\"><h2>运营后台登录</h2>";
    if (!message.empty()) content += "<div class=\"error\">" + htmlEscape(message) + "</div>";
    content +=
        "<label for=\"name\">用户名</label><input type=\"text\" id=\"name\" name=\"name\" "
        "autocomplete=\"username\">"
        "<label for=\"password\">密码</label><input type=\"password\" id=\"password\" name=\"password\" "
        "autocomplete=\"current-password\"><p><input type=\"submit\" id=\"login\" value=\"登录\"></p></form>";
    WebReply r;
    r.status = status;
    r.body = page(nullptr, "登录", content);
    return r;
}

// Seconds until this name may be tried again from this peer, or 0. Two counts are consulted and
// the longer wait wins; it reads the keys that loginFailed writes.
int64_t Console::loginWait(const std::string& name, const std::string& peer, int64_t now) {
    std::lock_guard<std::mutex> lock(failuresMutex_);
    int64_t wait = 0;
    auto delayOf = [&](const std::string& key, size_t free) {
        auto it = failures_.find(key);
        // The first misses are free. With free = 5, the fifth miss brings a delay of 1 second, the
        // sixth 2 seconds and the eighth 8 seconds.
        if (it == failures_.end() || it->second.count < free) return;
        // The exponent stops at 30, so the shift stays within range however many misses pile up;
        // the next line then cuts the delay to the window.
        const size_t past = std::min<size_t>(it->second.count - free, 30);
        const int64_t delay = std::min<int64_t>(int64_t{1} << past, options_.loginWindowSeconds);
        // The delay runs from the last miss: last = 1000 with a delay of 8 leaves 5 seconds at
        // 1003. Once it has passed the result is negative and max keeps the earlier value.
        wait = std::max(wait, it->second.last + delay - now);
    };
    // The first key counts misses for the name from one peer. The second counts them for the name
    // from everywhere, so spreading guesses over many peers does not escape the delay.
    delayOf(name + "\n" + peer, options_.loginFailures);
    delayOf(name, options_.nameFailures);
    return std::max<int64_t>(wait, 0);
}

// Adds one miss to both counts that loginWait reads. Both functions take the mutex themselves, so
// a caller must not hold it.
void Console::loginFailed(const std::string& name, const std::string& peer, int64_t now) {
    std::lock_guard<std::mutex> lock(failuresMutex_);
    // Bounded: counts whose last failure left the window are forgotten before a new one is kept.
    if (failures_.size() > 10000) {
        // erase returns the next iterator, which is why the loop header does not advance. Entries
        // still inside the window stay, as they may be holding a delay.
        for (auto it = failures_.begin(); it != failures_.end();)
            it = it->second.last <= now - options_.loginWindowSeconds ? failures_.erase(it) : std::next(it);
    }
    for (const std::string& key : {name + "\n" + peer, name}) {
        Failures& f = failures_[key];
        // A whole window without a miss starts the count again: with a window of 600 and the last
        // miss at 1000, a miss at 1600 counts as the first. Misses closer together keep adding up.
        if (f.last <= now - options_.loginWindowSeconds) f.count = 0;
        ++f.count;
        f.last = now;
    }
}

// Checks the delay, then the name and password, and either counts a miss or opens a session. The
// delay is checked first, so a blocked attempt costs neither a store read nor a password hash.
WebReply Console::login(const WebRequest& request) {
    if (request.contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return loginPage(415, "表单格式不对");
    const std::map<std::string, std::string> form = parseForm(request.body);
    const std::string name = field(form, "name");
    const std::string password = field(form, "password");
    const int64_t now = clock_.now();
    // While a delay runs even the right password is refused, so guessing slows down with every miss.
    if (const int64_t wait = loginWait(name.substr(0, 64), request.peer, now); wait > 0) {
        // A blocked attempt is not passed to loginFailed, so trying during the delay does not make
        // it longer.
        ops::metrics().consoleLogin("blocked");
        return loginPage(429, "登录失败次数过多，请 " + std::to_string(wait) + " 秒后再试");
    }
    std::optional<Operator> op;
    // A name that fails the test is not looked up; op stays empty and the attempt goes the way of
    // an unknown name, with the same message.
    if (operatorNameIsPlain(name)) store_.read([&](StoreTx& tx) { op = tx.operatorByName(name); });
    // An unknown name costs a hash as a known one does, so the time does not tell which names exist.
    static const std::string unknownHash = hashPassword(randomToken());
    // passwordMatches must stand left of &&. With op.has_value() first, an unknown name would skip
    // the hash and be answered sooner.
    const bool ok = passwordMatches(op ? op->passwordHash : unknownHash, password) && op.has_value();
    if (!ok) {
        // Cut to 64 bytes exactly as for loginWait; with different cuts the two would use
        // different keys. The cut also keeps long input from filling the table.
        loginFailed(name.substr(0, 64), request.peer, now);
        ops::metrics().consoleLogin("failed");
        return loginPage(401, "用户名或密码错误");
    }
    {
        // Success clears the count for this name and peer alone. The count for the name stays, so
        // one good login does not wipe out misses made from other peers.
        std::lock_guard<std::mutex> lock(failuresMutex_);
        failures_.erase(name + "\n" + request.peer);
    }
    // The raw token leaves in the cookie and is not stored; the session row gets its hash. The
    // form token below is a separate random value, kept readable because pages have to print it.
    const std::string id = randomToken();
    OperatorSession s;
    s.idHash = sha256Hex(id);
    s.operatorName = op->name;
    s.csrf = randomToken();
    s.createdAt = now;
    // The session and its audit entry are written in one transaction, and the cookie is built
    // after it, so the browser is not given an id whose write threw.
    store_.write([&](StoreTx& tx) {
        // Expired sessions go as new ones come, so the table holds about a day's logins.
        tx.endSessionsBefore(now - options_.sessionSeconds + 1);
        tx.addSession(s);
        AuditEntry e;
        e.operatorName = op->name;
        e.at = now;
        e.action = "operator.login";
        e.target = "operator:" + op->name;
        e.before = "{}";
        Json::Value after(Json::objectValue);
        after["peer"] = request.peer;
        e.after = compactJson(after);
        tx.addAudit(e);
    });
    ops::metrics().consoleLogin("ok");
    WebReply r = redirect("/console/dashboard");
    // The path keeps the cookie to console addresses, HttpOnly hides it from scripts, and
    // SameSite=Strict keeps it off requests that start on other sites. Max-Age makes the browser
    // forget it, but the limit that counts is the one in sessionOf.
    r.headers.emplace_back("Set-Cookie",
                           std::string(kConsoleCookie) + "=" + id + "; Path=/console; Max-Age=" +
                               std::to_string(options_.sessionSeconds) + "; HttpOnly; SameSite=Strict");
    return r;
}

// Deletes the session row, so a copy of the cookie stops working as well, and then has the browser
// drop its own.
WebReply Console::logout(const WebRequest&, const OperatorSession& s) {
    const int64_t now = clock_.now();
    store_.write([&](StoreTx& tx) {
        tx.endSession(s.idHash);
        tx.addAudit(
            AuditEntry{0, s.operatorName, now, "operator.logout", "operator:" + s.operatorName, "{}", "{}"});
    });
    WebReply r = redirect("/console/login");
    // The name and Path must equal those set by login, or the browser would keep the old cookie
    // beside this one; Max-Age=0 removes it at once.
    r.headers.emplace_back(
        "Set-Cookie", std::string(kConsoleCookie) + "=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict");
    return r;
}

// Gathers the figures in one read transaction and builds the page after it has ended, so the
// transaction is not held while strings are put together.
WebReply Console::dashboardPage(const OperatorSession& s) {
    const int64_t now = clock_.now();
    const int64_t offset = config_.utcOffsetSeconds;
    const int64_t today = localDayNumber(now, offset);
    DashboardFigures f;
    std::optional<PoolState> pool;
    std::vector<Account> flagged;
    store_.read([&](StoreTx& tx) {
        // "Today" starts at local midnight under the configured offset. today - 29 up to today
        // makes 30 days, the same span the chart below walks through.
        f = tx.dashboard(startOfLocalDay(today, offset), today - 29, offset);
        pool = tx.pool();
        // The list is limited to 50 accounts while the card shows f.flagged, so the card may give
        // a higher number than there are links.
        flagged = tx.flaggedAccounts(50);
    });
    // id and label go in unescaped and have to be literals; the ids let a script or test find one
    // figure.
    auto card = [](const char* id, const char* label, int64_t value) {
        return std::string("<div class=\"card\"><b id=\"") + id + "\">" + std::to_string(value) + "</b>" +
               label + "</div>";
    };
    std::string content = "<h2>概览</h2><div class=\"cards\">";
    content += card("accounts", "账号总数", f.accounts);
    content += card("new-today", "今日新增账号", f.newToday);
    content += card("reported-today", "今日有上报的设备", f.reportedToday);
    content += card("flagged", "作弊标记账号", f.flagged);
    content += card("waiting", "待发货", f.exchangesWaiting);
    content += "</div><h3>彩蛋</h3><div class=\"cards\">";
    content += card("eggs-held", "玩家持有", f.eggsHeld);
    content += card("eggs-tasks", "任务发放", f.taskEggs);
    content += card("eggs-exchanged", "兑换消耗（不含退款）", f.eggsExchanged);
    content += "</div><h3>押注与赢分</h3><div class=\"cards\">";
    content += card("classic-staked", "经典模式累计押注", f.classicStaked);
    content += card("classic-won", "经典模式累计赢得", f.classicWon);
    content += card("pool-rounds", "奖池局数", f.poolRounds);
    content += card("pool-staked", "奖池押注", f.poolStaked);
    content += card("pool-won", "奖池赢得", f.poolWon);
    content += "</div><h3>奖池</h3><div class=\"cards\">";
    // There may be no pool yet; its cards are then replaced by a note.
    if (pool) {
        content += card("pool-eggs", "奖池余额", pool->eggs);
        content += card("pool-seed", "初始注入", pool->seed);
        content += card("pool-fed", "押注注入", pool->fed);
        content += card("pool-house", "平台抽成", pool->house);
    } else {
        content += "<p class=\"muted\">奖池尚未开启</p>";
    }
    content += "</div>";

    // The last 30 days as bars: eggs handed out by tasks beside eggs spent on exchanges.
    std::map<int64_t, DayFigures> byDay;
    // Starts at 1 because the bar heights are divided by it, and 30 days without eggs would
    // otherwise divide by zero.
    int64_t top = 1;
    for (const DayFigures& d : f.days) {
        byDay[d.day] = d;
        top = std::max({top, d.taskEggs, d.exchangedEggs});
    }
    // 30 slots of 36 pixels and 40 for the margins give a width of 1120. The zero line lies at
    // 190, with the 30 pixels below it left for the dates.
    const int width = 30 * 36 + 40, height = 220, base = 190;
    auto n = [](int64_t v) { return std::to_string(v); };
    content +=
        "<h3>近 30 天彩蛋</h3><p class=\"muted\">金色：任务发放　橙色：兑换消耗</p><svg id=\"chart\" "
        "width=\"" +
        n(width) + "\" height=\"" + n(height) +
        "\" xmlns=\"http://www.w3.org/2000/svg\"><line x1=\"30\" y1=\"" + n(base) + "\" x2=\"" + n(width) +
        "\" y2=\"" + n(base) + "\" stroke=\"#f5c542\"/><text x=\"0\" y=\"20\">" + n(top) + "</text>";
    // Walks the calendar, not the rows, so a day that has no row keeps its slot and is drawn with
    // zeros.
    for (int i = 0; i < 30; ++i) {
        const int64_t day = today - 29 + i;
        const auto found = byDay.find(day);
        const DayFigures d = found == byDay.end() ? DayFigures{} : found->second;
        const int x = 34 + i * 36;
        // Scales the highest value to 160 pixels: with top = 400, 100 eggs give a bar of 40, drawn
        // from y = 150 down to 190. Division rounds down, so a small amount may have no visible
        // bar, though its row in the table below still shows it.
        const int64_t h1 = d.taskEggs * 160 / top, h2 = d.exchangedEggs * 160 / top;
        content += "<rect x=\"" + n(x) + "\" y=\"" + n(base - h1) + "\" width=\"14\" height=\"" + n(h1) +
                   "\" fill=\"#f5c542\"><title>" + n(d.taskEggs) + "</title></rect><rect x=\"" + n(x + 15) +
                   "\" y=\"" + n(base - h2) + "\" width=\"14\" height=\"" + n(h2) +
                   "\" fill=\"#e8643c\"><title>" + n(d.exchangedEggs) + "</title></rect>";
        // Puts a date under slots 0, 4, 9 and so on to 29, so the first and last days are labelled
        // and the texts do not run into each other.
        if (i % 5 == 4 || i == 0)
            content += "<text x=\"" + n(x - 4) + "\" y=\"" + n(base + 16) + "\">" +
                       formatDate(startOfLocalDay(day, offset), offset).substr(5) + "</text>";
    }
    content +=
        "</svg><table id=\"days\"><tr><th>日期</th><th>新增账号</th><th>兑换次数</th><th>兑换消耗彩蛋</th>"
        "<th>任务发放彩蛋</th></tr>";
    // Lists the rows in reverse of the order the store gave. Unlike the chart, it has no line for
    // a day without a row.
    for (auto it = f.days.rbegin(); it != f.days.rend(); ++it)
        content += "<tr><td>" + formatDate(startOfLocalDay(it->day, offset), offset) + "</td><td>" +
                   n(it->newAccounts) + "</td><td>" + n(it->exchanges) + "</td><td>" + n(it->exchangedEggs) +
                   "</td><td>" + n(it->taskEggs) + "</td></tr>";
    content += "</table><h3>作弊标记账号</h3>";
    if (flagged.empty()) content += "<p class=\"muted\">没有</p>";
    // The name is URL-encoded for the query and then escaped for the attribute; as visible text it
    // needs the escape alone.
    for (const Account& a : flagged)
        content += "<a class=\"link\" href=\"/console/players?q=" + htmlEscape(urlEncode(a.sysAccount)) +
                   "\">" + htmlEscape(a.sysAccount) + "</a> ";
    WebReply r;
    r.body = page(&s, "概览", content);
    return r;
}

// Lists the exchanges that wait for shipping, with the two actions open to them. The accounts are
// read in the same transaction as the records, so each row is complete before rendering starts.
WebReply Console::exchangesPage(const OperatorSession& s, const std::string& query) {
    const std::map<std::string, std::string> q = parseForm(query);
    struct Row {
        Exchange e;
        std::optional<Account> a;
    };
    std::vector<Row> rows;
    store_.read([&](StoreTx& tx) {
        for (Exchange& e : tx.exchangesWithStatus(kWaitingToBeSent, kQueueRows)) {
            // The account is looked up before e is moved into the row. A record without an account
            // is kept and shows an empty shipping cell.
            std::optional<Account> a = tx.accountById(e.accountId);
            rows.push_back(Row{std::move(e), std::move(a)});
        }
    });
    std::string content = "<h2>待发货的兑换</h2>";
    // The mark comes from the address and could be anything, so it only selects one of two fixed
    // messages and is not printed.
    const std::string done = field(q, "done");
    if (done == "ship")
        content += "<div class=\"msg\">已标记发货</div>";
    else if (done == "refund")
        content += "<div class=\"msg\">已退款，彩蛋与库存已退回</div>";
    content += "<p class=\"muted\">收货信息为服务所知的玩家账号与设备；玩家未在游戏内填写地址。</p>";
    if (rows.empty()) {
        content += "<p id=\"empty\">没有待发货的兑换。</p>";
    } else {
        content +=
            "<table id=\"queue\"><tr><th>记录</th><th>订单号</th><th>奖品</th><th>彩蛋</th><th>兑换时间</th>"
            "<th>收货信息</th><th>状态</th><th>操作</th></tr>";
        for (const Row& r : rows) {
            const std::string id = std::to_string(r.e.id);
            content += "<tr id=\"exchange-" + id + "\"><td>" + id + "</td><td>" + htmlEscape(r.e.orderNo) +
                       "</td><td>" + htmlEscape(r.e.name) + "</td><td>" + std::to_string(r.e.eggs) +
                       "</td><td>" + when(r.e.at) + "</td><td>";
            if (r.a) {
                content += "账号 <a class=\"link\" href=\"/console/players?q=" +
                           htmlEscape(urlEncode(r.a->sysAccount)) + "\">" + htmlEscape(r.a->sysAccount) +
                           "</a><br><span class=\"muted\">设备 " + htmlEscape(r.a->deviceId) + "</span>";
                // Shows the flag and the frozen eggs beside the buttons, so the operator sees them
                // before deciding to ship.
                if (r.a->cheat)
                    content += "<br><b class=\"flagged\">作弊标记，冻结彩蛋 " +
                               std::to_string(frozenEggs(*r.a)) + "</b>";
            }
            content += "</td><td>" + htmlEscape(r.e.status) + "</td><td>";
            // Each button has its own form with the token and record id. Refunding asks for
            // confirmation through data-confirm; shipping does not.
            content += "<form class=\"inline\" method=\"post\" action=\"/console/exchanges/ship\">" +
                       hidden("csrf", s.csrf) + hidden("id", id) + "<button type=\"submit\" id=\"ship-" + id +
                       "\">标记发货</button></form> ";
            content +=
                "<form class=\"inline\" method=\"post\" action=\"/console/exchanges/refund\" "
                "data-confirm=\"确定退款？彩蛋将退还给玩家。\">" +
                hidden("csrf", s.csrf) + hidden("id", id) +
                "<button type=\"submit\" class=\"danger\" id=\"refund-" + id + "\">退款</button></form>";
            content += "</td></tr>";
        }
        content += "</table>";
    }
    WebReply r;
    r.body = page(&s, "奖品兑换", content);
    return r;
}

// The common frame of ship and refund: find the record, test its status, apply the change and log
// it, in one write transaction. change must save the record itself and fill in the audit's before
// and after. done gives both the action's name ("exchange.ship") and the mark in the redirect
// ("done=ship").
WebReply Console::changeWaitingExchange(const OperatorSession& s,
                                        const std::map<std::string, std::string>& form,
                                        const std::string& done, const ExchangeChange& change) {
    const int64_t id = idOf(form, "id");
    if (id <= 0) return messagePage(s, 400, "记录编号不对", "/console/exchanges");
    // Carries the outcome out of the lambda. The early returns leave before anything is written,
    // and the reply is chosen once the transaction is over.
    int status = 200;
    store_.write([&](StoreTx& tx) {
        std::optional<Exchange> e = tx.exchangeById(id);
        if (!e) {
            status = 404;
            return;
        }
        // Only a waiting record changes, so a second press (or sixteen at once) changes nothing.
        if (e->status != kWaitingToBeSent) {
            status = 409;
            return;
        }
        // The time is fixed here once, so a change that needs a time can take audit.at and match
        // the log exactly.
        AuditEntry audit{
            0, s.operatorName, clock_.now(), "exchange." + done, "exchange:" + std::to_string(id), "", ""};
        change(tx, *e, audit);
        tx.addAudit(audit);
    });
    if (status == 404) return messagePage(s, 404, "没有这条兑换记录", "/console/exchanges");
    if (status == 409) return messagePage(s, 409, "这条记录已不是待发货状态，未作改动", "/console/exchanges");
    return redirect("/console/exchanges?done=" + done);
}

// exchangeState reads the record as it is at that moment, so the first call must come before the
// fields change and the second after.
WebReply Console::ship(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    return changeWaitingExchange(s, form, "ship", [](StoreTx& tx, Exchange& e, AuditEntry& audit) {
        audit.before = compactJson(exchangeState(e));
        e.status = kShippedStatus;
        // Takes the log entry's time instead of asking the clock again, so the record and the log
        // show the same second.
        e.sentAt = audit.at;
        tx.saveExchangeState(e);
        audit.after = compactJson(exchangeState(e));
    });
}

WebReply Console::refund(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    // One transaction: the record's status, the eggs back and the stock back (a refunded record no
    // longer counts against the prize).
    return changeWaitingExchange(s, form, "refund", [this](StoreTx& tx, Exchange& e, AuditEntry& audit) {
        std::optional<Account> a = tx.accountById(e.accountId);
        // Thrown before the first save of this change, so no eggs or status have been written at
        // this point.
        if (!a) throw std::runtime_error("exchange without its account");
        const std::shared_ptr<const Catalogue> catalogue = game_.catalogueIn(tx);
        // The prize may have left the catalogue. The refund still goes through, and the log then
        // leaves out the stock.
        const PrizeConfig* prize = catalogue->findPrize(e.prizeId);
        // Works by reference and counts afresh, so it gives the state at each call. With a stock
        // of 10 and 4 counted exchanges the first call logs 6 left and the second 7, which is why
        // the second must follow saveExchangeState.
        auto state = [&] {
            Json::Value v = exchangeState(e);
            v["account"] = a->sysAccount;
            v["eggs"] = static_cast<Json::Int64>(a->eggs);
            if (prize)
                v["stock_left"] = static_cast<Json::Int64>(prize->stock - tx.exchangesOfPrize(e.prizeId));
            return compactJson(v);
        };
        audit.before = state();
        a->eggs += e.eggs;
        tx.saveAccount(*a);
        e.status = kRefundedStatus;
        tx.saveExchangeState(e);
        audit.after = state();
    });
}

// One page for searching and for showing a player. Without a search text it stops at the form;
// otherwise it loads the account and its records in one transaction and renders them.
WebReply Console::playersPage(const OperatorSession& s, const std::string& query) {
    const std::map<std::string, std::string> q = parseForm(query);
    const std::string look = field(q, "q");
    std::string content =
        "<h2>玩家</h2><form method=\"get\" action=\"/console/players\">"
        "<input type=\"text\" name=\"q\" placeholder=\"账号或设备号\" value=\"" +
        htmlEscape(look) + "\"> <button type=\"submit\">查找</button></form>";
    const std::string done = field(q, "done");
    if (done == "cheat") content += "<div class=\"msg\">作弊标记已更新</div>";
    if (done == "void") content += "<div class=\"msg\">冻结的彩蛋已作废，退回奖池</div>";
    if (look.empty()) {
        WebReply r;
        r.body = page(&s, "玩家", content);
        return r;
    }
    std::optional<Account> a;
    std::optional<ClassicState> classic;
    std::optional<PoolLedger> ledger;
    std::vector<Exchange> exchanges;
    std::vector<Purchase> purchases;
    std::optional<PlayerDetails> details;
    std::vector<PoolRoundRecord> rounds;
    std::vector<ReportRecord> reports;
    const int64_t pageNo = pageOf(q);
    // Rows to skip: with 50 rows a page, page 3 starts after 100. pageOf gives at least 1, so the
    // offset is not negative.
    const int64_t offset = (pageNo - 1) * kPageRows;
    store_.read([&](StoreTx& tx) {
        a = tx.accountBySysAccount(look);
        // The text is tried as an account name first and as a device second, so an account name
        // wins if both would match.
        if (!a) a = tx.accountByDevice(look);
        if (!a) return;
        details = tx.playerDetails(a->id);
        classic = tx.classicState(a->id);
        ledger = tx.poolLedger(a->id);
        // One row more than a page tells whether there is a next one.
        exchanges = tx.exchanges(a->id, kPageRows + 1, offset);
        purchases = tx.purchases(a->id, kPageRows + 1, offset);
        // Rounds and reports take no offset, so turning the page moves exchanges and purchases
        // while these two stay the same.
        rounds = tx.poolRounds(a->id, kPageRows);
        reports = tx.reports(a->id, kPageRows);
    });
    // Must be worked out before the extra rows are removed below. Both tables share one page
    // number, so a next page exists as soon as either has more; the shorter table is then empty
    // there.
    const bool more = static_cast<int64_t>(exchanges.size()) > kPageRows ||
                      static_cast<int64_t>(purchases.size()) > kPageRows;
    if (static_cast<int64_t>(exchanges.size()) > kPageRows) exchanges.pop_back();
    if (static_cast<int64_t>(purchases.size()) > kPageRows) purchases.pop_back();
    // The vectors are empty in this case, as the transaction returned before filling them. The
    // reply keeps the form with the text that was searched for.
    if (!a) {
        content += "<p class=\"error\" id=\"none\">没有这个账号或设备</p>";
        WebReply r;
        r.status = 404;
        r.body = page(&s, "玩家", content);
        return r;
    }
    // value goes in unescaped because some rows pass markup, so callers escape the data
    // themselves.
    auto row = [](const char* label, const std::string& value) {
        return std::string("<tr><th>") + label + "</th><td>" + value + "</td></tr>";
    };
    content += "<table id=\"player\">";
    content += row("账号", htmlEscape(a->sysAccount));
    content += row("设备", htmlEscape(a->deviceId));
    content += row("注册时间", when(a->createdAt));
    content += row("彩蛋", std::to_string(a->eggs));
    content += row("彩券", std::to_string(a->tickets));
    content += row("奖池待领", std::to_string(a->pendingWin));
    content += row("奖池积分", std::to_string(a->poolScore));
    content += row("发放金币", std::to_string(a->classicCredits));
    content += row("作弊标记", a->cheat ? "<b id=\"cheat\">是</b>" : "<span id=\"cheat\">否</span>");
    // What the player entered for shipping; "未填写" for a value never given.
    auto entered = [&](const std::string PlayerDetails::*member, const char* id) {
        // The pointer to member picks the field, so one lambda serves all four. An account without
        // stored details reads as four empty values.
        const std::string value = details ? (*details).*member : std::string();
        return std::string("<span id=\"") + id + "\">" + (value.empty() ? "未填写" : htmlEscape(value)) +
               "</span>";
    };
    content += row("姓名", entered(&PlayerDetails::name, "name"));
    content += row("手机", entered(&PlayerDetails::phone, "phone"));
    content += row("QQ", entered(&PlayerDetails::qq, "qq"));
    content += row("发货地址", entered(&PlayerDetails::address, "address"));
    content += row("冻结彩蛋", "<span id=\"frozen\">" + std::to_string(frozenEggs(*a)) + "</span>");
    if (classic) {
        content +=
            row("最近上报", when(classic->updatedAt) + "（累计押注 " + std::to_string(classic->betTotal) +
                                "，累计赢得 " + std::to_string(classic->earnTotal) + "）");
        // The text is cut before it is escaped; the other way round the cut could fall inside an
        // entity such as "&amp;".
        content += row("上报内容", "<pre>" + htmlEscape(classic->report.substr(0, 4000)) + "</pre>");
    }
    if (ledger)
        content += row("奖池局数", std::to_string(ledger->rounds) + "（押 " + std::to_string(ledger->staked) +
                                       "，赢 " + std::to_string(ledger->won) + "）");
    content += "</table>";
    // The form sends the wanted state, the opposite of the present one, not a request to toggle.
    // Sending it twice therefore sets the same flag again and does not undo the first press.
    content += "<h3>设置作弊标记</h3><form method=\"post\" action=\"/console/players/cheat\">" +
               hidden("csrf", s.csrf) + hidden("account", std::to_string(a->id)) +
               hidden("cheat", a->cheat ? "0" : "1") +
               "<input type=\"text\" name=\"reason\" placeholder=\"原因（必填）\" size=\"40\"> <button "
               "type=\"submit\">" +
               (a->cheat ? "清除作弊标记（解冻彩蛋）" : "标记为作弊") + "</button></form>";
    // The button appears only while something is frozen. voidFrozenEggs looks again, because the
    // page may be old by the time it is pressed.
    if (frozenEggs(*a) > 0)
        content +=
            "<h3>作废冻结彩蛋</h3><form method=\"post\" action=\"/console/players/void\" "
            "data-confirm=\"确定作废？这些彩蛋将退回奖池。\">" +
            hidden("csrf", s.csrf) + hidden("account", std::to_string(a->id)) +
            "<input type=\"text\" name=\"reason\" placeholder=\"原因（必填）\" size=\"40\"> "
            "<button type=\"submit\" class=\"danger\" id=\"void\">作废 " +
            std::to_string(frozenEggs(*a)) + " 彩蛋</button></form>";
    content +=
        "<h3>兑换记录</h3><table><tr><th>记录</th><th>奖品</th><th>彩蛋</th><th>时间</th><th>状态</"
        "th><th>发货时间</th></tr>";
    // A record without a send time shows "-" in the last column.
    for (const Exchange& e : exchanges)
        content += "<tr><td>" + std::to_string(e.id) + "</td><td>" + htmlEscape(e.name) + "</td><td>" +
                   std::to_string(e.eggs) + "</td><td>" + when(e.at) + "</td><td>" + htmlEscape(e.status) +
                   "</td><td>" + (e.sentAt > 0 ? when(e.sentAt) : std::string("-")) + "</td></tr>";
    content +=
        "</table><h3>充值记录</h3><table><tr><th>时间</th><th>名称</th><th>金额</th><th>方式</th></tr>";
    for (const Purchase& p : purchases)
        content += "<tr><td>" + when(p.at) + "</td><td>" + htmlEscape(p.name) + "</td><td>" +
                   std::to_string(p.money) + "</td><td>" + htmlEscape(p.payMethod) + "</td></tr>";
    content += "</table>";
    // Encoded but not escaped, and ending in '&', as pageLinks expects.
    content += pageLinks("/console/players?q=" + urlEncode(look) + "&", pageNo, more);
    content += historyTables(rounds, reports);
    // Uses the account name even when the search was by device, so the export names the same
    // account.
    content += "<p><a class=\"link\" id=\"export\" href=\"/console/players/history.csv?q=" +
               htmlEscape(urlEncode(a->sysAccount)) + "\">导出战绩（CSV）</a></p>";
    WebReply r;
    r.body = page(&s, "玩家", content);
    return r;
}

// Shows at most 200 entries. The text is a player's own, so it is escaped; the pre element keeps
// its line breaks.
WebReply Console::feedbackPage(const OperatorSession& s) {
    std::vector<Feedback> list;
    store_.read([&](StoreTx& tx) { list = tx.feedbackList(200); });
    std::string content =
        "<h2>意见反馈</h2><table id=\"feedback\"><tr><th>时间</th><th>账号</th><th>内容</th></tr>";
    for (const Feedback& f : list)
        content += "<tr><td>" + when(f.at) + "</td><td><a class=\"link\" href=\"/console/players?q=" +
                   htmlEscape(urlEncode(f.sysAccount)) + "\">" + htmlEscape(f.sysAccount) +
                   "</a></td><td><pre>" + htmlEscape(f.text) + "</pre></td></tr>";
    content += "</table>";
    if (list.empty()) content += "<p class=\"muted\">还没有反馈</p>";
    WebReply r;
    r.body = page(&s, "意见反馈", content);
    return r;
}

// Sets or clears the mark and records why. The form names the wanted state, and any flag other
// than "0" or "1" is refused before the store is touched.
WebReply Console::setCheat(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const int64_t id = idOf(form, "account");
    const std::string flag = field(form, "cheat");
    const std::string reason = field(form, "reason");
    if (id <= 0 || (flag != "0" && flag != "1")) return messagePage(s, 400, "请求不对", "/console/players");
    // The limit counts characters: 200 Chinese characters pass although they take 600 bytes.
    if (reason.empty() || characters(reason) > 200)
        return messagePage(s, 400, "请填写原因（200 字以内）", "/console/players");
    const int64_t now = clock_.now();
    // Doubles as the sign that the account was found: still empty after the transaction means
    // there was none and nothing was written.
    std::string name;
    store_.write([&](StoreTx& tx) {
        std::optional<Account> a = tx.accountById(id);
        if (!a) return;
        name = a->sysAccount;
        Json::Value before(Json::objectValue), after(Json::objectValue);
        // Has to be taken before the flag is assigned in the next line, or the log would show the
        // new value twice.
        before["cheat"] = a->cheat;
        a->cheat = flag == "1";
        after["cheat"] = a->cheat;
        after["reason"] = reason;
        tx.saveAccount(*a);
        // The action's name follows the new flag, so setting and clearing can be told apart in the
        // log without reading the JSON.
        tx.addAudit(AuditEntry{0, s.operatorName, now, a->cheat ? "player.cheat.set" : "player.cheat.clear",
                               "account:" + a->sysAccount, compactJson(before), compactJson(after)});
    });
    if (name.empty()) return messagePage(s, 404, "没有这个账号", "/console/players");
    return redirect("/console/players?q=" + urlEncode(name) + "&done=cheat");
}

WebReply Console::sessionsPage(const OperatorSession& s) {
    const int64_t now = clock_.now();
    std::vector<OperatorSession> live;
    // The + 1 matches sessionOf, where an age of exactly sessionSeconds has already expired: with
    // 3600 at time 10000 the bound is 6401, and a login at 6400 is 3600 seconds old.
    store_.read([&](StoreTx& tx) { live = tx.sessionsSince(now - options_.sessionSeconds + 1); });
    std::string content =
        "<h2>登录会话</h2><p class=\"muted\">未过期的登录；结束后该登录须重新输入密码。</p>"
        "<table id=\"sessions\"><tr><th>操作员</th><th>登录时间</th><th></th><th>操作</th></tr>";
    for (const OperatorSession& o : live) {
        // The row names the session by its stored hash: no use as a cookie.
        content += "<tr><td>" + htmlEscape(o.operatorName) + "</td><td>" + when(o.createdAt) + "</td><td>" +
                   (o.idHash == s.idHash ? "当前登录" : "") +
                   "</td><td><form class=\"inline\" method=\"post\" action=\"/console/sessions/end\">" +
                   hidden("csrf", s.csrf) + hidden("session", o.idHash) +
                   "<button type=\"submit\" class=\"danger\">结束</button></form></td></tr>";
    }
    content += "</table>";
    WebReply r;
    r.body = page(&s, "登录会话", content);
    return r;
}

// Ends a login by the hash its row carries, whichever operator it belongs to. A session that is
// already gone gives a 404 and no log entry.
WebReply Console::endOperatorSession(const OperatorSession& s,
                                     const std::map<std::string, std::string>& form) {
    const std::string idHash = field(form, "session");
    const int64_t now = clock_.now();
    bool found = false;
    store_.write([&](StoreTx& tx) {
        // Read before it is deleted, because the log entry needs its operator and start time.
        const std::optional<OperatorSession> gone = tx.sessionByIdHash(idHash);
        if (!gone) return;
        found = true;
        tx.endSession(idHash);
        Json::Value before(Json::objectValue);
        before["since"] = static_cast<Json::Int64>(gone->createdAt);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "operator.session.end",
                               "operator:" + gone->operatorName, compactJson(before), "{}"});
    });
    if (!found) return messagePage(s, 404, "没有这个登录会话", "/console/sessions");
    // After ending their own session the operator's cookie matches nothing, so the reply goes
    // straight to the login page.
    if (idHash == s.idHash) return redirect("/console/login");
    return redirect("/console/sessions");
}

// Takes an account's frozen eggs away and returns them to the pool, with a required reason. An
// unknown account and an account with nothing frozen both leave the store unchanged, and get
// different messages.
WebReply Console::voidFrozenEggs(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const int64_t id = idOf(form, "account");
    const std::string reason = field(form, "reason");
    if (id <= 0) return messagePage(s, 400, "请求不对", "/console/players");
    if (reason.empty() || characters(reason) > 200)
        return messagePage(s, 400, "请填写原因（200 字以内）", "/console/players");
    const int64_t now = clock_.now();
    std::string name;
    bool nothing = false;
    store_.write([&](StoreTx& tx) {
        std::optional<Account> a = tx.accountById(id);
        if (!a) return;
        name = a->sysAccount;
        // Read under the account's lock: a second press finds nothing frozen and moves nothing.
        const int64_t frozen = frozenEggs(*a);
        if (frozen == 0) {
            nothing = true;
            return;
        }
        PoolState p = *tx.pool();
        Json::Value before(Json::objectValue), after(Json::objectValue);
        // The before values are copied ahead of the arithmetic, which changes the same objects in
        // place.
        before["eggs"] = static_cast<Json::Int64>(a->eggs);
        before["pool_score"] = static_cast<Json::Int64>(a->poolScore);
        before["pool"] = static_cast<Json::Int64>(p.eggs);
        // The pool gains what the account loses, so the total stays the same. With 120 eggs, a
        // pool score of 50, 30 frozen and a pool of 1000, the result is 90, 20 and 1030.
        a->eggs -= frozen;
        a->poolScore -= frozen;
        p.eggs += frozen;
        after["eggs"] = static_cast<Json::Int64>(a->eggs);
        after["pool_score"] = static_cast<Json::Int64>(a->poolScore);
        after["pool"] = static_cast<Json::Int64>(p.eggs);
        after["reason"] = reason;
        // Account and pool must be saved in the same transaction; one without the other would make
        // eggs vanish or appear twice.
        tx.saveAccount(*a);
        tx.savePool(p);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "player.eggs.void", "account:" + a->sysAccount,
                               compactJson(before), compactJson(after)});
    });
    // Tested before nothing, which is still false when the account was not found.
    if (name.empty()) return messagePage(s, 404, "没有这个账号", "/console/players");
    if (nothing)
        return messagePage(s, 409, "这个账号没有冻结的彩蛋，未作改动",
                           "/console/players?q=" + urlEncode(name));
    return redirect("/console/players?q=" + urlEncode(name) + "&done=void");
}

namespace {

// Limits on what the publish form accepts. The refusal messages and the help text on the page
// repeat these numbers as words, so they have to change together.
constexpr size_t kTickerItems = 20;
constexpr size_t kTickerChars = 100;
constexpr size_t kStartupChars = 500;

std::string colourText(const Json::Value& colour) {
    // Room for '#', six digits and the closing null.
    char buf[8];
    // %02x sets a minimum width, so the mask is needed to keep each part to two digits: 300
    // becomes 44 and prints as "2c". A missing part reads as null and gives 0.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colour["r"].asInt() & 255, colour["g"].asInt() & 255,
                  colour["b"].asInt() & 255);
    return buf;
}

// "#rrggbb text" per line (the colour may be left out: green, as the ticker's welcome); a refusal
// reason, or "" with the items filled.
std::string parseTicker(const std::string& text, Json::Value& detail) {
    // Clears what the caller passed in. After a refusal detail may hold the lines read so far, so
    // it is to be used only when the returned text is empty.
    detail = Json::Value(Json::arrayValue);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Browsers send textarea lines with CR LF; a CR left at the end would be refused below as
        // a control character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines that are empty or hold only spaces are skipped and do not count towards the limit.
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        int r = 0, g = 255, b = 0;
        // A line that starts with '#' must be a full colour prefix, so a message that itself
        // begins with '#' needs a colour in front of it.
        if (line[0] == '#') {
            // Nine is '#', six digits, a space and at least one character. "#ff0000 Hi" has its
            // space at index 7 and gives red 255 with the text "Hi", taken from index 8.
            if (line.size() < 9 || line[7] != ' ') return "颜色要写成 #RRGGBB，后接一个空格和文字";
            int v[6];
            for (int i = 0; i < 6; ++i)
                if ((v[i] = fromHex(line[1 + i])) < 0) return "颜色要写成 #RRGGBB，后接一个空格和文字";
            r = v[0] * 16 + v[1];
            g = v[2] * 16 + v[3];
            b = v[4] * 16 + v[5];
            line = line.substr(8);
        }
        // Tested after the colour prefix has been cut off, so the prefix does not use up any of
        // the 100 characters.
        if (hasControl(line)) return "文字里不能有控制字符";
        if (characters(line) > kTickerChars) return "每条跑马灯文字最多 100 字";
        // Tested before the line is appended, so the twentieth message is still accepted and the
        // twenty-first is refused.
        if (detail.size() >= kTickerItems) return "跑马灯最多 20 条";
        Json::Value item;
        item["color"]["r"] = r;
        item["color"]["g"] = g;
        item["color"]["b"] = b;
        item["chars"] = line;
        detail.append(item);
    }
    return std::string();
}

// One shape for both the saved setting and the log entries. restoreNotices reads these three keys
// back, so a change here has to be matched there.
Json::Value noticesJson(const Notices& n) {
    Json::Value v(Json::objectValue);
    v["ticker"] = n.ticker;
    v["show"] = n.show;
    v["content"] = n.content;
    return v;
}

// The ticker as it looks on the table: each message in its colour on the dark strip.
std::string tickerPreview(const Json::Value& ticker, const char* id) {
    // Each message takes 28 pixels, plus 8 for the strip: three messages give a height of 92 with
    // baselines at 26, 54 and 82.
    const Json::Value& detail = ticker["detail"];
    // A ticker without a detail array counts as having no messages and is drawn as an empty strip
    // 8 pixels high.
    const int rows = detail.isArray() ? static_cast<int>(detail.size()) : 0;
    std::string out = std::string("<svg id=\"") + id + "\" width=\"720\" height=\"" +
                      std::to_string(8 + rows * 28) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"720\" height=\"" +
                      std::to_string(8 + rows * 28) + "\" rx=\"6\" fill=\"#000000\" stroke=\"#f5c542\"/>";
    for (int i = 0; i < rows; ++i) {
        const Json::Value& item = detail[i];
        out += "<text x=\"12\" y=\"" + std::to_string(26 + i * 28) + "\" font-size=\"18\" fill=\"" +
               colourText(item["color"]) + "\">" + htmlEscape(item["chars"].asString()) + "</text>";
    }
    return out + "</svg>";
}

}  // namespace

// Hands the last published notices from the store to the game service, since publishing also sets
// them there while it runs. With nothing saved, the service keeps the notices it has.
void restoreNotices(Store& store, GameService& game) {
    std::optional<std::string> saved;
    store.read([&](StoreTx& tx) { saved = tx.setting("notices"); });
    if (!saved) return;
    try {
        const Json::Value v = parseBody(*saved);
        // The ticker may be null because publishNotices leaves it so when no lines are given. The
        // object test comes first, as jsoncpp does not allow looking up a key in other kinds of
        // value.
        if (!v.isObject() || !(v["ticker"].isNull() || v["ticker"].isObject()) || !v["show"].isInt() ||
            !v["content"].isString())
            throw std::runtime_error("not a notices object");
        game.setNotices(Notices{v["ticker"], v["show"].asInt(), v["content"].asString()});
    } catch (const std::exception& e) {
        // The config's notices stay; the service still starts.
        ops::logf(ops::LogLevel::warn,
                  "console: the published notices cannot be read (%s); the config's are shown\n", e.what());
    }
}

// Serves the normal visit and also a refused publish, for which publishNotices passes status 400
// and the reason. The form is filled from the notices now in force in both cases.
WebReply Console::noticesPage(const OperatorSession& s, const std::string& query, int status,
                              const std::string& error) {
    // The shared pointer keeps this set of notices alive and unchanged while the page is built,
    // even if another operator publishes meanwhile.
    const std::shared_ptr<const Notices> n = game_.notices();
    // Turns the messages back into the "#rrggbb text" lines that parseTicker reads, so the
    // operator edits the current ticker and need not type it again.
    std::string lines;
    for (const Json::Value& item : n->ticker["detail"])
        lines += colourText(item["color"]) + " " + item["chars"].asString() + "\n";
    std::string content = "<h2>公告</h2>";
    if (field(parseForm(query), "done") == "notices")
        content += "<div class=\"msg\">公告已发布，玩家下次同步时看到</div>";
    if (!error.empty()) content += "<div class=\"error\">" + htmlEscape(error) + "</div>";
    content += "<h3>当前跑马灯</h3><p class=\"muted\">编号 " + htmlEscape(n->ticker["id"].asString()) +
               "</p>" + tickerPreview(n->ticker, "preview");
    content += "<h3>当前开服公告</h3><p id=\"startup\">" + std::string(n->show ? "显示：" : "不显示：") +
               htmlEscape(n->content) + "</p>";
    // The live preview leaves the server as an empty strip; drawTicker fills it when the page
    // loads and again as the operator types.
    content +=
        "<h3>发布</h3><form method=\"post\" action=\"/console/notices\">" + hidden("csrf", s.csrf) +
        "<p class=\"muted\">跑马灯每行一条：#RRGGBB 文字（颜色可省略，默认绿色），最多 20 条，每条 100 "
        "字以内。</p>"
        "<textarea id=\"ticker\" name=\"ticker\" rows=\"8\" cols=\"80\">" +
        htmlEscape(lines) +
        "</textarea><p class=\"muted\">预览</p><svg id=\"preview-live\" width=\"720\" height=\"8\" "
        "xmlns=\"http://www.w3.org/2000/svg\"></svg><p><label><input type=\"checkbox\" name=\"show\" "
        "value=\"1\"" +
        (n->show ? " checked" : "") +
        "> 启动时显示开服公告</label></p><textarea id=\"content\" name=\"content\" rows=\"4\" cols=\"80\">" +
        htmlEscape(n->content) +
        "</textarea><p><button type=\"submit\" id=\"publish\">发布</button></p></form>";
    WebReply r;
    r.status = status;
    r.body = page(&s, "公告", content);
    return r;
}

// Checks all input first, then stores the notices with their log entry, and last puts them into
// the running service.
WebReply Console::publishNotices(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    Json::Value detail;
    const std::string refusal = parseTicker(field(form, "ticker"), detail);
    if (!refusal.empty()) return noticesPage(s, "", 400, refusal);
    const std::string content = field(form, "content");
    if (characters(content) > kStartupChars) return noticesPage(s, "", 400, "开服公告最多 500 字");
    const int64_t now = clock_.now();
    Notices fresh;
    // Without any message the ticker stays null, which is how an operator takes the current one
    // down.
    if (!detail.empty()) {
        // A new id each time: devices take a notice whose id differs from the one they hold.
        fresh.ticker["id"] = "console-" + std::to_string(now) + "-" + randomToken().substr(0, 8);
        fresh.ticker["detail"] = detail;
    }
    // A browser leaves an unticked checkbox out of the form, so a missing field means the
    // announcement is not shown.
    fresh.show = field(form, "show") == "1" ? 1 : 0;
    fresh.content = content;
    std::lock_guard<std::mutex> lock(noticesMutex_);  // two publishes land in the order they are logged
    // Read under the lock, so the log's "before" is the set that this publish really replaces and
    // not one that another publish has changed since.
    const std::shared_ptr<const Notices> before = game_.notices();
    store_.write([&](StoreTx& tx) {
        tx.saveSetting("notices", compactJson(noticesJson(fresh)), now);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "notices.publish", "notices",
                               compactJson(noticesJson(*before)), compactJson(noticesJson(fresh))});
    });
    // Comes after the write: if that throws, players keep seeing the earlier notices. It is still
    // under the lock, so the store and the running service end up with the same publish.
    game_.setNotices(fresh);
    return redirect("/console/notices?done=notices");
}

// Shows at most kAuditRows entries. The before and after columns are JSON that carries typed
// reasons and notice texts, so they are escaped like any other data.
WebReply Console::auditPage(const OperatorSession& s) {
    std::vector<AuditEntry> rows;
    store_.read([&](StoreTx& tx) { rows = tx.auditLog(kAuditRows); });
    std::string content =
        "<h2>操作记录</h2><table id=\"audit\"><tr><th>时间</th><th>操作员</th><th>操作</th>"
        "<th>对象</th><th>之前</th><th>之后</th></tr>";
    for (const AuditEntry& e : rows)
        content += "<tr><td>" + when(e.at) + "</td><td>" + htmlEscape(e.operatorName) + "</td><td>" +
                   htmlEscape(e.action) + "</td><td>" + htmlEscape(e.target) + "</td><td><pre>" +
                   htmlEscape(e.before) + "</pre></td><td><pre>" + htmlEscape(e.after) + "</pre></td></tr>";
    content += "</table>";
    WebReply r;
    r.body = page(&s, "操作记录", content);
    return r;
}

}  // namespace service
