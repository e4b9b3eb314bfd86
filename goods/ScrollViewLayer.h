// The detail screen's page: the labels (and, for a prize, its picture) of a record in a scroll view.
#pragma once

#include <string>

#include "engine/scene/Layer.h"
#include "engine/scene/ScrollView.h"
#include "goods/ItemTypes.h"
#include "goods/PrizeTypes.h"

namespace engine {
class HttpResponse;
}  // namespace engine

// The page's labels (and picture) in a scroll view (tag 1000) of 330h, bouncing only when taller.
class ScrollViewLayer : public engine::Layer, public engine::ScrollViewDelegate {
public:
    static constexpr int kScrollTag = 1000, kPictureTag = 1001, kNoNetworkTag = 1002;
    static constexpr float kViewHeight = 330;

    static ScrollViewLayer* create(_ItemDetail* item, int sceneIndex);
    bool init(_ItemDetail* item, int sceneIndex);
    using engine::Layer::init;

    // The downloaded picture replaces the placeholder at the same height, unscaled.
    void flushPrizeImage(const char* name);
    void httpDownloadImage(const std::string& url);
    void httpImageRequestCompleted(engine::HttpResponse* response);

    engine::ScrollView* getScrollView() const;

    ScrollViewLayer() = default;

private:
    std::string imageUrl_;
};
