#include "platform/page/PageBridge.hpp"
#include "platform/page/PageDevices.hpp"

namespace qv {
namespace {

class PageSpeaker final : public Speaker {
public:
    void play(double hertz, double seconds) override { qv_page_tone(hertz, seconds); }
};

}  // namespace

std::unique_ptr<Speaker> openPageSpeaker() { return std::make_unique<PageSpeaker>(); }

}  // namespace qv
