// Menu items: a node with a callback, an enabled flag and a selected look while pressed. A Menu
// decides when they are selected and activated; an item is activated only when released on it.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

// Called with the item as sender.
using MenuCallback = std::function<void(Ref* sender)>;

class MenuItem : public Node {
public:
    static MenuItem* create(MenuCallback callback = {});
    bool init() override;
    bool init(MenuCallback callback);

    void setCallback(MenuCallback callback) { callback_ = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(callback_); }
    // Calls the callback when the item is enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // The item's box in its parent's (the menu's) space.
    Rect rect() const { return getBoundingBox(); }

    MenuItem() = default;

private:
    MenuCallback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

// Shows the normal image, the selected image while pressed and the disabled image while disabled
// (each falls back to the normal one). The images become children of the item.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  MenuCallback callback = {});
    static MenuItemSprite* create(Node* normal, Node* selected, MenuCallback callback) {
        return create(normal, selected, nullptr, std::move(callback));
    }
    bool init() override;
    bool init(Node* normal, Node* selected, Node* disabled, MenuCallback callback);

    // The content size follows the normal image.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selected_; }
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    MenuItemSprite() = default;

private:
    void replaceImage(Node*& slot, Node* image);
    void updateImages();
    Node* normal_ = nullptr;
    Node* selected_ = nullptr;
    Node* disabled_ = nullptr;
};

// A MenuItemSprite whose images are sprites made from image files or from sprite-frame names.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    // Image files (an empty name: no image for that state).
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 MenuCallback callback = {});
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, MenuCallback callback);
    // Sprite-frame cache names (an empty name: no image for that state).
    static MenuItemImage* createWithFrameNames(const std::string& normalFrame,
                                               const std::string& selectedFrame,
                                               const std::string& disabledFrame = "",
                                               MenuCallback callback = {});

    void setNormalSpriteFrameName(const std::string& name);
    void setSelectedSpriteFrameName(const std::string& name);
    void setDisabledSpriteFrameName(const std::string& name);

    MenuItemImage() = default;
};

}  // namespace engine
