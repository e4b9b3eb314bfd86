// What every request to the game service has in common: the method URL, the base info of the Java
// side and the three body shapes. Bodies are compact JSON (sorted keys, one trailing newline).
#pragma once

#include <json/value.h>

#include <string>

class ServiceClient {
public:
    // The service base URL, e.g. "http://127.0.0.1:8460/TestService.svc/"; a missing trailing '/' is
    // added. The default is a local service; the desktop game sets it from a flag or the environment.
    static void setBaseUrl(const std::string& url);
    static const std::string& getBaseUrl();
    // KESTROVA_SERVICE_URL when set and not empty; returns whether it was used.
    static bool setBaseUrlFromEnvironment();

    // Base URL followed by the method name.
    static std::string updateUrl(const std::string& method);
    // The raw base info of the Java side.
    static std::string getBaseInformation();
    // {"info": base info's "info"}; a null value (logged) when the base info is empty, an object
    // without "info" when the base info has none (or is not a JSON object).
    static Json::Value getBaseInfo();
    // The text with every backslash removed.
    static std::string getUrlString(const std::string& text);

    // Root form: the base-info object with the members added at top level (only the members when the
    // base info is empty or not an object).
    static std::string rootBody(const Json::Value& members);
    // Info form: {"info": ...} with the members added (no "info" when the base info has none).
    static std::string infoBody(const Json::Value& members);
    // Raw form: the base-info text exactly as the Java side gave it.
    static std::string rawBody();

    static std::string write(const Json::Value& value);
    // A client request id for one money request (a purchase, an exchange, a claim): 128 random bits
    // in hex. Sent again unchanged with a retry, so the service pays once.
    static std::string freshRequestId();
    // A request body or base-info text as it may be logged: the device key is a credential, so
    // "info"."device_key" reads "<hidden>"; anything else comes back unchanged (no trailing newline).
    static std::string bodyForLog(const std::string& body);
};
