// Sound through SDL_mixer on SDL's dummy audio driver, the silent fallback, and the recording backend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "tests/support/TempDir.h"

using engine::AudioEngine;
using engine::RecordingAudioBackend;
using engine::SdlAudioBackend;

namespace {

// Writes the low byte first, as WAV files need on any host: 22050 is 0x5622, so four bytes come
// out as 22 56 00 00. Bits above the requested byte count are dropped.
void putLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM WAV of a 440 Hz tone.
void writeToneWav(const std::string& path, double seconds) {
    const std::uint32_t rate = 22050;
    // Three seconds make 66150 samples, or 132300 bytes of data at two bytes each.
    const auto samples = static_cast<std::uint32_t>(rate * seconds);
    std::string pcm;
    // Each sample passes through a signed and then an unsigned 16-bit type, so negative values
    // keep their two's complement pattern when widened for putLE().
    for (std::uint32_t i = 0; i < samples; ++i)
        putLE(
            pcm,
            static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))),
            2);
    std::string wav = "RIFF";
    // The RIFF size covers everything after this field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk header make 36, plus the samples.
    putLE(wav, 36 + static_cast<std::uint32_t>(pcm.size()), 4);
    wav += "WAVEfmt ";
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);  // PCM
    putLE(wav, 1, 2);  // mono
    putLE(wav, rate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
    // mono 16-bit data and must change together with it.
    putLE(wav, rate * 2, 4);
    putLE(wav, 2, 2);
    putLE(wav, 16, 2);
    wav += "data";
    putLE(wav, static_cast<std::uint32_t>(pcm.size()), 4);
    wav += pcm;
    // Binary mode prevents newline translation inside the samples. The temporary stream closes at
    // the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << wav;
}

// Gives each test a resource directory with two tones and selects SDL's dummy driver before the
// test body creates a backend. The tones last three seconds so that they are still playing when a
// test asks about them.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance().setResourceRoot(dir.path());
        writeToneWav(dir.path() + "tone.wav", 3.0);
        writeToneWav(dir.path() + "music.wav", 3.0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Clears the variable for later tests, including the value that one test here sets over the
    // fixture's.
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    testing_support::TempDir dir;
};

}  // namespace

TEST_F(SdlAudioTest, PlaysAndStopsEffectsById) {
    SdlAudioBackend audio;
    audio.preloadEffect("tone.wav");
    // Without a device playEffect() returns 0, so the id checks below would fail for an unrelated
    // reason.
    ASSERT_TRUE(audio.hasDevice());
    // The same file is played twice to show that an id names one playback, not the file: stopping
    // the first must leave the second running.
    const unsigned first = audio.playEffect("tone.wav", false);
    const unsigned second = audio.playEffect("tone.wav", true);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(audio.isEffectPlaying(first));
    EXPECT_TRUE(audio.isEffectPlaying(second));

    audio.stopEffect(first);
    EXPECT_FALSE(audio.isEffectPlaying(first));
    EXPECT_TRUE(audio.isEffectPlaying(second));
    audio.stopEffect(first);  // stopping twice is harmless
    audio.stopEffect(12345);  // so is an id never handed out

    // A fresh one-shot effect joins the looping one, so that stopping everything is checked for
    // both kinds.
    const unsigned third = audio.playEffect("tone.wav", false);
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isEffectPlaying(second));
    EXPECT_FALSE(audio.isEffectPlaying(third));
}

TEST_F(SdlAudioTest, MissingEffectFilePlaysNothing) {
    SdlAudioBackend audio;
    // An id of 0 means that nothing was started, for an unknown file as for an empty name.
    EXPECT_EQ(audio.playEffect("no-such.wav", false), 0u);
    EXPECT_EQ(audio.playEffect("", false), 0u);
}

TEST_F(SdlAudioTest, BackgroundMusicPausesResumesAndStops) {
    SdlAudioBackend audio;
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.playBackgroundMusic("music.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.pauseBackgroundMusic();
    // Paused music counts as not playing, so this query alone can't tell paused from stopped; only
    // the effect of a later resume does.
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();  // nothing paused: stays stopped
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlAudioTest, WithoutAnAudioDeviceStaysSilentAfterOneLogLine) {
    // Replaces the dummy driver chosen in SetUp() with a name SDL doesn't know, so that no device
    // can be opened. This has to come before the backend is used.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<std::string> lines;
    // The capture writes into a local vector, so it must be reset before that vector goes out of
    // scope. The backend lives in an inner block, which puts anything logged during its
    // destruction in the capture too.
    engine::Log::setCapture([&](const std::string& line) { lines.push_back(line); });
    {
        SdlAudioBackend audio;
        audio.preloadEffect("tone.wav");
        EXPECT_EQ(audio.playEffect("tone.wav", false), 0u);
        EXPECT_EQ(audio.playEffect("tone.wav", true), 0u);
        audio.playBackgroundMusic("music.wav", true);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        audio.stopEffect(1);
        audio.stopAllEffects();
        audio.end();
        // Playing after end() must neither bring up a device nor log a second line.
        EXPECT_EQ(audio.playEffect("tone.wav", false), 0u);
        EXPECT_FALSE(audio.hasDevice());
    }
    engine::Log::setCapture({});
    // All the calls above share a single line. The assertion also guards the access to lines[0]
    // that follows.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no audio device"), std::string::npos) << lines[0];
}

TEST(RecordingAudio, RemembersEffectsAndMusicState) {
    AudioEngine* audio = AudioEngine::getInstance();
    // The engine takes ownership of the backend; the pointer fetched next only borrows it and is
    // good while that backend is installed.
    audio->setBackend(std::make_unique<RecordingAudioBackend>());
    RecordingAudioBackend* rec = audio->recording();
    ASSERT_NE(rec, nullptr);

    const unsigned a = audio->playEffect("audio/bet.ogg");
    const unsigned b = audio->playEffect("audio/run.ogg", true);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    audio->stopEffect(a);
    // Stopping an effect marks its entry but doesn't remove it, so the list stays a full history
    // in play order and its indexes remain valid.
    ASSERT_EQ(rec->effects().size(), 2u);
    EXPECT_EQ(rec->effects()[0].file, "audio/bet.ogg");
    EXPECT_TRUE(rec->effects()[0].stopped);
    EXPECT_FALSE(rec->effects()[1].stopped);
    EXPECT_TRUE(rec->effects()[1].loop);
    EXPECT_EQ(rec->effectFiles(), (std::vector<std::string>{"audio/bet.ogg", "audio/run.ogg"}));

    audio->playBackgroundMusic("audio/bg.ogg", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(rec->musicFile(), "audio/bg.ogg");
    audio->pauseBackgroundMusic();
    EXPECT_EQ(rec->musicState(), RecordingAudioBackend::MusicState::Paused);
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->end();
    // end() stops the music and the looping effect but keeps the records, which are still read
    // here before the engine is destroyed.
    EXPECT_EQ(rec->musicState(), RecordingAudioBackend::MusicState::Stopped);
    EXPECT_TRUE(rec->effects()[1].stopped);
    // Dropping the singleton lets the next test begin with a newly made engine and its default
    // backend.
    AudioEngine::destroyInstance();
}

TEST(RecordingAudio, EngineStartsWithARecordingBackendAndSwapsBackends) {
    AudioEngine* audio = AudioEngine::getInstance();
    ASSERT_NE(audio->recording(), nullptr);
    audio->setBackend(std::make_unique<SdlAudioBackend>());
    // recording() yields null while another kind of backend is installed, so callers have to check
    // it.
    EXPECT_EQ(audio->recording(), nullptr);
    // Passing null doesn't leave the engine without a backend: a recording one is put in place.
    audio->setBackend(nullptr);
    EXPECT_NE(audio->recording(), nullptr);
    AudioEngine::destroyInstance();
}
