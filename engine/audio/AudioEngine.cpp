/*
 * Keeps one lazily created engine that hands sound requests to a replaceable backend, and
 * implements the backend that only records them. getInstance() creates the engine with a recorder,
 * setBackend() swaps it, and destroyInstance() ends the backend before deleting the engine, so a
 * later getInstance() starts afresh. The recorder tracks music as a small state machine and
 * effects as a growing list.
 */
#include "engine/audio/AudioEngine.h"

namespace engine {

namespace {
AudioEngine* g_audio = nullptr;
}

AudioEngine::AudioEngine() : backend_(std::make_unique<RecordingAudioBackend>()) {}

AudioEngine* AudioEngine::getInstance() {
    if (!g_audio) g_audio = new AudioEngine();
    return g_audio;
}

void AudioEngine::destroyInstance() {
    if (!g_audio) return;
    g_audio->backend_->end();
    delete g_audio;
    g_audio = nullptr;
}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_->end();
    // backend_ is never left null; the forwarding methods in the header dereference it unchecked.
    backend_ = backend ? std::move(backend) : std::make_unique<RecordingAudioBackend>();
}

RecordingAudioBackend* AudioEngine::recording() {
    return dynamic_cast<RecordingAudioBackend*>(backend_.get());
}

void RecordingAudioBackend::preloadBackgroundMusic(const std::string& file) {
    preloaded_.push_back(file);
}

void RecordingAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    musicFile_ = file;
    musicLoop_ = loop;
    musicState_ = MusicState::Playing;
}

void RecordingAudioBackend::stopBackgroundMusic() {
    musicState_ = MusicState::Stopped;
}

void RecordingAudioBackend::pauseBackgroundMusic() {
    // Pausing stopped music changes nothing, so a later resume cannot start it.
    if (musicState_ == MusicState::Playing) musicState_ = MusicState::Paused;
}

void RecordingAudioBackend::resumeBackgroundMusic() {
    if (musicState_ == MusicState::Paused) musicState_ = MusicState::Playing;
}

void RecordingAudioBackend::preloadEffect(const std::string& file) {
    preloaded_.push_back(file);
}

unsigned RecordingAudioBackend::playEffect(const std::string& file, bool loop) {
    if (file.empty()) return 0;
    // The entry takes the id before it advances: the first effect is stored and returned as 1, the
    // next as 2.
    effects_.push_back({file, nextId_, loop, false});
    return nextId_++;
}

void RecordingAudioBackend::stopEffect(unsigned soundId) {
    for (Effect& effect : effects_)
        if (effect.id == soundId) effect.stopped = true;
}

void RecordingAudioBackend::stopAllEffects() {
    for (Effect& effect : effects_) effect.stopped = true;
}

// Marks effects as stopped but keeps the history; only clear() empties the lists.
void RecordingAudioBackend::end() {
    stopAllEffects();
    musicState_ = MusicState::Stopped;
}

std::vector<std::string> RecordingAudioBackend::effectFiles() const {
    std::vector<std::string> files;
    for (const Effect& effect : effects_) files.push_back(effect.file);
    return files;
}

void RecordingAudioBackend::clear() {
    effects_.clear();
    preloaded_.clear();
    musicFile_.clear();
    musicLoop_ = false;
    musicState_ = MusicState::Stopped;
}

}  // namespace engine
