#include "engine/KeySet.hpp"

namespace qv {

void loadKeys(GeneratorState& state, const KeySet& keys) {
    for (const KeyField& key : kKeyFields) state.*key.stateField = keys.*key.field;
    prepareSteps(state);
}

}  // namespace qv
