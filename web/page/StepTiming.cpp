// The page's own generator step, timed where it runs: bench/WebBench.cpp calls this in the page
// (in headless chromium, while the program waits for a key), so that its figure is the step
// of the page's WebAssembly as built and linked, Asyncify's instrumentation included. The
// page's script never calls it.
#include <emscripten.h>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "platform/page/PageBridge.hpp"

// Milliseconds for `steps` steps from these keys after their warm-up. No try block here: in
// one, every call would go through the emulated exceptions' trampolines. Keys that fail
// throw to the caller.
extern "C" EMSCRIPTEN_KEEPALIVE double qv_page_time_steps(double M, double O, double R, double B, double D, double X,
                                                          double Y, double Z, double begin, double blockSize,
                                                          double steps) {
    qv::GeneratorState state;
    qv::loadKeys(state, qv::KeySet{M, O, R, B, D, X, Y, Z, begin, blockSize, "N"});
    qv::warmUp(state);
    double sum = 0;
    const double start = qv_page_now();
    for (double i = 0; i < steps; ++i) sum += qv::step(state).first;
    const double milliseconds = qv_page_now() - start;
    // Every first output is at least 1: a smaller sum means steps went missing.
    return sum >= steps ? milliseconds : -1;
}
