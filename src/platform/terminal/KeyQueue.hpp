#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace qv {

// The keys the reader thread has decoded, in order, for the thread that runs the program.
// waiting() is one atomic load, so a loop that polls on every step costs almost nothing;
// the queue's lock is taken only when a key is there.
class KeyQueue {
public:
    // Whether a key may be there (or the queue is closed: then always).
    bool waiting() const { return waiting_.load(std::memory_order_acquire); }
    void push(std::string key);
    // The first key, taken out; "" when there is none.
    std::string take();
    // Blocks until a key is there (true) or the queue is closed (false).
    bool waitForKey();
    // The run is ending: from now on waiting() stays true and waitForKey returns false, so the
    // program's thread comes to its end at its next poll or wait.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> keys_;
    bool closed_ = false;
    std::atomic<bool> waiting_{false};
};

}  // namespace qv
