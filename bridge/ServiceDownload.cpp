/*
 * Tracks one service request from the moment it is sent to the moment its JSON is read. receive
 * turns the response into a status plus either the kept text or an error code, and poll turns that
 * status into what a waiting screen is to do this frame. The ServiceAnswer functions share no
 * state with that: they take the kept text, parse it and pick out members by kind. Input of an
 * unexpected shape ends in a null, an empty array or a fallback.
 */
#include "bridge/ServiceDownload.h"

#include <json/reader.h>

#include "engine/base/JsonDepth.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"

// json_ is replaced only on the success path, so after any other outcome it still holds what it
// held before; read it only at DOWNLOAD_RECEIVED.
int ServiceDownload::receive(engine::HttpResponse* response, bool logBody) {
    if (!response) {
        engine::log("Response result NULL!!");
        return status_ = DOWNLOAD_NO_RESPONSE;
    }
    const engine::HttpRequest* request = response->getHttpRequest();
    const std::string tag = request ? request->getTag() : std::string();
    if (!tag.empty()) engine::log("%s completed!", tag.c_str());
    engine::log("HTTP Status Code: %ld, tag = %s", response->getResponseCode(), tag.c_str());
    if (!response->isSucceed()) {
        engine::log("response failed");
        engine::log("error buffer: %s", response->getErrorBuffer().c_str());
        errorCode_ = static_cast<int>(response->getResponseCode());
        return status_ = DOWNLOAD_FAILED;
    }
    json_ = response->getResponseDataString();
    if (logBody) engine::logDetail("json : %s", json_.c_str());
    return status_ = DOWNLOAD_RECEIVED;
}

ServiceDownload::Poll ServiceDownload::poll(float dt) {
    if (status_ == DOWNLOAD_RECEIVED) {
        tick_ = 0;
        return Poll::Ready;
    }
    if (status_ != DOWNLOAD_SENT) {
        tick_ = 0;
        engine::log("download error! error code = %d", errorCode_);
        return Poll::Error;
    }
    // The limit itself still counts as waiting: at 0.5 s a frame the 100th frame reaches 50 and
    // waits, the 101st gives TimedOut.
    tick_ += dt;
    if (tick_ > kTimeout) {
        engine::log("download timeout!!");
        tick_ = 0;
        return Poll::TimedOut;
    }
    return Poll::Waiting;
}

namespace ServiceAnswer {

Json::Value parse(const std::string& text) {
    if (text.empty()) return Json::Value();
    // The depth is checked on the raw text because JsonCpp's reader goes one call deeper for each
    // nested array or object.
    RETURN_IF(!engine::jsonNestsWithin(text, engine::kJsonDepthLimit), Json::Value(),
              "answer nests too deep");
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text, root)) return Json::Value();
    return root;
}

Json::Value body(const Json::Value& answer) {
    // JsonCpp raises an error when a string, number or array is indexed by a member name, so the
    // kind is checked first.
    if (!answer.isObject()) return Json::Value();
    const Json::Value& b = answer["Body"];
    return b.isObject() ? b : Json::Value();
}

bool cheat(const Json::Value& body) {
    if (!body.isObject()) return false;
    const Json::Value& c = body["cheat"];
    return c.isBool() && c.asBool();
}

Json::Value clientTime(const Json::Value& answer) {
    return answer.isObject() ? answer["ClientTime"] : Json::Value();
}

Json::Value bodyArray(const std::string& text, const char* key) {
    const Json::Value b = body(parse(text));
    const Json::Value rows = b.isObject() ? b.get(key, Json::Value()) : Json::Value();
    return rows.isArray() ? rows : Json::Value(Json::arrayValue);
}

int intOf(const Json::Value& object, const char* key, int fallback) {
    if (!object.isObject()) return fallback;
    const Json::Value v = object.get(key, Json::Value());
    // isInt also checks the range, so 3000000000 gives the fallback instead of a conversion error,
    // and so does a quoted "7".
    return v.isInt() ? v.asInt() : fallback;
}

std::string textOf(const Json::Value& object, const char* key, const std::string& fallback) {
    if (!object.isObject()) return fallback;
    const Json::Value v = object.get(key, Json::Value());
    return v.isString() ? v.asString() : fallback;
}

bool boolOf(const Json::Value& object, const char* key, bool fallback) {
    if (!object.isObject()) return fallback;
    const Json::Value v = object.get(key, Json::Value());
    return v.isBool() ? v.asBool() : fallback;
}

}  // namespace ServiceAnswer
