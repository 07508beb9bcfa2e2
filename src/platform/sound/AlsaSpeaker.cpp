#include "platform/sound/AlsaSpeaker.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {
namespace {

// The few entry points of the sound library the speaker calls, declared here so that the
// program builds without its headers and runs without the library.
struct snd_pcm_t;
using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
struct Alsa {
    int (*pcmOpen)(snd_pcm_t**, const char*, int, int) = nullptr;
    int (*pcmSetParams)(snd_pcm_t*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    int (*pcmNonblock)(snd_pcm_t*, int) = nullptr;
    long (*pcmWritei)(snd_pcm_t*, const void*, unsigned long) = nullptr;
    int (*pcmRecover)(snd_pcm_t*, int, int) = nullptr;
    int (*pcmPrepare)(snd_pcm_t*) = nullptr;
    int (*pcmDrain)(snd_pcm_t*) = nullptr;
    int (*pcmClose)(snd_pcm_t*) = nullptr;
    int (*setErrorHandler)(ErrorHandler) = nullptr;
};

constexpr int kStreamPlayback = 0;
constexpr int kOpenNonblock = 1;
constexpr int kFormatS16LE = 2;
constexpr int kAccessInterleaved = 3;
constexpr unsigned kRate = 44100;
constexpr unsigned kLatencyMicroseconds = 100'000;
constexpr double kAmplitude = 0.25 * 32767;
constexpr unsigned long kChunkFrames = 441;  // 10 ms of samples per write

void quietly(const char*, int, const char*, int, const char*, ...) {}

template <class F>
bool load(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

bool loadAlsa(Alsa& a) {
    // Never closed: the speaker lives until the process ends.
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    return load(library, "snd_pcm_open", a.pcmOpen) && load(library, "snd_pcm_set_params", a.pcmSetParams) &&
           load(library, "snd_pcm_nonblock", a.pcmNonblock) && load(library, "snd_pcm_writei", a.pcmWritei) &&
           load(library, "snd_pcm_recover", a.pcmRecover) && load(library, "snd_pcm_prepare", a.pcmPrepare) &&
           load(library, "snd_pcm_drain", a.pcmDrain) && load(library, "snd_pcm_close", a.pcmClose) &&
           load(library, "snd_lib_error_set_handler", a.setErrorHandler);
}

class SilentSpeaker : public Speaker {
public:
    void play(double, double) override {}
};

struct Tone {
    double hertz, seconds;
};

// Shared with the worker, which may outlive the speaker when a device stops taking samples.
struct Player {
    Alsa alsa;
    snd_pcm_t* pcm = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Tone> tones;
    bool closing = false;
    bool finished = false;
    bool broken = false;

    // One square wave: high for the first half of each period, low for the second. The
    // phase comes from the sample index, so long tones do not drift.
    std::vector<std::int16_t> samples(const Tone& t) const {
        const auto frames = static_cast<std::size_t>(std::llround(std::max(t.seconds, 0.0) * kRate));
        std::vector<std::int16_t> out(frames);
        const double halfPeriods = 2.0 * std::max(t.hertz, 0.0) / kRate;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto half = static_cast<long long>(std::floor(static_cast<double>(i) * halfPeriods));
            out[i] = static_cast<std::int16_t>(half % 2 == 0 ? kAmplitude : -kAmplitude);
        }
        return out;
    }

    // Returns false when the device cannot take samples any more.
    bool write(const std::vector<std::int16_t>& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            const unsigned long chunk = std::min<unsigned long>(kChunkFrames, s.size() - done);
            long n = alsa.pcmWritei(pcm, s.data() + done, chunk);
            if (n < 0) {
                if (alsa.pcmRecover(pcm, static_cast<int>(n), 1) < 0) return false;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void run() {
        bool prepared = true;
        for (;;) {
            Tone tone{};
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return closing || !tones.empty(); });
                if (tones.empty()) break;
                tone = tones.front();
                tones.pop_front();
            }
            if (broken) continue;
            if (!prepared && alsa.pcmPrepare(pcm) < 0) {
                broken = true;
                continue;
            }
            prepared = true;
            if (!write(samples(tone))) {
                broken = true;
                continue;
            }
            bool more;
            {
                std::lock_guard lock(mutex);
                more = !tones.empty();
            }
            if (!more) {
                // Let the tone end cleanly instead of running the device dry.
                alsa.pcmDrain(pcm);
                prepared = false;
            }
        }
        alsa.pcmClose(pcm);
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
};

class AlsaSpeaker : public Speaker {
public:
    explicit AlsaSpeaker(std::shared_ptr<Player> player) : player_(std::move(player)) {
        worker_ = std::thread([p = player_] { p->run(); });
    }

    ~AlsaSpeaker() override {
        std::unique_lock lock(player_->mutex);
        double queued = 0;
        for (const Tone& t : player_->tones) queued += t.seconds;
        player_->closing = true;
        player_->changed.notify_all();
        // The queued tones may finish; a device that stops taking samples must not hold the
        // program's end.
        const auto limit = std::chrono::duration<double>(queued + 1.0);
        const bool done = player_->changed.wait_for(lock, limit, [&] { return player_->finished; });
        lock.unlock();
        if (done) worker_.join();
        else worker_.detach();
    }

    void play(double hertz, double seconds) override {
        if (!(seconds > 0) || !(hertz > 0) || !std::isfinite(seconds) || !std::isfinite(hertz)) return;
        {
            std::lock_guard lock(player_->mutex);
            player_->tones.push_back(Tone{hertz, std::min(seconds, 60.0)});
        }
        player_->changed.notify_all();
    }

private:
    std::shared_ptr<Player> player_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<Speaker> openSpeaker() {
    auto player = std::make_shared<Player>();
    if (!loadAlsa(player->alsa)) return std::make_unique<SilentSpeaker>();
    // The library would print its complaints on the terminal the program draws on.
    player->alsa.setErrorHandler(quietly);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a device held by another program is simply absent.
    if (player->alsa.pcmOpen(&pcm, "default", kStreamPlayback, kOpenNonblock) < 0 || !pcm)
        return std::make_unique<SilentSpeaker>();
    if (player->alsa.pcmNonblock(pcm, 0) < 0 ||
        player->alsa.pcmSetParams(pcm, kFormatS16LE, kAccessInterleaved, 1, kRate, 1, kLatencyMicroseconds) < 0) {
        player->alsa.pcmClose(pcm);
        return std::make_unique<SilentSpeaker>();
    }
    player->pcm = pcm;
    return std::make_unique<AlsaSpeaker>(std::move(player));
}

bool speakerIsAudible(const Speaker& speaker) { return dynamic_cast<const AlsaSpeaker*>(&speaker) != nullptr; }

}  // namespace qv
