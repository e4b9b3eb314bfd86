// The one download-and-list path of every list screen: posts the screen's request, shows the spinner
// (child 100 of the screen), polls the download status every frame with the 50 s limit and hands the
// answer's "Body" array to the screen, which fills its MyTableView from it. A failed request adds the
// no-network pop-up when asked to. The screen owns this object; the request holds the screen until its
// answer is delivered, so the callbacks never outlive it.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "bridge/ServiceDownload.h"

namespace engine {
class Node;
}

// The download accessors a list screen declares, in their order, over its ListDownload `member`: the
// status, the poll's tick (kept by the poll itself, so its setter does nothing), the answer text and
// the error code.
#define LIST_DOWNLOAD_ACCESSORS(member)                     \
    virtual int getDownloadStatus() const {                 \
        return member.download().getStatus();               \
    }                                                       \
    virtual void setDownloadStatus(int status) {            \
        member.download().setStatus(status);                \
    }                                                       \
    virtual float getTickNub() const {                      \
        return member.download().getTick();                 \
    }                                                       \
    virtual void setTickNub(float) {}                       \
    virtual std::string getDownloadJson() const {           \
        return member.getDownloadJson();                    \
    }                                                       \
    virtual void setDownloadJson(const std::string& json) { \
        member.setDownloadJson(json);                       \
    }                                                       \
    virtual int getErrorCode() const {                      \
        return member.download().getErrorCode();            \
    }                                                       \
    virtual void setErrorCode(int code) {                   \
        member.download().setErrorCode(code);               \
    }

class ListDownload {
public:
    struct Request {
        std::string method;    // service method, appended to the base URL
        std::string url;       // when set, posted to instead of the method's URL
        std::string tag;       // request tag
        std::string body;      // request body text
        std::string arrayKey;  // "Body" member holding the rows
        std::string pollKey;   // name of the screen's poll timer
        bool jsonHeader = true;
        bool popupOnFailure = true;
        int popupZ = 1000;  // z-order of that pop-up on the screen
        // Off for answers that may carry the account's credentials.
        bool logBody = true;
    };
    // The answer's rows: always an array (empty when the member is missing or of another kind);
    // elements are not checked, read them with ServiceAnswer::intOf / textOf. Not called for an
    // answer without "Body", which leaves the screen as it was.
    using RowsCallback = std::function<void(const Json::Value& rows)>;

    // The whole answer as parsed (null when it does not parse), "Body" or not.
    using AnswerCallback = std::function<void(const Json::Value& answer)>;

    // Spinner on, status 0, the request sent (status 1), the poll scheduled.
    void start(engine::Node* screen, const Request& request, RowsCallback onRows);
    // The same for screens that read more of the answer than one array: every answer received reaches
    // onAnswer, an answer without "Body" included; onGiveUp hears only of time-outs and errors.
    void startWithAnswer(engine::Node* screen, const Request& request, AnswerCallback onAnswer);
    // Called when the poll gives up without rows (time-out, error, or an answer without "Body"),
    // after the spinner is hidden.
    void setOnGiveUp(std::function<void()> onGiveUp) { onGiveUp_ = std::move(onGiveUp); }

    ServiceDownload& download() { return download_; }
    const ServiceDownload& download() const { return download_; }
    // The kept answer text until the rows are built from it.
    const std::string& getDownloadJson() const { return json_; }
    void setDownloadJson(const std::string& json) { json_ = json; }

private:
    void begin(engine::Node* screen, const Request& request, std::function<void()> onJson);

    ServiceDownload download_;
    std::string json_;
    std::function<void()> onGiveUp_;
    // Counts the requests sent; an answer to any but the latest is dropped, so a list asked for again
    // never takes the older request's answer.
    unsigned sent_ = 0;
};
