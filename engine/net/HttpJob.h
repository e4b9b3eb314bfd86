// What one transfer needs and what it gives back, shared by the client and its transports: copies, so a
// transport never touches the Ref-counted request.
#pragma once

#include <string>
#include <vector>

#include "engine/net/HttpClient.h"

namespace engine {

struct HttpClient::Job {
    HttpRequest* request = nullptr;  // identity only; never dereferenced on the worker
    std::string url;
    bool post = false;
    std::vector<std::string> headers;
    std::vector<char> body;
    long connectTimeout = 10;
    long totalTimeout = 30;
};

struct HttpClient::Result {
    HttpRequest* request = nullptr;
    bool succeed = false;
    long code = 0;
    std::vector<char> body;
    std::string error;
};

}  // namespace engine
