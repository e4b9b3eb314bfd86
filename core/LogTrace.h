// The rules' trace for the game: every line goes to the engine's log as it is.
#pragma once

#include "engine/base/Log.h"
#include "rules/Trace.h"

class LogTrace final : public rules::Trace {
public:
    void line(const char* text) override { engine::log("%s", text); }
};
