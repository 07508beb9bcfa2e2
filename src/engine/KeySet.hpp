#pragma once
#include <string>

namespace qv {

// The keys as the user knows them, in the order of entry and of the key file.
struct KeySet {
    double M = 0, O = 0, R = 0, B = 0, D = 0, X = 0, Y = 0, Z = 0;
    double Begin = 0;
    double BlockSize = 0;
    std::string Printable;  // only the exact text "Y" means printable output
};

// The working copy the generator runs on. BlockSize is copied too: the step scales two
// of its outputs by it, and no command changes the key set while the copy is in use.
struct GeneratorState {
    double M = 0, O = 0, R = 0, B = 0, D = 0;
    double X = 0, Y = 0, Z = 0;
    double Begin = 0;
    double BlockSize = 0;
};

// Copies M, O, R, B, D, X, Y, Z, Begin and BlockSize from the key set into the state.
void loadKeys(GeneratorState& state, const KeySet& keys);

// True when the key set's Printable flag asks for hexadecimal output.
inline bool isPrintable(const KeySet& keys) { return keys.Printable == "Y"; }

}  // namespace qv
