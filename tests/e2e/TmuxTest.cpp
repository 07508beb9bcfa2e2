// The terminal the end-to-end tests drive: each test's tmux server goes with the test,
// its socket included, so runs of the tests leave nothing in the shared socket directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

TEST(Tmux, ItsSocketGoesWithIt) {
    std::string socket;
    {
        Tmux t;
        socket = t.socketPath();
        ASSERT_FALSE(socket.empty());
        EXPECT_TRUE(std::filesystem::is_socket(socket)) << socket;
    }
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
}

}  // namespace
}  // namespace qv::e2e
