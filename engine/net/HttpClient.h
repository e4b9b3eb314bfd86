// Asynchronous HTTP client: libcurl on one worker thread (in the browser: the page's fetch), answers
// delivered on the main thread.
// send() copies what the transfer needs, so the worker never touches a Ref; finished transfers wait in
// a queue until dispatchResponses(), which the Director calls at the start of every frame. No callback
// ever runs on the worker. Everything except the worker itself is main-thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

class HttpClient {
public:
    HttpClient();
    // Same as shutdown().
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client, created on first use.
    static HttpClient* getInstance();
    // The process-wide client if it exists, else null (lets the frame loop skip an unused client).
    static HttpClient* instanceIfCreated();
    // Shuts the process-wide client down and deletes it.
    static void destroyInstance();

    // Queues the request (retained until its answer is delivered or dropped). Null is ignored; a request
    // sent after shutdown() is answered as a failure at the next dispatch.
    void send(HttpRequest* request);

    // Seconds; applied to requests sent afterwards. Defaults 10 (connect) and 30 (whole transfer, for
    // requests that set no time-out of their own).
    void setTimeoutForConnect(int seconds) { connectTimeout_ = seconds; }
    int getTimeoutForConnect() const { return connectTimeout_; }
    void setTimeoutForRead(int seconds) { totalTimeout_ = seconds; }
    int getTimeoutForRead() const { return totalTimeout_; }

    // Delivers every finished answer, in completion order, then releases each request (and so its
    // target). Main thread only; a callback may send new requests.
    void dispatchResponses();

    // Aborts transfers in flight, joins the worker, and drops queued and undelivered answers without
    // calling back, releasing their requests and targets here on the calling (main) thread.
    void shutdown();

    // Requests sent whose answer has not been delivered yet.
    std::size_t pendingCount() const { return outstanding_.size(); }

private:
    struct Job;
    struct Result;
    // The transfers themselves, one implementation per build (curl, or the browser's fetch).
    struct Transport;
    friend struct Transport;

    // Starts the transfer; its Result reaches results_ when it ends.
    void submit(std::unique_ptr<Job> job);
    // Ends transfers in flight without results.
    void stopTransfers();

    int connectTimeout_ = 10;
    int totalTimeout_ = 30;

    // Main thread only: the retained requests, in sending order.
    std::vector<RefPtr<HttpRequest>> outstanding_;
    bool shutDown_ = false;
    std::vector<RefPtr<HttpRequest>> refusedAfterShutdown_;

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::deque<std::unique_ptr<Result>> results_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

}  // namespace engine
