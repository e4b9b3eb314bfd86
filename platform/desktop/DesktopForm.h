// The desktop host's input form: what the phone's Java side shows as a native screen (feedback,
// the player's shipping details). A modal layer over the running scene: a title, a note, labelled
// fields that take typed text (one has the keyboard; a tap moves it), a message line, and OK and
// cancel. OK hands the values to the submit callback, which answers through showMessage or finish.
// The form holds itself on the running scene; a scene change takes it away with the scene.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"

namespace engine {
class Label;
class Menu;
}  // namespace engine

class DesktopForm : public engine::Layer, public engine::TextReceiver {
public:
    struct Field {
        std::string key;
        std::string caption;
        std::string value;
        size_t maxChars = 20;     // characters, as the service counts them; more typed is dropped
        int lines = 1;            // the box's height in lines (longer text wraps)
        bool lineBreaks = false;  // Return is a line break here; elsewhere it moves to the next box
    };
    using Values = std::map<std::string, std::string>;
    using Submit = std::function<void(DesktopForm& form, const Values& values)>;

    // Opens the form on the running scene (nullptr when there is none). Only one form at a time:
    // an open one is closed first.
    static DesktopForm* open(const std::string& title, const std::string& note, std::vector<Field> fields,
                             Submit submit);
    // The form on the running scene, if any.
    static DesktopForm* current();

    // A line under the fields; error: in red. Buttons are enabled again.
    void showMessage(const std::string& text, bool error);
    // Done: the fields go, the text stays with one button that closes the form.
    void finish(const std::string& text);
    void close();
    // What OK does: the values go to the submit callback (once until it answers).
    void submit();

    // What the fields hold now, and which has the keyboard (for the host's tests and scripts).
    Values values() const;
    size_t focused() const { return focus_; }
    const std::string& messageText() const;
    bool finished() const { return finished_; }

    void insertText(const std::string& utf8) override;
    void eraseBackward() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onExit() override;

    DesktopForm() = default;

private:
    bool build(const std::string& title, const std::string& note, std::vector<Field> fields, Submit submit);
    void refresh(size_t index);
    void setFocus(size_t index);

    struct Box {
        Field field;
        engine::Rect rect;  // the box in this layer's coordinates
        engine::Label* text = nullptr;
    };
    std::vector<Box> boxes_;
    size_t focus_ = 0;
    Submit submit_;
    engine::Label* message_ = nullptr;
    engine::Menu* buttons_ = nullptr;
    engine::Menu* closeButton_ = nullptr;
    bool waiting_ = false;
    bool finished_ = false;
};
