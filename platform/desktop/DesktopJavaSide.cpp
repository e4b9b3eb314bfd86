/*
 * Does on the desktop what the game asks of its Java side: device identity, purchases, prize
 * exchange, feedback, shipping details, a network check and an event log. Requests start from
 * baseInfoValue, which is null without an identity, and then nothing is sent. They leave through
 * post, or through postMoney where a lost answer must be asked for again, and answerBody reduces
 * the response to a JSON value or null. Results come back later, on the callback, as saved values,
 * notifications, message boxes or a line on the open form.
 */
#include "platform/desktop/DesktopJavaSide.h"

#include <fcntl.h>
#include <json/writer.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>

#include "bridge/ServiceClient.h"
#include "bridge/ServiceDownload.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "platform/desktop/DesktopForm.h"

namespace {

// Writes the value on one line, without the line feed FastWriter would put at the end.
std::string compact(const Json::Value& value) {
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return writer.write(value);
}

// Host and port of an "http://host:port/..." URL; port 80 when none is given.
bool hostAndPort(const std::string& url, std::string& host, std::string& port) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    const std::string rest = url.substr(scheme.size());
    const std::string authority = rest.substr(0, rest.find('/'));
    if (authority.empty()) return false;
    const auto colon = authority.rfind(':');
    host = colon == std::string::npos ? authority : authority.substr(0, colon);
    port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    // An IPv6 address stands in brackets in a URL, but getaddrinfo wants it bare: "[::1]:8080"
    // gives "::1" and "8080".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return !host.empty() && !port.empty();
}

// Whether a TCP connection to host:port is accepted within timeoutMs.
bool connects(const std::string& host, const std::string& port, int timeoutMs) {
    // Zeroed hints leave the address family open, so IPv4 and IPv6 addresses are both tried, up to
    // the first that accepts.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        // Non-blocking, so connect returns at once with EINPROGRESS and the wait is bounded by
        // poll instead of the system's own, much longer timeout.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A writable socket says only that the attempt has ended; SO_ERROR tells whether it
            // succeeded. A refused connection gets past poll and fails on the error value, while a
            // timeout makes poll return 0.
            ok = ::poll(&p, 1, timeoutMs) == 1 &&
                 ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

// Sends the body as JSON and returns without waiting. No target is named for the callback, so a
// callback must itself keep alive what it uses, as the form handlers below do with a RefPtr.
void post(const std::string& method, const Json::Value& body, engine::HttpResponseCallback callback) {
    auto* request = engine::HttpRequest::create();
    request->setUrl(ServiceClient::updateUrl(method));
    request->setRequestType(engine::HttpRequest::Type::POST);
    request->setHeaders({"Content-Type: application/json; charset=utf-8"});
    request->setRequestData(ServiceClient::write(body));
    request->setTag(method);
    request->setResponseCallback(nullptr, std::move(callback));
    engine::HttpClient::getInstance()->send(request);
}

// The "Body" of a delivered answer, after the shared answer handling; null on any failure.
Json::Value answerBody(engine::HttpResponse* response) {
    ServiceDownload download;
    // Whatever the failure, callers see a null value, so they test isObject() before they read a
    // member.
    if (download.receive(response) != DOWNLOAD_RECEIVED) return Json::Value();
    return ServiceAnswer::body(ServiceAnswer::parse(download.getJson()));
}

// No answer came back from the service: the connection failed or something on the way (or the
// service) failed with 5xx. The request may still have been done.
bool answerLost(engine::HttpResponse* response) {
    // Decides whether postMoney asks again. No response, code 0 or a 502 count as lost; a 404
    // doesn't, since an answer did come back and asking again would bring the same.
    if (!response) return true;
    if (response->isSucceed()) return false;
    const long code = response->getResponseCode();
    return code == 0 || code >= 500;
}

// Posts a request that moves money. The body carries a request id, so asking again after a lost
// answer is harmless: the service answers a repeat with its first answer. One retry, then the
// answer (null when none) goes to done.
void postMoney(const std::string& method, const Json::Value& body,
               std::function<void(const Json::Value&)> done, int retries = 1) {
    // Everything is captured by copy because the callback runs after this call has returned. The
    // body goes out again unchanged, request id included, which is what lets the service recognise
    // the repeat. With retries at 1 there are at most two posts, and done runs once, after the
    // last.
    post(method, body, [method, body, done, retries](engine::HttpClient*, engine::HttpResponse* response) {
        if (answerLost(response) && retries > 0) {
            engine::log("desktop: %s answer lost, asking again", method.c_str());
            postMoney(method, body, done, retries - 1);
            return;
        }
        done(answerBody(response));
    });
}

}  // namespace

DesktopJavaSide::DesktopJavaSide(Options options) : options_(std::move(options)) {
    // Fixed now: a relative dir would name other files after a change of working directory.
    options_.dataDir = engine::absoluteDirectory(options_.dataDir);
}

// Builds the "info" object that request bodies start from; callers add their own members beside
// it. The identity is loaded on the first call and the outcome kept, even a failure, so a failed
// load isn't tried again by this object.
Json::Value DesktopJavaSide::baseInfoValue() {
    if (!identityTried_) {
        identityTried_ = true;
        identity_ = DeviceIdentity::loadOrCreate(identityPath());
    }
    if (!identity_) return Json::Value();
    Json::Value root(Json::objectValue);
    Json::Value& info = root["info"];
    info["device_id"] = identity_->deviceId;
    info["device_key"] = identity_->deviceKey;
    info["app_version"] = options_.appVersion;
    info["platform"] = options_.platform;
    // Read afresh on each call, unlike the identity, so an account stored in the meantime is in
    // the next request.
    info["account"] = engine::UserDefaults::getInstance().getStringForKey("sys_account", "");
    return root;
}

std::string DesktopJavaSide::getBaseInfo() {
    const Json::Value root = baseInfoValue();
    // Null becomes an empty string here; written as JSON it would be the text "null".
    return root.isNull() ? std::string() : compact(root);
}

void DesktopJavaSide::setUserInfo(const std::string& key, const std::string& value) {
    engine::UserDefaults::getInstance().setStringForKey(key, value);
}

// Sends a sandbox purchase for kinds "1" to "4"; another kind gets a message box and no request.
// The outcome arrives in the callback, after this method has returned.
void DesktopJavaSide::enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                                  const std::string& money) {
    if (kind != "1" && kind != "2" && kind != "3" && kind != "4") {
        engine::log("desktop: purchase kind %s is not offered", kind.c_str());
        engine::MessageBox::show("This purchase is not offered on the desktop.", "Shop");
        return;
    }
    Json::Value body = baseInfoValue();
    RETURN_IF(body.isNull(), , "desktop: no device identity, purchase not sent");
    body["id"] = id;
    body["kind"] = kind;
    body["match_id"] = matchId;
    body["money"] = money;
    // Made once per purchase, outside postMoney, so that the retry carries the same id. A fresh id
    // for each post would make the repeat look like a second purchase.
    body["request_id"] = ServiceClient::freshRequestId();
    engine::log("desktop: sandbox charge of package %s, kind %s", id.c_str(), kind.c_str());
    postMoney("SandboxCharge", body, [](const Json::Value& answer) {
        // A lost answer (null), a missing result and a result of 0 all end here, and any other
        // integer counts as success. isObject() comes first because looking up a member on, say, a
        // string value is an error in JsonCpp.
        if (!answer.isObject() || !answer["result"].isInt() || answer["result"].asInt() == 0) {
            engine::log("desktop: sandbox charge refused");
            return;
        }
        // Classic coins live in the save file: credit them the way the Java side's grant does.
        // Match coins, tickets and goods are kept by the service and come back with the next sync
        // or list.
        if (answer["kind"].isInt() && answer["kind"].asInt() == 1 && answer["coin"].isInt())
            SystemData::addClassicCoins(answer["coin"].asInt());
        engine::log("desktop: sandbox charge done");
    });
}

// Informs and nothing more: force changes the wording of the log line and the title of the box.
void DesktopJavaSide::enterVersionUpdate(const std::string& url, bool force) {
    engine::log("desktop: version update offered (%s): %s", force ? "forced" : "optional", url.c_str());
    engine::MessageBox::show("A new version is available at " + url, force ? "Update required" : "Update");
}

// Checks the service's own host, not the internet in general: it opens a connection and drops it
// without sending a request. The caller is blocked meanwhile.
bool DesktopJavaSide::networkIsOk() {
    std::string host, port;
    RETURN_IF(!hostAndPort(ServiceClient::getBaseUrl(), host, port), false,
              "desktop: service URL not usable");
    return connects(host, port, options_.networkTimeoutMs);
}

void DesktopJavaSide::entryLogin(const std::string& name, int id) {
    // A real prize is sent by post: without an address the operators could not ship it.
    if (engine::UserDefaults::getInstance().getStringForKey("address", "").empty()) {
        engine::log("desktop: no shipping address yet, asking for it before the exchange");
        // The exchange goes on from the form's follow-up, which runs once the service has accepted
        // the details; cancelling the form drops the exchange. Name and id are copied, as the form
        // outlives this call.
        openDetailsForm("兑换实物奖品需要收货信息，请先填写姓名、手机和发货地址。",
                        [this, name, id] { exchange(name, id); });
        return;
    }
    exchange(name, id);
}

// Both ways through entryLogin end here. The address isn't checked again, so the player isn't
// asked twice.
void DesktopJavaSide::exchange(const std::string& name, int id) {
    Json::Value body = baseInfoValue();
    RETURN_IF(body.isNull(), , "desktop: no device identity, exchange not sent");
    body["prize_id"] = id;
    body["name"] = name;
    body["request_id"] = ServiceClient::freshRequestId();
    engine::log("desktop: prize exchange of %d", id);
    postMoney("ExchangePrize", body, [](const Json::Value& answer) {
        // Only a result of 1 counts here, unlike the charge above, which accepts any value but 0.
        if (!answer.isObject() || !answer["result"].isInt() || answer["result"].asInt() != 1) {
            engine::log("desktop: prize exchange refused");
            const std::string why = answer.isObject() && answer["content"].isString()
                                        ? answer["content"].asString()
                                        : std::string("兑换失败！");
            engine::MessageBox::show(why, "Prize");
            return;
        }
        engine::log("desktop: prize exchange done");
        // What the Java side does once an exchange went through: the prize centre reloads its lists.
        engine::NotificationCenter::getInstance().postNotification("refresh_prize_list");
    });
}

namespace {

// The form's answer from the service: its "content" on success (the form is done) or as the reason
// it was refused; a lost answer asks the player to try again.
void answerForm(const engine::RefPtr<DesktopForm>& form, const Json::Value& answer,
                const std::function<void()>& kept) {
    // Three outcomes: no usable answer or a result other than 1 shows an error and leaves the form
    // open for another try, while 1 finishes it. Then kept runs, if there is one; it can be empty,
    // as for feedback.
    if (!answer.isObject() || !answer["result"].isInt()) {
        form->showMessage("网络不给力，请稍后再试", true);
        return;
    }
    const std::string content = answer["content"].isString() ? answer["content"].asString() : std::string();
    if (answer["result"].asInt() != 1) {
        form->showMessage(content.empty() ? std::string("提交失败，请稍后再试") : content, true);
        return;
    }
    form->finish(content.empty() ? std::string("已提交") : content);
    if (kept) kept();
}

}  // namespace

void DesktopJavaSide::entryFeedback() {
    engine::log("desktop: feedback requested");
    // One field of up to 500 characters, six lines high, in which Return makes a line break.
    DesktopForm::open("意见反馈", "您的意见和建议会直接送到我们的运营人员手里。",
                      {DesktopForm::Field{"text", "内容", "", 500, 6, true}},
                      [this](DesktopForm& shown, const DesktopForm::Values& values) {
                          // Keeps the form alive until the answer comes, even if the player closes
                          // it first; the message then goes to a form no longer on screen.
                          engine::RefPtr<DesktopForm> form(&shown);
                          Json::Value body = baseInfoValue();
                          if (body.isNull()) {
                              // An answer is due on this path too: submit() has locked the form,
                              // and showMessage unlocks it.
                              form->showMessage("本机没有设备信息，无法提交", true);
                              return;
                          }
                          // The key must be the one given in the field list above, as at() throws
                          // for one that isn't there.
                          body["text"] = values.at("text");
                          post("SubmitFeedback", body,
                               [form](engine::HttpClient*, engine::HttpResponse* response) {
                                   answerForm(form, answerBody(response), {});
                               });
                      });
}

void DesktopJavaSide::entryUserInfo() {
    engine::log("desktop: user info requested");
    openDetailsForm("实物奖品按这里的信息寄送。", {});
}

// Opens the shipping details, filled in with what was saved last. then may be empty; it runs after
// the service has accepted the details and they have been stored.
void DesktopJavaSide::openDetailsForm(const std::string& note, std::function<void()> then) {
    engine::UserDefaults& kept = engine::UserDefaults::getInstance();
    // Each key is used three times: to read the saved value, as the member's name in the request
    // and to store the value again. Renaming one leaves behind what players have saved under the
    // old name.
    std::vector<DesktopForm::Field> fields = {
        {"name", "姓名", kept.getStringForKey("name", ""), 20, 1},
        {"mphone", "手机", kept.getStringForKey("mphone", ""), 20, 1},
        {"qq", "QQ", kept.getStringForKey("qq", ""), 12, 1},
        {"address", "发货地址", kept.getStringForKey("address", ""), 100, 3},
    };
    DesktopForm::open(
        "用户信息", note, std::move(fields),
        [this, then](DesktopForm& shown, const DesktopForm::Values& values) {
            engine::RefPtr<DesktopForm> form(&shown);
            Json::Value body = baseInfoValue();
            if (body.isNull()) {
                form->showMessage("本机没有设备信息，无法提交", true);
                return;
            }
            // The fields lie beside "info" in the body, so a field must not take that name or it
            // would replace the device data.
            for (const auto& [key, value] : values) body[key] = value;
            post("SavePlayerInfo", body,
                 [form, values, then](engine::HttpClient*, engine::HttpResponse* response) {
                     answerForm(form, answerBody(response), [values, then] {
                         // Kept where the user page reads them, as the service trimmed them.
                         engine::UserDefaults& defaults = engine::UserDefaults::getInstance();
                         for (const auto& [key, value] : values) {
                             // Trims blanks at both ends: in "  a b \n" the first kept character
                             // is at 2 and the last at 4, so substr(2, 3) gives "a b". A value of
                             // blanks alone has no first character and is stored as empty.
                             const auto first = value.find_first_not_of(" \t\r\n");
                             defaults.setStringForKey(
                                 key,
                                 first == std::string::npos
                                     ? std::string()
                                     : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1));
                         }
                         // Posted after the loop, so whoever reloads on it finds all the new
                         // values. The follow-up comes last for the same reason: an exchange
                         // waiting on the address starts with it stored.
                         engine::NotificationCenter::getInstance().postNotification("refresh_user_info");
                         if (then) then();
                     });
                 });
        });
}

void DesktopJavaSide::entryJuzi() {
    engine::log("desktop: entryJuzi");
}

// Appends one line to the event log: local time, a tab, the text. The stamp looks like "2024-01-31
// 08:05:09", 19 characters, well within the buffer of 32.
void DesktopJavaSide::logEvent(const std::string& text) {
    std::string line;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    line = stamp;
    line += '\t';
    // One line per event, whatever the text holds.
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // Opened for each event and created on first use, readable and writable by the owner alone.
    // O_APPEND puts every write at the file's current end.
    const int fd = ::open(eventLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    RETURN_IF(fd < 0, , "desktop: event log not writable");
    // The line goes out in a single write, so its parts stay together. A short write counts as a
    // failure, which is logged and not tried again.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) engine::log("desktop: event not logged");
}
