/*
 * Renders a scene description in JSON to a 320 x 480 PNG. renderScenePreview flips the context so
 * that y grows upwards, then Renderer::draw walks the tree from the root, placing each node by
 * position, scale and anchor and drawing its children in the same transformed space. Images come
 * from the frame lookup; labels are measured first, as their size takes part in the placing.
 */
#include "tools/assetgen/Preview.h"

#include "tools/assetgen/SpriteSheet.h"

#include <algorithm>
#include <vector>

namespace assetgen {

namespace {

struct Renderer {
    cairo_t* cr;
    const FrameLookup& frames;

    // Null covers both a node that names no frame and a name the lookup cannot find.
    const Image* frameOf(const Json::Value& n) const {
        const std::string cls = n["class"].asString();
        std::string name;
        if (cls == "Sprite")
            name = n["frame"].asString();
        else if (cls == "MenuItemImage")
            name = n["normal"].asString();
        else if (cls == "ControlButton")
            name = n["backgrounds"]["normal"].asString();
        return name.empty() ? nullptr : frames(name);
    }

    void draw(const Json::Value& n) {
        // Hides the whole subtree, as the children are drawn from here.
        if (n.isMember("visible") && !n["visible"].asBool()) return;
        const std::string cls = n["class"].asString();
        const Image* img = frameOf(n);
        double w = 0, h = 0, ax = 0, ay = 0;
        bool centred = cls == "Sprite" || cls == "MenuItemImage" || cls == "ControlButton" || cls == "Label";
        if (img) {
            w = img->width();
            h = img->height();
        } else if (cls == "Label") {
            TextStyle st;
            st.size = n.get("fontSize", 12).asDouble();
            // Size and weight must match the style used for drawing below, or the text would sit
            // off its measured box.
            st.bold = false;
            measureText(n["text"].asString(), st, w, h);
        } else if (n.isMember("size")) {
            w = n["size"][0].asDouble();
            h = n["size"][1].asDouble();
        }
        if (centred) ax = ay = 0.5;
        if (n.isMember("anchor")) {
            ax = n["anchor"][0].asDouble();
            ay = n["anchor"][1].asDouble();
        }
        double px = n.isMember("position") ? n["position"][0].asDouble() : 0;
        double py = n.isMember("position") ? n["position"][1].asDouble() : 0;
        double sx = 1, sy = 1;
        if (n.isMember("scale")) {
            if (n["scale"].isArray()) {
                sx = n["scale"][0].asDouble();
                sy = n["scale"][1].asDouble();
            } else {
                sx = sy = n["scale"].asDouble();
            }
        }
        cairo_save(cr);
        cairo_translate(cr, px, py);
        cairo_scale(cr, sx, sy);
        // Moves the anchor onto the position: a 40 x 20 sprite at (100, 50) with scale 2 and
        // anchor 0.5 covers (60, 30) to (140, 70).
        cairo_translate(cr, -ax * w, -ay * h);
        if (img) {
            cairo_save(cr);
            // Undoes the outer flip within the node's box, as image rows run downwards.
            cairo_translate(cr, 0, h);
            cairo_scale(cr, 1, -1);
            cairo_set_source_surface(cr, img->surface(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        } else if (cls == "Label") {
            cairo_save(cr);
            cairo_translate(cr, 0, h);
            cairo_scale(cr, 1, -1);
            TextStyle st;
            st.size = n.get("fontSize", 12).asDouble();
            st.bold = false;
            if (n.isMember("color"))
                st.fill = {n["color"][0].asDouble() / 255, n["color"][1].asDouble() / 255,
                           n["color"][2].asDouble() / 255, 1};
            drawText(cr, n["text"].asString(), w / 2, h / 2, st);
            cairo_restore(cr);
        } else if (cls != "Node" && cls != "Menu" && !img &&
                   (cls == "Sprite" || cls == "MenuItemImage" || cls == "ControlButton")) {
            // a frame that does not exist: a magenta box makes it impossible to miss
            cairo_rectangle(cr, 0, 0, 20, 20);
            setColor(cr, hex(0xff00ff));
            cairo_fill(cr);
        }
        if (n.isMember("children")) {
            std::vector<const Json::Value*> kids;
            for (const Json::Value& c : n["children"]) kids.push_back(&c);
            // Equal z keeps document order and a missing z counts as 0. A negative z sorts among
            // siblings only, so the child still lands over its parent.
            std::stable_sort(kids.begin(), kids.end(), [](const Json::Value* a, const Json::Value* b) {
                return a->get("z", 0).asInt() < b->get("z", 0).asInt();
            });
            for (const Json::Value* c : kids) draw(*c);
        }
        cairo_restore(cr);
    }
};

}  // namespace

void renderScenePreview(const Json::Value& doc, const FrameLookup& frames,
                        const std::filesystem::path& file) {
    Image img(320, 480);
    {
        Ctx cr(img);
        setColor(cr, hex(0x000000));
        cairo_paint(cr);
        // Maps scene (x, y) to pixel (x, 480 - y), so (20, 176) lands on row 304.
        cairo_translate(cr, 0, 480);
        cairo_scale(cr, 1, -1);
        Renderer r{cr, frames};
        r.draw(doc["root"]);
    }
    writePng(img, file);
}

}  // namespace assetgen
