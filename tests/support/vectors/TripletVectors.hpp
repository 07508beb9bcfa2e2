#pragma once
// The triplet vector files of tests/data/triplets: a key set, the number of warm-up steps and
// the triplets and states that follow loadKeys + warmUp.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/KeySet.hpp"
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
    std::ifstream in(std::string(QV_TEST_DATA) + "/triplets/" + name + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head == "keys") {
            double* k[] = {&v.keys.M, &v.keys.O, &v.keys.R, &v.keys.B, &v.keys.D, &v.keys.X,
                           &v.keys.Y, &v.keys.Z, &v.keys.Begin, &v.keys.BlockSize};
            for (double* field : k) {
                std::string hex;
                fields >> hex;
                *field = fromBits(hex);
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

}  // namespace qv::testing
