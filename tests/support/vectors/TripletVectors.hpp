#pragma once
// The triplet vector files of tests/data/triplets: a key set, the number of warm-up steps and
// the triplets and states that follow loadKeys + warmUp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "support/files/FileBytes.hpp"
#include "support/vectors/Json.hpp"

namespace qv::testing {

// The vector files give every number as its IEEE 754 bits, read as the JSON vectors read them.
using test::fromBits;

inline std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct VectorLine {
    double first, second, third, X, Y, Z;
};

struct TripletVector {
    std::string name;
    KeySet keys;
    double warmup = -1;
    std::vector<VectorLine> lines;
};

inline const char* const kTripletFiles[] = {"t1_divergence", "t2_negative_errors", "t3_small_modulus",
                                            "t4_above_M_fractional_begin"};

inline TripletVector readTripletVector(const std::string& name) {
    TripletVector v;
    v.name = name;
    std::istringstream in(test::fileBytes(std::string(QV_TEST_DATA) + "/triplets/" + name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head == "keys") {
            for (const KeyField& key : kKeyFields) {
                std::string hex;
                fields >> hex;
                v.keys.*key.field = fromBits(hex);
            }
        } else if (head == "warmup") {
            fields >> v.warmup;
        } else {
            VectorLine l;
            std::string x, y, z;
            l.first = std::strtod(head.c_str(), nullptr);
            fields >> l.second >> l.third >> x >> y >> z;
            l.X = fromBits(x);
            l.Y = fromBits(y);
            l.Z = fromBits(z);
            v.lines.push_back(l);
        }
    }
    return v;
}

// Steps the state (loaded and warmed up by the caller) once for each line of the vector and
// requires the triplet and the stored X, Y and Z bit for bit as the line gives them; stops at
// the first line that differs, naming it.
template <class Step>
void expectTripletLines(const TripletVector& v, GeneratorState& state, Step&& step) {
    for (std::size_t i = 0; i < v.lines.size(); ++i) {
        const Triplet t = step(state);
        const VectorLine& e = v.lines[i];
        ASSERT_EQ(e.first, t.first) << "line " << i + 1;
        ASSERT_EQ(e.second, t.second) << "line " << i + 1;
        ASSERT_EQ(e.third, t.third) << "line " << i + 1;
        ASSERT_EQ(bitsOf(e.X), bitsOf(state.X)) << "line " << i + 1;
        ASSERT_EQ(bitsOf(e.Y), bitsOf(state.Y)) << "line " << i + 1;
        ASSERT_EQ(bitsOf(e.Z), bitsOf(state.Z)) << "line " << i + 1;
    }
}

}  // namespace qv::testing
