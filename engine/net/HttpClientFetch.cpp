// The browser transport: the page's fetch through emscripten_fetch. Its callbacks run on the page's
// one thread between frames, so a finished transfer goes straight into the results the next
// dispatchResponses() delivers: the same contract as the desktop worker.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpJob.h"

namespace engine {

struct HttpClient::Transport {
    // One transfer: the job's copies outlive the fetch, which only points into them.
    struct Transfer {
        HttpClient* client = nullptr;
        std::unique_ptr<Job> job;
        std::vector<std::string> headerParts;  // name, value, name, value...
        std::vector<const char*> headerArray;  // the same, null-terminated, as fetch wants them
        emscripten_fetch_t* fetch = nullptr;
        bool aborted = false;  // closed by stopTransfers(): no result, freed there
    };

    static std::unordered_set<Transfer*>& inFlight() {
        static std::unordered_set<Transfer*> transfers;
        return transfers;
    }

    static void finished(emscripten_fetch_t* fetch) {
        auto* transfer = static_cast<Transfer*>(fetch->userData);
        if (transfer->aborted) return;  // the close in stopTransfers() reports it, and frees the fetch
        std::unique_ptr<Transfer> owned(transfer);
        inFlight().erase(transfer);
        auto result = std::make_unique<Result>();
        result->request = transfer->job->request;
        result->code = fetch->status;
        if (fetch->status >= 200 && fetch->status < 400) {
            result->succeed = true;
        } else if (fetch->status >= 400) {
            result->error = "HTTP status " + std::to_string(fetch->status);
        } else {
            // The browser tells a page nothing more about a refused connection, a time-out or CORS.
            result->error = fetch->statusText[0] ? fetch->statusText : "the transfer failed";
        }
        if (fetch->data && fetch->numBytes > 0)
            result->body.assign(fetch->data, fetch->data + fetch->numBytes);
        emscripten_fetch_close(fetch);
        std::lock_guard<std::mutex> lock(transfer->client->mutex_);
        transfer->client->results_.push_back(std::move(result));
    }
};

void HttpClient::submit(std::unique_ptr<Job> job) {
    auto transfer = std::make_unique<Transport::Transfer>();
    transfer->client = this;
    transfer->job = std::move(job);
    const Job& j = *transfer->job;
    for (const std::string& line : j.headers) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        transfer->headerParts.push_back(line.substr(0, colon));
        transfer->headerParts.push_back(value);
    }
    for (const std::string& part : transfer->headerParts) transfer->headerArray.push_back(part.c_str());
    transfer->headerArray.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, j.post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(1L, j.totalTimeout) * 1000);
    attr.requestHeaders = transfer->headerArray.data();
    if (j.post) {
        attr.requestData = j.body.data();
        attr.requestDataSize = j.body.size();
    }
    attr.onsuccess = Transport::finished;
    attr.onerror = Transport::finished;
    attr.userData = transfer.get();
    Transport::Transfer* raw = transfer.release();
    Transport::inFlight().insert(raw);
    raw->fetch = emscripten_fetch(&attr, j.url.c_str());
}

void HttpClient::stopTransfers() {
    // Closing a fetch in flight aborts it (its error callback runs at once and is ignored).
    for (auto it = Transport::inFlight().begin(); it != Transport::inFlight().end();) {
        Transport::Transfer* transfer = *it;
        if (transfer->client != this) {
            ++it;
            continue;
        }
        it = Transport::inFlight().erase(it);
        transfer->aborted = true;
        if (transfer->fetch) emscripten_fetch_close(transfer->fetch);
        delete transfer;
    }
}

}  // namespace engine
