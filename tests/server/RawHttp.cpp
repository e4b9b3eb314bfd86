/*
 * Speaks HTTP/1.1 over bare blocking sockets, so a test decides exactly which bytes go out and
 * when. Bytes received collect in pending_, from which readAnswer cuts one answer at a time and
 * readUntilClosed takes everything. An fd_ of -1 stands for a connection that failed or was
 * closed, and the loops over the socket end on it. The free functions at the end build a request
 * and take an answer's text apart without touching a socket.
 */
#include "tests/server/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace servicetest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as waiting without end. A part of a
// millisecond is cut off, so 0.4 ms left counts as 0.
int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Length of the first whole answer in the text, or 0 when it is not all there yet.
size_t wholeAnswer(const std::string& text) {
    const size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return 0;
    size_t length = 0;
    // Starts at the CRLF that ends the status line and stops at the one that ends the last header.
    // For "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", at is 15, headerEnd is 34
    // and the total is 34 + 4 + 5 = 43.
    for (size_t at = text.find("\r\n"); at < headerEnd; at = text.find("\r\n", at + 2)) {
        const std::string line = text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
        const std::string name = "content-length:";
        if (line.size() > name.size()) {
            std::string lower = line.substr(0, name.size());
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == name) length = std::strtoul(line.c_str() + name.size(), nullptr, 10);
        }
    }
    // An interim answer (100 Continue) has no body.
    const size_t total = headerEnd + 4 + length;
    return text.size() >= total ? total : 0;
}

}  // namespace

RawConnection::RawConnection(int port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    // Binding before connecting fixes the address the service sees as its peer; the zero port lets
    // the system choose one.
    if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Without this, small writes could be held back and joined, and a test that sends byte by byte
    // would not control the timing.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() {
    close();
}

RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd_(other.fd_), pending_(std::move(other.pending_)) {
    // The source must give up the descriptor, or both destructors would close the same number.
    other.fd_ = -1;
}

void RawConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless, such as the destructor's after an explicit close.
    fd_ = -1;
}

bool RawConnection::send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawConnection::readAnswer(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (fd_ >= 0) {
        // Looked at before polling, so a pipelined answer that arrived with the last one is
        // returned without waiting for the socket.
        if (const size_t n = wholeAnswer(pending_)) {
            std::string answer = pending_.substr(0, n);
            pending_.erase(0, n);
            return answer;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) break;
        char buf[16384];
        const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
        if (got <= 0) break;
        pending_.append(buf, static_cast<size_t>(got));
    }
    std::string partial;
    // Empties pending_, so an unfinished answer is handed out once and does not run into a later
    // read.
    partial.swap(pending_);
    return partial;
}

bool RawConnection::readUntilClosed(std::chrono::milliseconds deadline, std::string* got) {
    const auto end = Clock::now() + deadline;
    std::string all;
    // Bytes that readAnswer left over come first in the result.
    all.swap(pending_);
    bool closed = false;
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) break;
        char buf[16384];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;  // an orderly end or a reset
            break;
        }
        all.append(buf, static_cast<size_t>(n));
    }
    if (got) *got = all;
    return closed;
}

int statusOf(const std::string& answer) {
    // "HTTP/1.1 200" is 12 characters long and its status starts at index 9; atoi stops at the
    // space after it.
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.c_str() + 9);
}

std::string bodyOf(const std::string& answer) {
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

std::string postRequest(const std::string& method, const std::string& body, const std::string& extraHeaders) {
    return "POST /TestService.svc/" + method +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

}  // namespace servicetest
