/*
 * Holds an item's pressed and enabled state, runs its callback, and shows the image that fits the
 * state. The base class only keeps the flags; the sprite class overrides their setters to refresh
 * image visibility after each change. The image variant builds sprites from file or frame names
 * and hands them to the same image setters. Image pointers are plain pointers into the child list,
 * so images must be swapped through those setters to keep the two in step.
 */
#include "engine/scene/MenuItem.h"

#include "engine/scene/Sprite.h"

namespace engine {

MenuItem* MenuItem::create(MenuCallback callback) {
    return createAutoreleased<MenuItem>(std::move(callback));
}

bool MenuItem::init() {
    return init({});
}

bool MenuItem::init(MenuCallback callback) {
    if (!Node::init()) return false;
    // Menu's align methods compute centres, which fits only items anchored in the middle.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item (or its whole screen); keep it alive until it returns.
    RefPtr<MenuItem> keep(this);
    // A copy is called because the callback may replace callback_ through setCallback, which would
    // destroy the function while it runs.
    MenuCallback callback = callback_;
    callback(this);
}

void MenuItem::selected() {
    selected_ = true;
}
void MenuItem::unselected() {
    selected_ = false;
}
void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
    return createAutoreleased<MenuItemSprite>(normal, selected, disabled, std::move(callback));
}

bool MenuItemSprite::init() {
    return init(nullptr, nullptr, nullptr, {});
}

bool MenuItemSprite::init(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
    if (!MenuItem::init(std::move(callback))) return false;
    // Each setter accepts null, which leaves that slot empty. The normal image also gives the item
    // its size, and so its touch area.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Swaps one slot, passed by reference, together with the child it points to. The old image leaves
// the child list, which may free it, so the slot is overwritten straight after. Setting the image
// already in place changes nothing.
void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // Anchor and position at zero put the image's lower left corner on the item's origin, so
        // it covers the content box when unscaled.
        image->setAnchorPoint(Vec2());
        image->setPosition(Vec2());
        addChild(image);
    }
    // A newly added image may be visible when its state is not current, so visibility is
    // recomputed.
    updateImages();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // A null image leaves the previous content size, and with it the touch area, unchanged.
    if (image) setContentSize(image->getContentSize());
}
void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selected_, image);
}
void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
}

// Picks one image and hides the others. Disabled wins over pressed, so an item disabled while
// pressed shows the disabled image, or the normal one if there is none. In this class selected_ is
// the image pointer; the pressed flag has to be read through isSelected(). With no normal image
// and no match for the state, nothing is shown.
void MenuItemSprite::updateImages() {
    Node* shown = normal_;
    if (!isEnabled() && disabled_)
        shown = disabled_;
    else if (isEnabled() && isSelected() && selected_)
        shown = selected_;
    for (Node* image : {normal_, selected_, disabled_}) {
        if (image) image->setVisible(image == shown);
    }
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImages();
}

namespace {
Node* spriteFromFile(const std::string& file) {
    // Null for an empty name becomes an empty slot in the setters, and updateImages then falls
    // back to the normal image.
    return file.empty() ? nullptr : Sprite::create(file);
}
Node* spriteFromFrame(const std::string& name) {
    return name.empty() ? nullptr : Sprite::createWithSpriteFrameName(name);
}
}  // namespace

MenuItemImage* MenuItemImage::create() {
    return createAutoreleased<MenuItemImage>();
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     MenuCallback callback) {
    return create(normalFile, selectedFile, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, MenuCallback callback) {
    MenuItemImage* item = create();
    // The item starts without images or callback and is filled through the setters, so the size
    // comes from the normal sprite here.
    item->setNormalImage(spriteFromFile(normalFile));
    item->setSelectedImage(spriteFromFile(selectedFile));
    item->setDisabledImage(spriteFromFile(disabledFile));
    item->setCallback(std::move(callback));
    return item;
}

MenuItemImage* MenuItemImage::createWithFrameNames(const std::string& normalFrame,
                                                   const std::string& selectedFrame,
                                                   const std::string& disabledFrame, MenuCallback callback) {
    MenuItemImage* item = create();
    item->setNormalImage(spriteFromFrame(normalFrame));
    item->setSelectedImage(spriteFromFrame(selectedFrame));
    item->setDisabledImage(spriteFromFrame(disabledFrame));
    item->setCallback(std::move(callback));
    return item;
}

void MenuItemImage::setNormalSpriteFrameName(const std::string& name) {
    // The content size follows the new frame, so a frame of another size also changes the area
    // that takes touches.
    setNormalImage(spriteFromFrame(name));
}
void MenuItemImage::setSelectedSpriteFrameName(const std::string& name) {
    setSelectedImage(spriteFromFrame(name));
}
void MenuItemImage::setDisabledSpriteFrameName(const std::string& name) {
    setDisabledImage(spriteFromFrame(name));
}

}  // namespace engine
