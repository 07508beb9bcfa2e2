/*
 * Remembers the paths of temporary files so that removeTemporaryFiles can unlink those still
 * registered. Registering and unregistering take slotsMutex, while the removal walk takes no lock
 * and relies on the used flags.
 */
#include "platform/ExitCleanup.hpp"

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

}  // namespace

void registerTemporaryFile(const std::string& path) {
    // A path of 4096 bytes or more would leave no room for its closing zero and is not recorded.
    if (path.size() >= kPathMax) return;
    std::lock_guard lock(slotsMutex);
    for (auto& slot : slots) {
        if (!slot.used.load()) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            // The flag is set after the copy, so a walk that sees it finds a complete path.
            slot.used.store(true);
            return;
        }
    }
}

void unregisterTemporaryFile(const std::string& path) {
    std::lock_guard lock(slotsMutex);
    for (auto& slot : slots) {
        if (slot.used.load() && path == slot.path) {
            slot.used.store(false);
            return;
        }
    }
}

void removeTemporaryFiles() {
    for (auto& slot : slots) {
        if (slot.used.load()) ::unlink(slot.path);
    }
}

}  // namespace qv
