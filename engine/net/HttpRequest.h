// One HTTP request for the HttpClient: URL, method, headers, body, a tag, and who gets the answer.
// The request holds its target (any Ref, usually the screen that asked) until the answer is delivered,
// so a screen closed meanwhile is still alive when its callback runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class HttpClient;
class HttpResponse;

using HttpResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };

    // Autoreleased, like every create().
    static HttpRequest* create();
    HttpRequest() = default;
    bool init() { return true; }

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }

    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }

    // Whole header lines, e.g. "Content-Type: application/json".
    void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
    const std::vector<std::string>& getHeaders() const { return headers_; }

    // The body is copied; only sent with POST.
    void setRequestData(const char* data, std::size_t size) { data_.assign(data, data + size); }
    void setRequestData(const std::string& bytes) { data_.assign(bytes.begin(), bytes.end()); }
    const std::vector<char>& getRequestData() const { return data_; }

    // Seconds the whole transfer may take; 0 (the default) leaves it to the client's read time-out.
    // A negative value counts as 0.
    void setTimeout(int seconds) { timeout_ = seconds > 0 ? seconds : 0; }
    int getTimeout() const { return timeout_; }

    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }

    // target may be null; when set it is retained until the answer has been delivered.
    void setResponseCallback(Ref* target, HttpResponseCallback callback) {
        target_ = target;
        callback_ = std::move(callback);
    }
    Ref* getTarget() const { return target_.get(); }
    const HttpResponseCallback& getCallback() const { return callback_; }

    // Drops the target and the callback (after delivery, or when an answer is thrown away).
    void clearResponseCallback() {
        callback_ = nullptr;
        target_.reset();
    }

private:
    std::string url_;
    Type type_ = Type::GET;
    std::vector<std::string> headers_;
    std::vector<char> data_;
    std::string tag_;
    int timeout_ = 0;
    RefPtr<Ref> target_;
    HttpResponseCallback callback_;
};

}  // namespace engine
