// The parse part of bench/threads.py in plain C++: the same documents parsed
// by one thread in sequence and by one thread each, calling the core
// directly. It shows what the machine allows (memory bandwidth caps it), so
// that the figure from Python can be read against it.
//
// Built by bench/threads.py from the sources in src/; run: threads_driver FILE THREADS ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/document.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::size_t parseOne(const std::string& text) {
    tarnwick::PyDocument document(tarnwick::DocumentSource::borrowed(text.data(), text.size()));
    return document.table.count;
}

double sequential(const std::vector<std::string>& texts) {
    const Clock::time_point start = Clock::now();
    for (const std::string& text : texts) parseOne(text);
    return secondsSince(start);
}

double parallel(const std::vector<std::string>& texts) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (const std::string& text : texts) threads.emplace_back([&text] { parseOne(text); });
    for (std::thread& thread : threads) thread.join();
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE THREADS ROUNDS\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int threads = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    // One copy per thread, as each Python thread parses its own bytes.
    const std::vector<std::string> texts(static_cast<std::size_t>(threads), text);
    double bestSequential = 1e30;
    double bestParallel = 1e30;
    for (int round = 0; round < rounds; ++round) {
        bestSequential = std::min(bestSequential, sequential(texts));
        bestParallel = std::min(bestParallel, parallel(texts));
    }
    std::printf("%.6f %.6f\n", bestSequential, bestParallel);
    return 0;
}
