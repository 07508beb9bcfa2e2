#include "engine/KeySet.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace qv {
namespace {

// Each key reaches the generator's field of the same name: a row of the table that paired a
// key with another's field would go unnoticed by every reader and writer of the key order.
TEST(KeySet, LoadKeysCopiesEachKeyToItsOwnField) {
    const KeySet keys{.M = 1, .O = 2, .R = 3, .B = 4, .D = 5, .X = 6, .Y = 7, .Z = 8, .Begin = 9, .BlockSize = 10,
                      .Printable = "Y"};
    GeneratorState state;
    loadKeys(state, keys);
    const GeneratorState expected{.M = 1, .O = 2, .R = 3, .B = 4, .D = 5, .X = 6, .Y = 7, .Z = 8, .Begin = 9,
                                  .BlockSize = 10};
    for (const KeyField& key : kKeyFields) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(expected.*key.stateField, state.*key.stateField);
        EXPECT_EQ(keys.*key.field, state.*key.stateField);
    }
}

// The check every table of key labels makes of itself at compile time.
using Labels2 = std::array<std::string_view, 2>;
static_assert(labelsFollowKeys(Labels2{"Key M =", "Key O ="}));
static_assert(!labelsFollowKeys(Labels2{"Key O =", "Key M ="}), "rows out of order");
static_assert(!labelsFollowKeys(Labels2{"Key MO =", "Key O ="}), "a name inside a word does not count");
static_assert(labelsFollowKeys(std::array<std::string_view, 10>{"M", "O", "R", "B", "D", "X", "Y", "Z", "Begin Key",
                                                                "Block Size"}));
static_assert(!labelsFollowKeys(std::array<std::string_view, 10>{"M", "O", "R", "Block Size", "D", "X", "Y", "Z",
                                                                 "Begin", "B"}),
              "B is not found in Block Size");

}  // namespace
}  // namespace qv
