// The answer to an HttpRequest, built on the main thread and handed to the request's callback.
// Succeeded means the transfer finished and the server answered with a status below 400; a refused
// connection, a timeout or an error status are failures, with the reason in the error buffer.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/net/HttpRequest.h"

namespace engine {

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request) : request_(request) {}

    HttpRequest* getHttpRequest() const { return request_.get(); }

    bool isSucceed() const { return succeed_; }
    void setSucceed(bool succeed) { succeed_ = succeed; }

    // 0 when no answer came (connection refused, timeout).
    long getResponseCode() const { return code_; }
    void setResponseCode(long code) { code_ = code; }

    std::vector<char>* getResponseData() { return &data_; }
    const std::vector<char>& getResponseBytes() const { return data_; }
    std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }
    void setResponseData(std::vector<char> data) { data_ = std::move(data); }

    const std::string& getErrorBuffer() const { return error_; }
    void setErrorBuffer(const std::string& error) { error_ = error; }

private:
    RefPtr<HttpRequest> request_;
    bool succeed_ = false;
    long code_ = 0;
    std::vector<char> data_;
    std::string error_;
};

}  // namespace engine
