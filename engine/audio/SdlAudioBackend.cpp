/*
 * Plays music and effects through SDL_mixer, opening the audio device on first use. Preload and
 * play calls pass through ensureOpen() and then the chunk and music caches, which keep a loaded
 * file until end(). Effects are tracked by id per mixer channel, so callers can stop one without
 * knowing its channel. The other calls do nothing unless the device is open.
 */
#include "engine/audio/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace engine {

namespace {
constexpr int kChannels = 16;
}

SdlAudioBackend::SdlAudioBackend() = default;

SdlAudioBackend::~SdlAudioBackend() {
    end();
}

bool SdlAudioBackend::ensureOpen() {
    // A failed open is remembered as Silent, so the device is tried and the failure logged once;
    // end() does not clear that state.
    if (state_ != State::Unopened) return state_ == State::Open;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: no audio device (%s), sound is off", SDL_GetError());
        state_ = State::Silent;
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("audio: no audio device (%s), sound is off", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        state_ = State::Silent;
        return false;
    }
    Mix_AllocateChannels(kChannels);
    state_ = State::Open;
    return true;
}

Mix_Chunk* SdlAudioBackend::chunk(const std::string& file) {
    auto it = chunks_.find(file);
    if (it != chunks_.end()) return it->second;
    const std::string path = FileUtils::getInstance().fullPathForFilename(file);
    Mix_Chunk* loaded = Mix_LoadWAV(path.c_str());
    if (!loaded) {
        log("audio: cannot load effect %s: %s", file.c_str(), Mix_GetError());
        return nullptr;  // not cached, so a file that appears later can still load
    }
    chunks_[file] = loaded;
    return loaded;
}

Mix_Music* SdlAudioBackend::music(const std::string& file) {
    auto it = musics_.find(file);
    if (it != musics_.end()) return it->second;
    const std::string path = FileUtils::getInstance().fullPathForFilename(file);
    Mix_Music* loaded = Mix_LoadMUS(path.c_str());
    if (!loaded) {
        log("audio: cannot load music %s: %s", file.c_str(), Mix_GetError());
        return nullptr;
    }
    musics_[file] = loaded;
    return loaded;
}

void SdlAudioBackend::preloadBackgroundMusic(const std::string& file) {
    if (ensureOpen()) music(file);
}

void SdlAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    if (!ensureOpen()) return;
    Mix_Music* m = music(file);
    if (!m) return;
    musicPaused_ = false;
    // Mix_PlayMusic() takes a number of plays, so 1 is once; Mix_PlayChannel() in playEffect()
    // takes repeats, so 0 is once. -1 is endless in both.
    Mix_PlayMusic(m, loop ? -1 : 1);
}

void SdlAudioBackend::stopBackgroundMusic() {
    if (state_ != State::Open) return;
    Mix_HaltMusic();
    musicPaused_ = false;
}

void SdlAudioBackend::pauseBackgroundMusic() {
    if (state_ != State::Open || !Mix_PlayingMusic()) return;
    Mix_PauseMusic();
    musicPaused_ = true;
}

void SdlAudioBackend::resumeBackgroundMusic() {
    if (state_ != State::Open || !musicPaused_) return;
    Mix_ResumeMusic();
    musicPaused_ = false;
}

bool SdlAudioBackend::isBackgroundMusicPlaying() const {
    // Mix_PlayingMusic() stays true for paused music, hence the extra test.
    return state_ == State::Open && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudioBackend::preloadEffect(const std::string& file) {
    if (ensureOpen()) chunk(file);
}

unsigned SdlAudioBackend::playEffect(const std::string& file, bool loop) {
    if (!ensureOpen()) return 0;
    Mix_Chunk* c = chunk(file);
    if (!c) return 0;
    // -1 asks for a free channel. With 16 channels, a 17th sound started while all are busy fails,
    // and the caller gets 0.
    const int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
        log("audio: no free channel for %s", file.c_str());
        return 0;
    }
    const unsigned id = nextId_++;
    // 0 is reserved for failure, so the counter skips it when it wraps.
    if (nextId_ == 0) nextId_ = 1;
    // Replaces the id of the channel's finished sound, so a stale id cannot stop the new one.
    channelIds_[channel] = id;
    return id;
}

bool SdlAudioBackend::isEffectPlaying(unsigned soundId) const {
    if (state_ != State::Open) return false;
    // Entries outlive their sounds until the channel is reused, so a match still needs
    // Mix_Playing().
    for (const auto& [channel, id] : channelIds_)
        if (id == soundId) return Mix_Playing(channel) != 0;
    return false;
}

void SdlAudioBackend::stopEffect(unsigned soundId) {
    if (state_ != State::Open) return;
    for (auto it = channelIds_.begin(); it != channelIds_.end(); ++it) {
        if (it->second != soundId) continue;
        Mix_HaltChannel(it->first);
        channelIds_.erase(it);
        return;
    }
}

void SdlAudioBackend::stopAllEffects() {
    if (state_ != State::Open) return;
    Mix_HaltChannel(-1);
    channelIds_.clear();
}

void SdlAudioBackend::end() {
    if (state_ != State::Open) return;
    // Playback halts before the chunks and music are freed, and they are freed before the mixer
    // closes.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [file, c] : chunks_) Mix_FreeChunk(c);
    for (auto& [file, m] : musics_) Mix_FreeMusic(m);
    chunks_.clear();
    musics_.clear();
    channelIds_.clear();
    musicPaused_ = false;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state_ = State::Unopened;
}

}  // namespace engine
