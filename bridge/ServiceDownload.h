// The download state a screen keeps for its service request, and the answer handling every JSON
// callback shares: status 0 not started, 1 sent, 2 no response, 3 failed, 4 answer received.
#pragma once

#include <json/value.h>

#include <string>

namespace engine {
class HttpResponse;
}

enum _DOWNLOADSTATUS {
    DOWNLOAD_NONE = 0,
    DOWNLOAD_SENT = 1,
    DOWNLOAD_NO_RESPONSE = 2,
    DOWNLOAD_FAILED = 3,
    DOWNLOAD_RECEIVED = 4,
};

class ServiceDownload {
public:
    // Seconds of frames a sent request may stay unanswered before the poll gives up.
    static constexpr float kTimeout = 50;
    // Seconds the request itself may take: past the poll's time-out, so a late answer still arrives
    // and is handled.
    static constexpr int kRequestTimeout = 120;
    static_assert(kRequestTimeout > kTimeout, "a list request must outlast its poll");

    int getStatus() const { return status_; }
    void setStatus(int status) { status_ = status; }
    // The kept answer text (set on status 4).
    const std::string& getJson() const { return json_; }
    float getTick() const { return tick_; }
    // The HTTP status of a failed request (set by receive), which the poll names when it gives up.
    int getErrorCode() const { return errorCode_; }
    void setErrorCode(int code) { errorCode_ = code; }

    // Steps shared by every JSON answer: no response -> status 2; failure -> status 3 (logged with the
    // error buffer); success -> the body is kept (logged unless logBody is false, for answers that can
    // carry the player's credentials) and status 4. Returns the new status.
    int receive(engine::HttpResponse* response, bool logBody = true);

    enum class Poll { Waiting, Ready, TimedOut, Error };
    // One frame of the poll timer. Ready (status 4) and Error (any status but 1) reset the tick;
    // Waiting accumulates dt while status is 1; TimedOut once more than kTimeout accumulated (the tick
    // resets, the status stays 1, and "download timeout!!" is logged). Error logs the error code.
    Poll poll(float dt);

private:
    int status_ = DOWNLOAD_NONE;
    std::string json_;
    float tick_ = 0;
    int errorCode_ = 0;
};

// Reading service answers. Absent members are null and leave the caller's state as it was.
namespace ServiceAnswer {
// Null for an empty or unparsable text (nothing further happens then).
Json::Value parse(const std::string& text);
// The "Body" object of an answer; null when absent or not an object.
Json::Value body(const Json::Value& answer);
// "cheat" when present and boolean, else false.
bool cheat(const Json::Value& body);
// Top-level "ClientTime", the service clock; null when absent.
Json::Value clientTime(const Json::Value& answer);
// "Body" -> key of an answer text when it is an array; an empty array otherwise.
Json::Value bodyArray(const std::string& text, const char* key);
// A member read only when it has the kind asked for: a missing or wrong-kind member (or a row that is
// not an object) gives the fallback, never an exception.
int intOf(const Json::Value& object, const char* key, int fallback = 0);
std::string textOf(const Json::Value& object, const char* key, const std::string& fallback = std::string());
bool boolOf(const Json::Value& object, const char* key, bool fallback = false);
}  // namespace ServiceAnswer
