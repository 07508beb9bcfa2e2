#include "engine/KeySet.hpp"

namespace qv {

void loadKeys(GeneratorState& state, const KeySet& keys) {
    state.M = keys.M;
    state.O = keys.O;
    state.R = keys.R;
    state.B = keys.B;
    state.D = keys.D;
    state.X = keys.X;
    state.Y = keys.Y;
    state.Z = keys.Z;
    state.Begin = keys.Begin;
    state.BlockSize = keys.BlockSize;
}

}  // namespace qv
