#include "platform/terminal/KeyQueue.hpp"

namespace qv {

void KeyQueue::push(std::string key) {
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(std::move(key));
        waiting_.store(true, std::memory_order_release);
    }
    arrived_.notify_one();
}

std::string KeyQueue::take() {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return std::string();
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    // Once closed the flag stays up, so the next poll finds the end of the run.
    waiting_.store(!keys_.empty() || closed_, std::memory_order_release);
    return key;
}

bool KeyQueue::waitForKey() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !keys_.empty() || closed_; });
    return !closed_;
}

void KeyQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_.store(true, std::memory_order_release);
    }
    arrived_.notify_all();
}

}  // namespace qv
