#include <cmath>

#include "platform/page/PageBridge.hpp"
#include "platform/page/PageDevices.hpp"
#include "platform/time/SystemClock.hpp"

namespace qv {
namespace {

// The host's time of day and date (the C library reads the browser's); the monotonic time and
// the waits are the page's.
class PageClock final : public SystemClock {
public:
    double monotonicSeconds() override { return qv_page_now() / 1000; }

    // The wait is the page's: its terminal and sound go on meanwhile.
    void sleepUntil(double seconds) override {
        if (!std::isfinite(seconds)) return;
        const double left = seconds * 1000 - qv_page_now();
        if (left > 0) pageWait(static_cast<int>(std::ceil(left)));
    }
};

}  // namespace

std::unique_ptr<Clock> openPageClock() { return std::make_unique<PageClock>(); }

}  // namespace qv
