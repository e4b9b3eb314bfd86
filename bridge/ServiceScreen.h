// The parts of a service request a screen shows and times: sending the request, the loading spinner
// (child tag 100) and the per-frame poll of the download status with its 50 s limit.
#pragma once

#include <functional>
#include <string>

#include "engine/net/HttpRequest.h"

namespace engine {
class Node;
}
class ServiceDownload;

namespace ServiceScreen {

constexpr int kLoadingTag = 100;

// POST to url with the one header "Content-Type: application/json; charset=utf-8" and the body's bytes
// up to its first NUL; the screen is held until the answer is delivered; download status becomes 1.
// The request may take ServiceDownload::kRequestTimeout, longer than the poll waits.
void httpDownloadJson(engine::Node* screen, ServiceDownload& download, const std::string& url,
                      const std::string& tag, const std::string& body, engine::HttpResponseCallback callback);
// The same without any header (the play table's requests and the recharge list); timeoutSeconds 0
// leaves the client's default.
void httpPostWithoutHeader(engine::Ref* target, const std::string& url, const std::string& tag,
                           const std::string& body, engine::HttpResponseCallback callback,
                           int timeoutSeconds = 0);

// Adds the spinner when the screen has no child 100 ("loading.png" at the centre of the screen,
// turning 30 degrees every 0.1 s), then shows it.
void displayLoadingAction(engine::Node* screen);
// Hides child 100 and stops the screen's actions.
void hideLoadingAction(engine::Node* screen);

// Polls the download every frame under `key`: on an answer calls onReady (which builds the list from
// the kept JSON); on the time-out or any other status gives up (then onGiveUp, when given). Each way
// out hides the spinner and unschedules the poll.
void schedulePoll(engine::Node* screen, ServiceDownload& download, const std::string& key,
                  std::function<void()> onReady, std::function<void()> onGiveUp = {});

}  // namespace ServiceScreen
