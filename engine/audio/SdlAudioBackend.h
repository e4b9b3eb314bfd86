// SDL_mixer backend. Opens the audio device lazily on first use; when that fails (no device, no
// driver) it logs one line and every later call is silent: effects return id 0, music never plays.
#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioEngine.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

class SdlAudioBackend : public AudioBackend {
public:
    SdlAudioBackend();
    ~SdlAudioBackend() override;

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void preloadEffect(const std::string& file) override;
    unsigned playEffect(const std::string& file, bool loop) override;
    void stopEffect(unsigned soundId) override;
    void stopAllEffects() override;
    void end() override;

    // True once the device opened; false while unopened or after it failed.
    bool hasDevice() const { return state_ == State::Open; }
    // Whether the sound with this id is still sounding.
    bool isEffectPlaying(unsigned soundId) const;

private:
    enum class State { Unopened, Open, Silent };
    bool ensureOpen();
    Mix_Chunk* chunk(const std::string& file);
    Mix_Music* music(const std::string& file);

    State state_ = State::Unopened;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, Mix_Music*> musics_;
    // Channel -> id of the sound started on it; a channel reused by a later sound gets the new id.
    std::map<int, unsigned> channelIds_;
    unsigned nextId_ = 1;
    bool musicPaused_ = false;
};

}  // namespace engine
