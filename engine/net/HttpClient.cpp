#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <cstring>

#include "engine/base/Log.h"

namespace engine {

// What the worker needs for one transfer: copies, so it never touches the Ref-counted request.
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

namespace {

HttpClient* g_instance = nullptr;

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::vector<char>*>(out);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

// Non-zero aborts the transfer; that is how shutdown() ends a transfer in flight.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

}  // namespace

HttpRequest* HttpRequest::create() {
    return createAutoreleased<HttpRequest>();
}

HttpClient::HttpClient() {
    initCurlOnce();
}

HttpClient::~HttpClient() {
    shutdown();
}

HttpClient* HttpClient::getInstance() {
    if (!g_instance) g_instance = new HttpClient();
    return g_instance;
}

HttpClient* HttpClient::instanceIfCreated() {
    return g_instance;
}

void HttpClient::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    outstanding_.emplace_back(request);
    if (shutDown_) {
        refusedAfterShutdown_.emplace_back(request);
        return;
    }
    auto job = std::make_unique<Job>();
    job->request = request;
    job->url = request->getUrl();
    job->post = request->getRequestType() == HttpRequest::Type::POST;
    job->headers = request->getHeaders();
    job->body = request->getRequestData();
    job->connectTimeout = connectTimeout_;
    job->totalTimeout = request->getTimeout() > 0 ? request->getTimeout() : totalTimeout_;
    startWorker();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HttpClient::startWorker() {
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { workerLoop(); });
}

void HttpClient::workerLoop() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_.load() || !jobs_.empty(); });
            if (stopping_.load()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        auto result = std::make_unique<Result>(perform(*job, stopping_));
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
    }
}

HttpClient::Result HttpClient::perform(const Job& job, const std::atomic<bool>& stopping) {
    Result result;
    result.request = job.request;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot create a transfer";
        return result;
    }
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
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopping));
    if (job.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Never null: a null body makes libcurl read the body from stdin.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.empty() ? "" : job.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.code);
    if (code != CURLE_OK) {
        result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    } else if (result.code >= 400) {
        result.error = "HTTP status " + std::to_string(result.code);
    } else {
        result.succeed = true;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

void HttpClient::dispatchResponses() {
    std::deque<std::unique_ptr<Result>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished.swap(results_);
    }
    for (const RefPtr<HttpRequest>& refused : refusedAfterShutdown_) {
        auto result = std::make_unique<Result>();
        result->request = refused.get();
        result->error = "the HTTP client has been shut down";
        finished.push_back(std::move(result));
    }
    refusedAfterShutdown_.clear();

    for (const std::unique_ptr<Result>& result : finished) {
        // Take the request out first, so a callback that sends again sees a consistent list.
        RefPtr<HttpRequest> request;
        for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
            if (it->get() == result->request) {
                request = *it;
                outstanding_.erase(it);
                break;
            }
        }
        if (!request) continue;  // dropped by shutdown() meanwhile

        RefPtr<HttpResponse> response(new HttpResponse(request.get()));
        response->release();  // the RefPtr holds the only reference
        response->setSucceed(result->succeed);
        response->setResponseCode(result->code);
        response->setResponseData(std::move(result->body));
        response->setErrorBuffer(result->error);

        // Copied: a callback may replace the request's own while it runs. The target stays held until the
        // call has returned.
        HttpResponseCallback callback = request->getCallback();
        if (callback) callback(this, response.get());
        request->clearResponseCallback();
    }
}

void HttpClient::shutdown() {
    shutDown_ = true;
    stopping_ = true;
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.clear();
        results_.clear();
    }
    refusedAfterShutdown_.clear();
    for (const RefPtr<HttpRequest>& request : outstanding_) request->clearResponseCallback();
    outstanding_.clear();
}

}  // namespace engine
