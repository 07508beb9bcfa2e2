#include "platform/signals/ExitCleanup.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace qv {
namespace {

// A list that only grows, of entries that are reused once freed: registration may allocate,
// the walk at signal time touches no allocator and no lock, and no entry it may be reading is
// ever freed. An entry is filled before it is marked used and marked unused before it is
// filled again, so the walk never unlinks half a name.
struct Entry {
    std::atomic<bool> used{false};
    int directoryFd = -1;
    char name[NAME_MAX + 1] = {};
    Entry* next = nullptr;
};
std::atomic<Entry*> entries{nullptr};
std::mutex entriesMutex;

// The entry that holds the temporary, or none; the caller holds entriesMutex.
Entry* entryHolding(int directoryFd, const std::string& name) {
    for (Entry* e = entries.load(); e != nullptr; e = e->next) {
        if (e->used.load() && e->directoryFd == directoryFd && name == e->name) return e;
    }
    return nullptr;
}

void onEndingSignal(int signal) { endBySignal(signal); }

// SIGXFSZ is left out: it is ignored, so that a write past the size limit fails instead.
// SIGRTMIN and SIGRTMAX are not constants (the C library keeps a few for itself), so the
// list is made when it is first asked for, before any handler is installed.
std::vector<int> makeTerminatingSignals() {
    std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                             SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGVTALRM,
                             SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
    return list;
}

}  // namespace

bool registerTemporaryFile(int directoryFd, const std::string& name) {
    if (name.size() >= sizeof Entry::name || name.find('\0') != std::string::npos) return false;
    std::lock_guard lock(entriesMutex);
    Entry* e = entries.load();
    while (e != nullptr && e->used.load()) e = e->next;
    const bool fresh = e == nullptr;
    if (fresh) {
        e = new (std::nothrow) Entry;
        if (e == nullptr) return false;
    }
    e->directoryFd = directoryFd;
    std::memcpy(e->name, name.c_str(), name.size() + 1);
    e->used.store(true);
    if (fresh) {
        e->next = entries.load();
        entries.store(e);
    }
    return true;
}

void unregisterTemporaryFile(int directoryFd, const std::string& name) {
    std::lock_guard lock(entriesMutex);
    if (Entry* e = entryHolding(directoryFd, name)) e->used.store(false);
}

void removeTemporaryFiles() {
    for (Entry* e = entries.load(); e != nullptr; e = e->next) {
        if (e->used.load()) ::unlinkat(e->directoryFd, e->name, 0);
    }
}

std::span<const int> terminatingSignals() {
    static const std::vector<int> list = makeTerminatingSignals();
    return list;
}

void endBySignal(int signal) {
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

void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

void removeTemporaryFilesOnSignals() {
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    // While one signal cleans up, the others wait: the first ends the process.
    sigemptyset(&ending.sa_mask);
    for (const int s : terminatingSignals()) sigaddset(&ending.sa_mask, s);
    for (const int s : terminatingSignals()) {
        // A signal ignored by whoever started us (nohup, a shell's background job) stays
        // ignored: it was not meant to end this process. One that has a handler already (a
        // sanitizer's, for the faults) keeps it.
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 &&
            ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)) {
            continue;
        }
        ::sigaction(s, &ending, nullptr);
    }
}

}  // namespace qv
