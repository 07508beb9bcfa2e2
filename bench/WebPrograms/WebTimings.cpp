// The page's WebAssembly timed under node (V8, the browser's own engine), built as the page's
// program is (bench/WebBench.cpp starts it and reports what it says):
//   web-timings steps N     seconds for N generator steps of the everyday key set, warmed up
//   web-timings decrypt N   seconds for decrypting a raw file of N body bytes, warm-up included
// Each prints one number, the seconds, on standard output.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WarmedState.hpp"
#include "crypt/CryptPipeline.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double timeSteps(long n) {
    qv::GeneratorState generator = qv::warmedSampleState();
    double sink = 0;
    const auto start = Clock::now();
    for (long i = 0; i < n; ++i) sink += qv::step(generator).first;
    const double seconds = since(start);
    if (sink == -1) std::puts("");  // keeps the steps from being optimised away
    return seconds;
}

double timeDecryption(std::size_t body) {
    const qv::KeySet keys = qv::sampleKeys();
    qv::EncryptedFileWriter writer;
    writer.blockSize = static_cast<std::size_t>(keys.BlockSize);
    qv::writeHeader(writer, "");
    std::string file = writer.out;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < body; ++i) file.push_back(static_cast<char>((x = x * 1664525 + 1013904223) >> 24));

    const auto start = Clock::now();
    qv::BitPatternTable patterns;
    qv::buildBitPatternTable(patterns);
    qv::TripletTable triplets;
    qv::sizeTripletTable(triplets, keys.BlockSize);
    qv::GeneratorState generator = qv::warmedSampleState(keys.BlockSize);
    std::size_t at = 0, plain = 0;
    qv::ByteSource source;
    source.read = [&](char* into, std::size_t most) {
        const std::size_t n = std::min(most, file.size() - at);
        file.copy(into, n, at);
        at += n;
        return n;
    };
    qv::FileStart fileStart = qv::readFileStart(source);
    const long bodyStart = fileStart.header.start;
    qv::decryptStream(keys, {generator, patterns, triplets}, std::move(fileStart), bodyStart, source,
                      [&](std::string_view bytes) { plain += bytes.size(); });
    const double seconds = since(start);
    if (plain != body) {
        std::fprintf(stderr, "web-timings: %zu bytes decrypted of %zu\n", plain, body);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc == 3 ? argv[1] : "";
    const long n = argc == 3 ? std::atol(argv[2]) : 0;
    if ((what != "steps" && what != "decrypt") || n <= 0) {
        std::fputs("usage: web-timings steps N | decrypt N\n", stderr);
        return 2;
    }
    std::printf("%.9f\n", what == "steps" ? timeSteps(n) : timeDecryption(static_cast<std::size_t>(n)));
    return 0;
}
