// The desktop transport: libcurl on one worker thread, started with the first request.
#include <curl/curl.h>

#include <cstring>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpJob.h"

namespace engine {

namespace {

// libcurl calls this for each received piece, so the body grows across calls; returning a number
// other than the bytes offered would make libcurl fail the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::vector<char>*>(out);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

// Non-zero aborts the transfer; that is how shutdown() ends a transfer in flight.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// The static local is initialised once per process, so later clients skip the global set-up, which
// has to precede the first transfer.
void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

}  // namespace

struct HttpClient::Transport {
    static void startWorker(HttpClient& client);
    static void workerLoop(HttpClient& client);
    static Result perform(const Job& job, const std::atomic<bool>& stopping);
};

void HttpClient::submit(std::unique_ptr<Job> job) {
    Transport::startWorker(*this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // A notification sent before the worker waits is not lost: its wait predicate looks at jobs_
    // first.
    wake_.notify_one();
}

void HttpClient::stopTransfers() {
    stopping_ = true;
    wake_.notify_all();
    // Not joinable if no request was ever sent or an earlier call has joined already, so the
    // destructor can follow an explicit shutdown().
    if (worker_.joinable()) worker_.join();
}

void HttpClient::Transport::startWorker(HttpClient& client) {
    if (client.worker_.joinable()) return;
    initCurlOnce();
    client.worker_ = std::thread([&client] { workerLoop(client); });
}

void HttpClient::Transport::workerLoop(HttpClient& client) {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(client.mutex_);
            client.wake_.wait(lock, [&client] { return client.stopping_.load() || !client.jobs_.empty(); });
            // Stopping wins over queued jobs; shutdown() clears those after the join.
            if (client.stopping_.load()) return;
            job = std::move(client.jobs_.front());
            client.jobs_.pop_front();
        }
        // Runs without the lock, so the main thread can queue and dispatch during a long transfer.
        auto result = std::make_unique<Result>(perform(*job, client.stopping_));
        std::lock_guard<std::mutex> lock(client.mutex_);
        client.results_.push_back(std::move(result));
    }
}

HttpClient::Result HttpClient::Transport::perform(const Job& job, const std::atomic<bool>& stopping) {
    Result result;
    result.request = job.request;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot create a transfer";
        return result;
    }
    // Zeroed, so that an empty first byte later means libcurl left no text and the general message
    // for the code is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const std::string& line : job.headers) headers = curl_slist_append(headers, line.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // timeouts must not raise signals in a thread
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, job.connectTimeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, job.totalTimeout);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Both lists are needed: the first limits the URL given, the second the targets of redirects.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // Progress calls are off by default; without this line abortWhenStopping would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopping));
    if (job.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Never null: a null body makes libcurl read the body from stdin.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.empty() ? "" : job.body.data());
        // The explicit size lets the body contain zero bytes. libcurl does not copy the body, so
        // the job must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.code);
    // An answered 404 still ends as CURLE_OK, so error statuses are sorted out here, giving "HTTP
    // status 404" with the body kept.
    if (code != CURLE_OK) {
        result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    } else if (result.code >= 400) {
        result.error = "HTTP status " + std::to_string(result.code);
    } else {
        result.succeed = true;
    }
    // Freed only now, because the handle uses the list during the transfer without copying it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace engine
