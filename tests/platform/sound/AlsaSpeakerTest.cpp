/*
 * Measures the sound the speaker really produces, using ALSA configurations written for the
 * purpose. Each test writes one into a temporary directory and forks a child that points
 * ALSA_CONFIG_PATH at it, opens the speaker and plays. The child tells its outcome through its
 * exit code alone, and the test's assertions run in the parent after waitpid. For audible tones
 * the default device writes a WAV file, which the parent parses and checks for length, frequency
 * and shape. For a missing card the child itself checks that the speaker reports being silent.
 */
#include "platform/sound/AlsaSpeaker.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The zero defaults stand for a file that is missing or is no WAV. The test's check for one
// channel then fails before anything divides by the rate.
struct Wav {
    unsigned rate = 0, channels = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Builds the value from the highest byte down, so bytes 44 AC 00 00 give 0xAC44, which is 44100.
// The unsigned char cast keeps bytes from 0x80 up from being sign-extended into the higher bits.
// The caller must make sure that four bytes exist at the offset.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Walks the chunks in file order and stops at the first data chunk, so the format chunk has to
// come before it to be seen. Samples are decoded as 16-bit whatever the header says, which is why
// the test also checks the bit depth.
Wav readWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav w;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return w;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        std::size_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            w.channels = static_cast<unsigned char>(bytes[body + 2]) | static_cast<unsigned char>(bytes[body + 3]) << 8;
            w.rate = le32(bytes, body + 4);
            w.bits = static_cast<unsigned char>(bytes[body + 14]) | static_cast<unsigned char>(bytes[body + 15]) << 8;
        } else if (id == "data") {
            // A header whose size was never filled in still has its samples to the end.
            if (size == 0 || body + size > bytes.size()) size = bytes.size() - body;
            // An odd byte at the end is left out: a size of 5 gives two samples.
            for (std::size_t i = body; i + 1 < body + size; i += 2)
                w.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
            break;
        }
        // Chunks start at even offsets, so a body of 5 bytes is followed by one byte of padding
        // and the walk moves on by 6.
        at = body + size + (size & 1);
    }
    return w;
}

// Loads and unloads the library without calling any of its functions, leaving the playing to the
// forked children.
bool alsaLibraryPresent() {
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    ::dlclose(library);
    return true;
}

// The default device becomes a WAV file (over a device that discards), in a configuration
// that stands alone: it replaces the system's, so no real sound card is touched.
void writeConfig(const fs::path& config, const fs::path& wav) {
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the child is forked.
    std::ofstream(config) << "pcm.!default {\n"
                             "  type file\n"
                             "  slave { pcm { type null } }\n"
                             "  file \"" << wav.string() << "\"\n"
                             "  format \"wav\"\n"
                             "}\n";
}

TEST(AlsaSpeaker, PlaysASquareWaveOfTheAskedFrequencyAndLength) {
    if (!alsaLibraryPresent()) GTEST_SKIP() << "libasound.so.2 is not installed: no sound to measure";
    struct Case { const char* name; double hertz, seconds; };
    // At 18.2 ticks a second, 20 ticks last about 1.099 s and 5 ticks about 0.275 s.
    const Case cases[] = {
        {"440 Hz for half a second", 440, 0.5},
        {"the decrypt warning, 50 Hz for 20 ticks", 50, 20 / 18.2},
        {"2500 Hz for 5 ticks", 2500, 5 / 18.2},
    };
    const fs::path dir = fs::temp_directory_path() / ("qv-speaker-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = dir / "asound.conf";
        const fs::path wav = dir / "tone.wav";
        // Without this, a child that wrote nothing would leave the previous tone to be measured in
        // its place.
        fs::remove(wav);
        writeConfig(config, wav);
        // The library reads its configuration once per process: each tone plays in a child
        // that sets the configuration before anything loads the library.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it runs neither the rest of the tests nor the exit
        // handlers inherited from the parent.
        if (child == 0) {
            ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
            auto speaker = openSpeaker();
            if (!speakerIsAudible(*speaker)) ::_exit(3);
            speaker->play(c.hertz, c.seconds);
            speaker.reset();  // waits for the tone to be written out
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // A child killed by a signal has no exit code and fails here.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(3, WEXITSTATUS(status)) << "the configured device did not open";
        ASSERT_EQ(0, WEXITSTATUS(status));

        const Wav w = readWav(wav);
        ASSERT_EQ(1u, w.channels);
        ASSERT_EQ(16u, w.bits);
        ASSERT_GT(w.rate, 0u);
        ASSERT_FALSE(w.samples.empty());
        // This holds because one channel was required above: one sample per frame.
        const double seconds = static_cast<double>(w.samples.size()) / w.rate;
        EXPECT_NEAR(c.seconds, seconds, 0.02 * c.seconds);
        // For 440 Hz over 0.5 s there are 220 periods and about 440 sign changes, and 440 / (2 *
        // 0.5) gives 440 again. The ends of the tone can cost a change, which the 2% tolerance
        // absorbs.
        int crossings = 0;
        for (std::size_t i = 1; i < w.samples.size(); ++i)
            if ((w.samples[i - 1] < 0) != (w.samples[i] < 0)) ++crossings;
        // A square wave changes sign twice per period.
        const double hertz = crossings / (2.0 * seconds);
        EXPECT_NEAR(c.hertz, hertz, 0.02 * c.hertz);
        // It is a square wave: every sample at one of two levels of opposite sign.
        const auto [low, high] = std::minmax_element(w.samples.begin(), w.samples.end());
        EXPECT_LT(*low, 0);
        EXPECT_GT(*high, 0);
        // The two counts add up to the total only if no sample lies between the extremes, so a
        // sine or a ramped edge fails.
        EXPECT_EQ(w.samples.size(), static_cast<std::size_t>(std::count(w.samples.begin(), w.samples.end(), *low) +
                                                             std::count(w.samples.begin(), w.samples.end(), *high)));
    }
    fs::remove_all(dir);
}

// Has no skip for a missing libasound: the same silence is expected either way. The child exits
// with 0 only if the speaker says it is not audible and both play and the destructor return.
TEST(AlsaSpeaker, WithoutADeviceItIsSilentAndNeverWaits) {
    // A configuration naming no device: the speaker must still work, silently.
    const fs::path dir = fs::temp_directory_path() / ("qv-nospeaker-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path config = dir / "asound.conf";
    std::ofstream(config) << "pcm.!default { type hw card 97 }\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        auto speaker = openSpeaker();
        if (speakerIsAudible(*speaker)) ::_exit(4);
        speaker->play(1000, 5);
        speaker.reset();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "4: a missing card opened as audible";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
