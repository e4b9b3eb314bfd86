// The sound engine: background music and sound effects behind a backend.
// Backends: SdlAudioBackend (SDL_mixer; without an audio device it stays silent after one log line) and
// RecordingAudioBackend (plays nothing, remembers what was asked; tests and the headless game).
// File names are resource names, resolved through FileUtils.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual void preloadBackgroundMusic(const std::string& file) = 0;
    // Replaces any music playing. loop: repeat forever, else once.
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    // False while paused or stopped.
    virtual bool isBackgroundMusicPlaying() const = 0;

    virtual void preloadEffect(const std::string& file) = 0;
    // A fresh id (never 0) for the sound started; 0 when nothing plays (missing file, no device).
    virtual unsigned playEffect(const std::string& file, bool loop) = 0;
    // Unknown or finished ids are ignored.
    virtual void stopEffect(unsigned soundId) = 0;
    virtual void stopAllEffects() = 0;

    // Stops everything and frees the loaded sounds; the backend may be used again afterwards.
    virtual void end() = 0;
};

// What a RecordingAudioBackend was asked to do; plays nothing.
class RecordingAudioBackend : public AudioBackend {
public:
    enum class MusicState { Stopped, Playing, Paused };
    struct Effect {
        std::string file;
        unsigned id = 0;
        bool loop = false;
        bool stopped = false;
    };

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return musicState_ == MusicState::Playing; }
    void preloadEffect(const std::string& file) override;
    unsigned playEffect(const std::string& file, bool loop) override;
    void stopEffect(unsigned soundId) override;
    void stopAllEffects() override;
    void end() override;

    // Every effect played, in order (stopped ones stay, marked).
    const std::vector<Effect>& effects() const { return effects_; }
    std::vector<std::string> effectFiles() const;
    const std::vector<std::string>& preloaded() const { return preloaded_; }
    MusicState musicState() const { return musicState_; }
    const std::string& musicFile() const { return musicFile_; }
    bool musicLoops() const { return musicLoop_; }
    // Forgets the history (ids keep counting up).
    void clear();

private:
    std::vector<Effect> effects_;
    std::vector<std::string> preloaded_;
    MusicState musicState_ = MusicState::Stopped;
    std::string musicFile_;
    bool musicLoop_ = false;
    unsigned nextId_ = 1;
};

class AudioEngine {
public:
    // The process-wide engine; starts with a RecordingAudioBackend until setBackend() picks another.
    static AudioEngine* getInstance();
    // Ends the current backend and drops the engine.
    static void destroyInstance();

    // Ends the previous backend (stopping its sounds) and uses this one. Null restores a recording one.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }
    // The current backend when it is a RecordingAudioBackend, else null.
    RecordingAudioBackend* recording();

    void preloadBackgroundMusic(const std::string& file) { backend_->preloadBackgroundMusic(file); }
    void playBackgroundMusic(const std::string& file, bool loop = false) {
        backend_->playBackgroundMusic(file, loop);
    }
    void stopBackgroundMusic() { backend_->stopBackgroundMusic(); }
    void pauseBackgroundMusic() { backend_->pauseBackgroundMusic(); }
    void resumeBackgroundMusic() { backend_->resumeBackgroundMusic(); }
    bool isBackgroundMusicPlaying() const { return backend_->isBackgroundMusicPlaying(); }
    void preloadEffect(const std::string& file) { backend_->preloadEffect(file); }
    unsigned playEffect(const std::string& file, bool loop = false) {
        return backend_->playEffect(file, loop);
    }
    void stopEffect(unsigned soundId) { backend_->stopEffect(soundId); }
    void stopAllEffects() { backend_->stopAllEffects(); }
    void end() { backend_->end(); }

private:
    AudioEngine();
    std::unique_ptr<AudioBackend> backend_;
};

}  // namespace engine
