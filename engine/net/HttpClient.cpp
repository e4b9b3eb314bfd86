/*
 * Runs the main-thread side of HTTP requests. send() retains the request in outstanding_ and
 * passes a copy of its settings to submit(); the transport later puts a Result in results_, and
 * dispatchResponses() matches it to the retained request by pointer, builds the response and calls
 * back. After shutdown() no request reaches the transport: it is set aside and answered as a
 * failure at the next dispatch.
 */
#include "engine/net/HttpClient.h"

#include <cstring>

#include "engine/base/Log.h"
#include "engine/net/HttpJob.h"

namespace engine {

namespace {

HttpClient* g_instance = nullptr;

}  // namespace

HttpRequest* HttpRequest::create() {
    return createAutoreleased<HttpRequest>();
}

HttpClient::HttpClient() = default;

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
    // With the defaults, a request's own 5 wins over the client's 30, while a request left at 0
    // takes the 30.
    job->totalTimeout = request->getTimeout() > 0 ? request->getTimeout() : totalTimeout_;
    submit(std::move(job));
}

void HttpClient::dispatchResponses() {
    std::deque<std::unique_ptr<Result>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short and leaves it free during the callbacks, which may call
        // send() and so need mutex_ again.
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

        // The count starts at 1 and the RefPtr makes it 2, so the release() below leaves 1 and the
        // response goes at the end of this pass unless the callback retained it.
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
    // Must come before the clearing: once it returns, no transfer is left to add a result.
    stopTransfers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.clear();
        results_.clear();
    }
    refusedAfterShutdown_.clear();
    // Somebody else may still hold the request, so its target is let go explicitly.
    for (const RefPtr<HttpRequest>& request : outstanding_) request->clearResponseCallback();
    outstanding_.clear();
}

}  // namespace engine
