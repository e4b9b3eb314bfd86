// VisibleRect's part of the service envelope: the shared helpers every screen reaches through it.
#include "app/VisibleRect.h"
#include "online/ServiceClient.h"

std::string VisibleRect::updateUrl(const std::string& method) {
    return ServiceClient::updateUrl(method);
}
std::string VisibleRect::getBaseInformation() {
    return ServiceClient::getBaseInformation();
}
Json::Value VisibleRect::getBaseInfo() {
    return ServiceClient::getBaseInfo();
}
std::string VisibleRect::getUrlString(const std::string& text) {
    return ServiceClient::getUrlString(text);
}
