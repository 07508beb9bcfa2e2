#include <time.h>

#include <cmath>

#include "platform/page/PageBridge.hpp"
#include "platform/page/PageDevices.hpp"

namespace qv {
namespace {

class PageClock final : public Clock {
public:
    TimeOfDay timeOfDay() override {
        long ns = 0;
        const tm t = localNow(&ns);
        return TimeOfDay{t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, static_cast<int>(ns / 10'000'000)};
    }

    CalendarDate date() override {
        const tm t = localNow(nullptr);
        return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
    }

    double monotonicSeconds() override { return qv_page_now() / 1000; }

    // The wait is the page's: its terminal and sound go on meanwhile.
    void sleepUntil(double seconds) override {
        if (!std::isfinite(seconds)) return;
        const double left = seconds * 1000 - qv_page_now();
        if (left > 0) pageWait(static_cast<int>(std::ceil(left)));
    }

private:
    static tm localNow(long* nanoseconds) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        if (nanoseconds) *nanoseconds = now.tv_nsec;
        return local;
    }
};

}  // namespace

std::unique_ptr<Clock> openPageClock() { return std::make_unique<PageClock>(); }

}  // namespace qv
