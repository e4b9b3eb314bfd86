// Sending a screen's service request. What the screen shows while it waits (the spinner, the poll with
// its 50 s limit) is ui/LoadingSpinner.h.
#pragma once

#include <string>

#include "engine/net/HttpRequest.h"

namespace engine {
class Node;
}
class ServiceDownload;

namespace ServiceScreen {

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

}  // namespace ServiceScreen
