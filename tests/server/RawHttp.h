// Plain loopback sockets for the tests that must send what no HTTP client would: partial headers,
// bytes one at a time, conflicting lengths, pipelined requests. Blocking, with a deadline per call.
#pragma once

#include <chrono>
#include <string>

namespace servicetest {

class RawConnection {
public:
    // Connected to the loopback service, from the given loopback address (any of 127.0.0.0/8), or !ok().
    explicit RawConnection(int port, const char* from = "127.0.0.1");
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool ok() const { return fd_ >= 0; }
    // False when the peer has closed or reset the connection.
    bool send(const std::string& bytes);
    // One whole answer (status line, header and a Content-Length body), or what came before the
    // deadline or the end of the connection.
    std::string readAnswer(std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
    // Everything until the service closes the connection; false when it was still open at the deadline.
    bool readUntilClosed(std::chrono::milliseconds deadline, std::string* got = nullptr);
    void close();

private:
    int fd_ = -1;
    std::string pending_;  // read past the last answer
};

// The status of an answer's status line; 0 when there is none.
int statusOf(const std::string& answer);
// What follows the answer's header.
std::string bodyOf(const std::string& answer);
// A POST of the body to /TestService.svc/<method> with one Content-Length.
std::string postRequest(const std::string& method, const std::string& body,
                        const std::string& extraHeaders = "");

}  // namespace servicetest
