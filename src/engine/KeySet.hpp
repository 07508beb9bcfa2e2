#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qv {

// The keys as the user knows them, in the order of entry and of the key file.
struct KeySet {
    double M = 0, O = 0, R = 0, B = 0, D = 0, X = 0, Y = 0, Z = 0;
    double Begin = 0;
    double BlockSize = 0;
    std::string Printable;  // only the exact text "Y" means printable output
};

// What the step may take for granted of the keys, decided once when they are loaded
// (loadKeys, or prepareSteps for a state set up by hand), never from X, Y and Z. As it starts,
// nothing is taken for granted and the step computes every formula in full.
struct StepPlan {
    // M when it is a whole number in [1, 2^53): then the x87 kernel's reduction multiplies by
    // its reciprocal. NaN otherwise, which equals no M. The step compares it with M, so a
    // modulus changed by hand after loading turns the shortcut off instead of misleading it.
    double wholeModulus = std::numeric_limits<double>::quiet_NaN();
    // 1 / wholeModulus rounded to the 80-bit extended format, as that format lies in memory
    // (significand, then sign and exponent), for the kernel to load in one instruction.
    std::uint64_t reciprocalSignificand = 0;
    std::uint16_t reciprocalExponent = 0;
    // The software step's tests of the keys alone, made once: whether M, O, R, B, D and
    // BlockSize are all normal doubles or zeros with M not 0, and which of its shortcuts they
    // allow. They hold only while softPlanned is set and the keys are still softKeys (M, O, R,
    // B, D, BlockSize) bit for bit; otherwise the step makes them itself.
    bool softPlanned = false;
    bool keysNormal = false, wholeO = false, wholeR = false, wholeM = false, smallBlockSize = false;
    double softKeys[6] = {};
    // The x87 kernel's control words (the generator's own, and the same rounding down), read
    // from here: memory no step writes, so a load of one never waits on a store.
    std::uint16_t nearestWord = 0x037F, downWord = 0x077F;
    // Whether the keys also allow the software step's whole-number path (see stepSoftWhole),
    // under the same condition as the tests above: besides their shortcuts, a whole M of at
    // most 2^31, a D with 2^-400 <= |D| <= 2^400 and a B that soft::scaledFactor takes. Last,
    // where it takes the record's padding: the kernel's fields keep their places.
    bool softWhole = false;
};

// Where the x87 kernel's step puts the values it rounds to binary64 and reads back, and its
// outputs, in the order the step makes them. They live in the state the step advances, a
// fixed short way from the keys and X, Y, Z it reads: kept on the stack, where a load of one
// fell against other memory in its page made the step's speed change from run to run of the
// same program, by up to three times.
struct StepSlots {
    double t1 = 0, t2 = 0, t3 = 0, xs = 0, ys = 0, zs = 0;
    double first = 0, second = 0, third = 0;
};

// The working copy the generator runs on. BlockSize is copied too: the step scales two
// of its outputs by it, and no command changes the key set while the copy is in use.
struct GeneratorState {
    double M = 0, O = 0, R = 0, B = 0, D = 0;
    double X = 0, Y = 0, Z = 0;
    double Begin = 0;
    double BlockSize = 0;
    StepPlan plan{};
    StepSlots slots{};
};

// The ten numeric keys in their one order (entry, key file, review, command line): the name
// messages give each ("M" .. "Z", "Begin", "Block Size"), its field in the key set and in the
// generator's copy. Every table of labels for the keys follows this order (labelsFollowKeys).
struct KeyField {
    std::string_view name;
    double KeySet::*field;
    double GeneratorState::*stateField;
};
inline constexpr std::array<KeyField, 10> kKeyFields{{
    {"M", &KeySet::M, &GeneratorState::M},
    {"O", &KeySet::O, &GeneratorState::O},
    {"R", &KeySet::R, &GeneratorState::R},
    {"B", &KeySet::B, &GeneratorState::B},
    {"D", &KeySet::D, &GeneratorState::D},
    {"X", &KeySet::X, &GeneratorState::X},
    {"Y", &KeySet::Y, &GeneratorState::Y},
    {"Z", &KeySet::Z, &GeneratorState::Z},
    {"Begin", &KeySet::Begin, &GeneratorState::Begin},
    {"Block Size", &KeySet::BlockSize, &GeneratorState::BlockSize},
}};

// True when the labels are those of the first labels.size() keys in kKeyFields' order: each
// label holds its key's name as a word of its own (between blanks, or at either end). A table
// of labels checks itself with it in a static_assert, so a row out of order does not build.
template <std::size_t N>
constexpr bool labelsFollowKeys(const std::array<std::string_view, N>& labels) {
    static_assert(N <= kKeyFields.size());
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view label = labels[i], name = kKeyFields[i].name;
        bool found = false;
        for (std::size_t at = label.find(name); at != std::string_view::npos && !found; at = label.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            found = (at == 0 || label[at - 1] == ' ') && (end == label.size() || label[end] == ' ');
        }
        if (!found) return false;
    }
    return true;
}

// Copies M, O, R, B, D, X, Y, Z, Begin and BlockSize from the key set into the state, and
// plans the steps for those keys (prepareSteps).
void loadKeys(GeneratorState& state, const KeySet& keys);

// Decides the state's plan from its keys as they are now. A state whose keys were set or
// changed by hand runs correctly without it, only without the shortcuts the plan allows.
void prepareSteps(GeneratorState& state);

// True when the key set's Printable flag asks for hexadecimal output.
inline bool isPrintable(const KeySet& keys) { return keys.Printable == "Y"; }

}  // namespace qv
