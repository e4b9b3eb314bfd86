/*
 * Builds POST requests and gives them to the shared HTTP client. Both public functions go through
 * one helper and differ in the header, the timeout and whether a ServiceDownload is told of the
 * request. The answer arrives later through the callback, which is bound to the screen or target
 * passed in.
 */
#include "bridge/ServiceScreen.h"

#include <cstring>

#include "bridge/ServiceDownload.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Node.h"

namespace ServiceScreen {

namespace {

void post(engine::Ref* target, const std::string& url, const std::string& tag, const std::string& body,
          bool jsonHeader, engine::HttpResponseCallback callback, int timeoutSeconds) {
    auto* request = engine::HttpRequest::create();
    request->setTimeout(timeoutSeconds);
    request->setUrl(url);
    request->setRequestType(engine::HttpRequest::Type::POST);
    if (jsonHeader) request->setHeaders({"Content-Type: application/json; charset=utf-8"});
    // The body goes up to its terminating zero, as a C string would.
    request->setRequestData(body.c_str(), std::strlen(body.c_str()));
    request->setTag(tag);
    request->setResponseCallback(target, std::move(callback));
    engine::HttpClient::getInstance()->send(request);
}

}  // namespace

void httpDownloadJson(engine::Node* screen, ServiceDownload& download, const std::string& url,
                      const std::string& tag, const std::string& body,
                      engine::HttpResponseCallback callback) {
    post(screen, url, tag, body, true, std::move(callback), ServiceDownload::kRequestTimeout);
    // From here poll counts time; left at DOWNLOAD_NONE, the next poll would report Error.
    download.setStatus(DOWNLOAD_SENT);
}

void httpPostWithoutHeader(engine::Ref* target, const std::string& url, const std::string& tag,
                           const std::string& body, engine::HttpResponseCallback callback,
                           int timeoutSeconds) {
    // No ServiceDownload is involved, so a caller that wants the poll's time-out has to keep that
    // state itself.
    post(target, url, tag, body, false, std::move(callback), timeoutSeconds);
}

}  // namespace ServiceScreen
