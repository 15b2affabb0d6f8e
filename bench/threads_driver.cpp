// The parse part of bench/threads.py in plain C++: the same documents parsed
// by one thread in sequence and by one thread each (of threads that live
// across rounds), calling the core directly. It shows what the machine allows (memory bandwidth caps it), so
// that the figure from Python can be read against it.
//
// Built by bench/threads.py from the sources in src/; run: threads_driver FILE THREADS ROUNDS
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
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

// Threads that live across rounds, as the Python side's pool does: each
// waits for the next round, parses its text and reports back.
class Pool {
public:
    explicit Pool(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) threads_.emplace_back([this, &text] { serve(text); });
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    double round() {
        const Clock::time_point start = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        ++round_;
        pending_ = threads_.size();
        wake_.notify_all();
        done_.wait(lock, [this] { return pending_ == 0; });
        return secondsSince(start);
    }

private:
    void serve(const std::string& text) {
        std::size_t served = 0;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ > served; });
                if (stopping_) return;
                served = round_;
            }
            parseOne(text);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::size_t round_ = 0;
    std::size_t pending_ = 0;
    bool stopping_ = false;
};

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
    Pool pool(texts);
    double bestSequential = 1e30;
    double bestParallel = 1e30;
    for (int round = 0; round < rounds; ++round) {
        bestSequential = std::min(bestSequential, sequential(texts));
        bestParallel = std::min(bestParallel, pool.round());
    }
    std::printf("%.6f %.6f\n", bestSequential, bestParallel);
    return 0;
}
