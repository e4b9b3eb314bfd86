/*
 * Fetches a list from the service for a screen, with a loading spinner, one request and a poll
 * that hands the answer on. Both public starts go through begin and differ in what the caller
 * receives: the rows of one array, or the whole parsed answer. The HTTP callback only stores the
 * text in json_; the callback given to the poll reads and clears it. A serial number drops answers
 * to earlier requests.
 */
#include "ui/ListDownload.h"

#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/scene/Node.h"
#include "ui/LoadingSpinner.h"
#include "ui/POPDialog.h"

void ListDownload::start(engine::Node* screen, const Request& request, RowsCallback onRows) {
    // Copied into a string because the callback runs after this call has returned, when the
    // request may be gone.
    const std::string key = request.arrayKey;
    begin(screen, request, [this, screen, key, onRows = std::move(onRows)] {
        if (json_.empty()) {
            engine::log("download string len <= 0!!");
            return;
        }
        // Tells an answer without a body from one whose list is empty: the latter still reaches
        // onRows.
        const bool hasBody = ServiceAnswer::body(ServiceAnswer::parse(json_)).isObject();
        const Json::Value rows = ServiceAnswer::bodyArray(json_, key.c_str());
        json_.clear();
        if (hasBody) {
            if (onRows) onRows(rows);
            return;
        }
        // No "Body": the screen stays as it was; one that keeps its spinner hears of it once the
        // poll has hidden it.
        screen->scheduleOnce(
            [this](float) {
                if (onGiveUp_) onGiveUp_();
            },
            "list without body", 0);
    });
}

void ListDownload::startWithAnswer(engine::Node* screen, const Request& request, AnswerCallback onAnswer) {
    begin(screen, request, [this, onAnswer = std::move(onAnswer)] {
        // An empty answer counts as one without "Body".
        if (json_.empty()) engine::log("download string len <= 0!!");
        const Json::Value answer = ServiceAnswer::parse(json_);
        // Cleared before the callback, so one that starts another download leaves no old text
        // behind.
        json_.clear();
        if (onAnswer) onAnswer(answer);
    });
}

void ListDownload::begin(engine::Node* screen, const Request& request, std::function<void()> onJson) {
    if (!screen) return;
    ServiceScreen::displayLoadingAction(screen);
    // Reset before the poll is scheduled, so it does not act on the outcome of an earlier request.
    download_.setStatus(DOWNLOAD_NONE);
    const bool popup = request.popupOnFailure;
    const int popupZ = request.popupZ;
    const bool logBody = request.logBody;
    // If requests 4 and 5 follow each other, the answer carrying 4 finds sent_ at 5 and is
    // dropped, without touching the spinner or json_.
    const unsigned serial = ++sent_;
    auto completed = [this, screen, popup, popupZ, logBody, serial](engine::HttpClient*,
                                                                    engine::HttpResponse* response) {
        if (serial != sent_) {
            engine::log("answer to an earlier request dropped");
            return;
        }
        const int status = download_.receive(response, logBody);
        if (status == DOWNLOAD_RECEIVED) {
            json_ = download_.getJson();
            return;
        }
        // Only a failure hides the spinner here and may open the dialog.
        if (status != DOWNLOAD_FAILED) return;
        ServiceScreen::hideLoadingAction(screen);
        if (!popup) return;
        if (POPDialog* dialog =
                POPDialog::create(ePopPosDefault, ePopTypeSmall, ePopStyleOk, VisibleRect::getNoNetwork()))
            screen->addChild(dialog, popupZ);
    };
    const std::string url = request.url.empty() ? ServiceClient::updateUrl(request.method) : request.url;
    if (request.jsonHeader) {
        ServiceScreen::httpDownloadJson(screen, download_, url, request.tag, request.body,
                                        std::move(completed));
    } else {
        // This call is not given download_, so the status is set to sent by hand below.
        ServiceScreen::httpPostWithoutHeader(screen, url, request.tag, request.body, std::move(completed),
                                             ServiceDownload::kRequestTimeout);
        download_.setStatus(DOWNLOAD_SENT);
    }
    ServiceScreen::schedulePoll(
        screen, download_, request.pollKey, [onJson = std::move(onJson)] { onJson(); },
        [this] {
            if (onGiveUp_) onGiveUp_();
        });
}
