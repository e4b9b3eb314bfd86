/*
 * Shows and hides a screen's loading spinner and ends the wait for its download. The spinner is
 * added under its tag on the first request and afterwards just switched between visible and
 * hidden, so later requests reuse it. The poll runs as a named callback on the screen, does
 * nothing while the status is Waiting, and on the first other result unschedules itself and hides
 * the spinner.
 */
#include "ui/LoadingSpinner.h"

#include "app/VisibleRect.h"
#include "bridge/ServiceDownload.h"
#include "engine/action/ActionInterval.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace ServiceScreen {

void displayLoadingAction(engine::Node* screen) {
    if (!screen) return;
    if (!screen->getChildByTag(kLoadingTag)) {
        // The tag goes on the holder rather than the sprite, so the lookup at the end finds a
        // child even when spinner is null.
        auto* holder = engine::Node::create();
        // A missing frame is logged by the engine and leaves an empty sprite: the screen still works.
        auto* spinner = engine::Sprite::createWithSpriteFrameName("loading.png");
        const engine::Size size = VisibleRect::getScreenSize();
        if (spinner) {
            spinner->setPosition(size.width / 2, size.height / 2);
            spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.1f, 30)));
            holder->addChild(spinner);
        }
        screen->addChild(holder, 0, kLoadingTag);
    }
    screen->getChildByTag(kLoadingTag)->setVisible(true);
}

void hideLoadingAction(engine::Node* screen) {
    if (!screen) return;
    if (engine::Node* spinner = screen->getChildByTag(kLoadingTag)) spinner->setVisible(false);
    screen->stopAllActions();
}

void schedulePoll(engine::Node* screen, ServiceDownload& download, const std::string& key,
                  std::function<void()> onReady, std::function<void()> onGiveUp) {
    screen->schedule(
        [screen, &download, key, onReady = std::move(onReady), onGiveUp = std::move(onGiveUp)](float dt) {
            const ServiceDownload::Poll result = download.poll(dt);
            if (result == ServiceDownload::Poll::Waiting) return;
            // Copies first: unscheduling drops this callback, and onReady may schedule a new poll
            // under the same key.
            const auto ready = onReady;
            const auto giveUp = onGiveUp;
            screen->unschedule(key);
            const bool gotRows = result == ServiceDownload::Poll::Ready;
            if (gotRows && ready) ready();
            hideLoadingAction(screen);
            // Runs after the hide, so a give-up handler may make the spinner visible again and it
            // stays so.
            if (!gotRows && giveUp) giveUp();
        },
        key, 0);
}

}  // namespace ServiceScreen
