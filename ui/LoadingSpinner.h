// What a screen shows while its service request is out: the loading spinner (child tag 100) and the
// per-frame poll of the download status with its 50 s limit, which hides the spinner on every way out.
// Sending the request is bridge/ServiceScreen.h; both sit in one namespace, as a screen uses them together.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Node;
}
class ServiceDownload;

namespace ServiceScreen {

constexpr int kLoadingTag = 100;

// Adds the spinner when the screen has no child 100 ("loading.png" at the centre of the screen,
// turning 30 degrees every 0.1 s), then shows it.
void displayLoadingAction(engine::Node* screen);
// Hides child 100 and stops the screen's actions.
void hideLoadingAction(engine::Node* screen);

// Polls the download every frame under `key`: on an answer calls onReady (which builds the list from
// the kept JSON); on the time-out or any other status gives up (then onGiveUp, when given). Each way
// out hides the spinner and unschedules the poll.
void schedulePoll(engine::Node* screen, ServiceDownload& download, const std::string& key,
                  std::function<void()> onReady, std::function<void()> onGiveUp = {});

}  // namespace ServiceScreen
