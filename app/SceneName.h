// The screens the Router pushes by name. A name is written as the enum or as its text ("coin shop");
// a text is checked when the program is compiled, so a literal that names no screen does not build
// instead of logging at run time that nothing is there.
#pragma once

#include <compare>
#include <iterator>
#include <string_view>

enum class SceneName { CoinShop, Ranking, EggTasks, PrizeCentre, GoodsCentre, RechargeRecords, RoundHistory };

inline constexpr const char* kSceneNameTexts[] = {
    "coin shop", "ranking", "egg tasks", "prize centre", "goods centre", "recharge records", "round history"};

class SceneKey {
public:
    constexpr SceneKey(SceneName name) : name_(name) {}
    // Only at compile time: the throw is what turns an unknown text into a build error.
    consteval SceneKey(const char* text) : name_(named(text)) {}

    constexpr SceneName name() const { return name_; }
    constexpr const char* text() const { return kSceneNameTexts[static_cast<int>(name_)]; }
    constexpr auto operator<=>(const SceneKey&) const = default;

private:
    static consteval SceneName named(const char* text) {
        for (int i = 0; i < static_cast<int>(std::size(kSceneNameTexts)); ++i)
            if (std::string_view(text) == kSceneNameTexts[i]) return static_cast<SceneName>(i);
        throw "no screen has this name";
    }

    SceneName name_;
};
