// kestrova-assetgen: writes every sprite sheet, sound and scene file of the game into one directory.
//   kestrova-assetgen --out DIR [--stamp FILE]
//   kestrova-assetgen --pictures DIR     the service's goods, prize and grant pictures
// The output depends only on this program's sources: no clock, no random seed from outside.
#include "tools/assetgen/Art.h"
#include "tools/assetgen/Pictures.h"
#include "tools/assetgen/Scenes.h"
#include "tools/assetgen/Sounds.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using namespace assetgen;

// Exit codes: 0 when everything was written, 1 when a step threw, 2 for a wrong command line. The
// pictures mode is taken only with exactly two arguments; in any other form --pictures falls
// through to the option loop and ends in the usage text.
int main(int argc, char** argv) {
    fs::path out, stamp;
    if (argc == 3 && std::strcmp(argv[1], "--pictures") == 0) {
        try {
            writePictures(argv[2],
                          [](const std::string& name) { std::printf("picture  %s\n", name.c_str()); });
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestrova-assetgen: %s\n", e.what());
            return 1;
        }
    }
    // An option with a value consumes the next argument through ++i. One that stands last has no
    // value, fails the i + 1 < argc test and lands in the usage branch. When an option is
    // repeated, the last value wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--stamp") == 0 && i + 1 < argc)
            stamp = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s --out DIR [--stamp FILE]\n", argv[0]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: %s --out DIR [--stamp FILE]\n", argv[0]);
        return 2;
    }
    try {
        // Creates the output directory as well, since contact lies below it; directories that
        // already exist are no error.
        fs::create_directories(out / "contact");
        int frames = 0, sheets = 0;
        // Keeps the finished sheets alive for the scene step: lookup hands out pointers to images
        // inside this vector, so it must not grow or shrink once writeScenes has started.
        std::vector<SpriteSheet> built;
        const std::function<SpriteSheet()> builders[] = {buildLoadSheet,   buildCoinSheet, buildEventSheet,
                                                         buildNumberSheet, buildModeSheet, buildGuideSheet};
        for (const auto& build : builders) {
            SpriteSheet sheet = build();
            int w = 0, h = 0;
            sheet.write(out, w, h);
            sheet.writeContactSheet(out / "contact");
            std::printf("sheet  plist/%s/%s.plist  %zu frames  %dx%d\n", sheet.name().c_str(),
                        sheet.name().c_str(), sheet.frames().size(), w, h);
            std::fflush(stdout);
            frames += static_cast<int>(sheet.frames().size());
            ++sheets;
            // The sheet is moved from here, so its name and frame count have to be read before
            // this line.
            built.push_back(std::move(sheet));
        }
        int sounds = writeSounds(out, [](const std::string& name, double seconds, size_t bytes) {
            std::printf("sound  audio/%s  %.2f s  %zu bytes\n", name.c_str(), seconds, bytes);
            std::fflush(stdout);
        });
        // Searches the sheets in builder order and returns the first frame of that name, so with
        // duplicate names the earlier sheet wins. An unknown name gives nullptr.
        auto lookup = [&built](const std::string& name) -> const Image* {
            for (const SpriteSheet& s : built)
                for (const Frame& f : s.frames())
                    if (f.name == name) return &f.image;
            return nullptr;
        };
        int scenes = writeScenes(
            out,
            [](const std::string& name, int nodes) {
                std::printf("scene  %s  %d nodes\n", name.c_str(), nodes);
                std::fflush(stdout);
            },
            lookup);
        std::printf("assets written to %s: %d sheets (%d frames), %d sounds, %d scene files\n", out.c_str(),
                    sheets, frames, sounds, scenes);
        // Comes last, so an exception in an earlier step leaves the stamp untouched. Its content
        // is constant.
        if (!stamp.empty()) {
            std::ofstream s(stamp, std::ios::binary | std::ios::trunc);
            s << "assets\n";
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
