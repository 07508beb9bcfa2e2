#include "platform/files/ExitCleanup.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace qv {
namespace {

// A fixed table of fixed-size slots, so the signal-time walk touches no allocator.
constexpr int kSlots = 16;
constexpr std::size_t kPathMax = 4096;
struct Slot {
    std::atomic<bool> used{false};
    char path[kPathMax];
};
std::array<Slot, kSlots> slots;
std::mutex slotsMutex;

// The slot that holds the path, or none; the caller holds slotsMutex.
Slot* slotHolding(const std::string& path) {
    for (auto& slot : slots) {
        if (slot.used.load() && path == slot.path) return &slot;
    }
    return nullptr;
}

void onEndingSignal(int signal) {
    removeTemporaryFiles();
    // Ended by the signal itself, so a calling shell sees what ended it.
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void registerTemporaryFile(const std::string& path) {
    if (path.size() >= kPathMax) return;
    std::lock_guard lock(slotsMutex);
    for (auto& slot : slots) {
        if (!slot.used.load()) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used.store(true);
            return;
        }
    }
}

void unregisterTemporaryFile(const std::string& path) {
    std::lock_guard lock(slotsMutex);
    if (Slot* slot = slotHolding(path)) slot->used.store(false);
}

bool isRegisteredTemporaryFile(const std::string& path) {
    std::lock_guard lock(slotsMutex);
    return slotHolding(path) != nullptr;
}

void removeTemporaryFiles() {
    for (auto& slot : slots) {
        if (slot.used.load()) ::unlink(slot.path);
    }
}

void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

void removeTemporaryFilesOnSignals() {
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ending.sa_mask, s);
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &ending, nullptr);
}

}  // namespace qv
