#include "support/fakes/FakeClock.hpp"

#include <cmath>

namespace qv {

namespace {
constexpr double kDay = 86400.0;
}

void FakeClock::setTime(int hour, int minute, int second, int hundredths) {
    daySeconds_ = (hour * 60.0 + minute) * 60.0 + second + hundredths / 100.0;
}

void FakeClock::advance(double seconds) {
    if (seconds <= 0) return;
    monotonic_ += seconds;
    daySeconds_ = std::fmod(daySeconds_ + seconds, kDay);
}

TimeOfDay FakeClock::timeOfDay() {
    // Whole hundredths; the small allowance keeps 0.07 * 100 from reading as 6.
    long long h = static_cast<long long>(std::floor(daySeconds_ * 100.0 + 1e-6));
    if (h >= 8640000) h -= 8640000;
    TimeOfDay t;
    t.hundredths = static_cast<int>(h % 100);
    h /= 100;
    t.second = static_cast<int>(h % 60);
    h /= 60;
    t.minute = static_cast<int>(h % 60);
    t.hour = static_cast<int>(h / 60);
    return t;
}

void FakeClock::sleepUntil(double target) {
    if (target <= monotonic_) return;
    ++sleeps;
    sleptSeconds += target - monotonic_;
    advance(target - monotonic_);
}

}  // namespace qv
