// The parse and query parts of bench/threads.py in plain C++: the same jobs
// run by one thread in sequence and by one thread each (of threads that live
// across rounds), calling the core directly. It shows what the machine allows
// (memory bandwidth caps it), so that the figures from Python can be read
// against it. Parsing gives each thread its own copy of the document; a
// query runs on one document that all threads share.
//
// Built by bench/threads.py from the sources in src/; run:
//   threads_driver parse FILE THREADS ROUNDS
//   threads_driver query FILE THREADS ROUNDS EXPRESSION    (a node list)
//   threads_driver string FILE THREADS ROUNDS EXPRESSION   (a string)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/document.hpp"
#include "xpath/query.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using Job = std::function<void()>;

std::size_t parseOne(const std::string& text) {
    tarnwick::PyDocument document(tarnwick::DocumentSource::borrowed(text.data(), text.size()));
    return document.table.count;
}

double sequential(const std::vector<Job>& jobs) {
    const Clock::time_point start = Clock::now();
    for (const Job& job : jobs) job();
    return secondsSince(start);
}

// Threads that live across rounds, as the Python side's pool does: each
// waits for the next round, runs its job and reports back.
class Pool {
public:
    explicit Pool(const std::vector<Job>& jobs) {
        for (const Job& job : jobs) threads_.emplace_back([this, &job] { serve(job); });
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
    void serve(const Job& job) {
        std::size_t served = 0;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ > served; });
                if (stopping_) return;
                served = round_;
            }
            job();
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

void usage(const char* program) {
    std::fprintf(stderr, "usage: %s parse FILE THREADS ROUNDS | {query,string} FILE THREADS ROUNDS EXPRESSION\n",
                 program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) usage(argv[0]);
    const std::string mode = argv[1];
    const bool parsing = mode == "parse";
    if (parsing ? argc != 5 : argc != 6 || (mode != "query" && mode != "string")) usage(argv[0]);
    std::ifstream file(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto threads = static_cast<std::size_t>(std::atoi(argv[3]));
    const int rounds = std::atoi(argv[4]);
    // One copy per thread, as each Python thread parses its own bytes.
    const std::vector<std::string> texts(parsing ? threads : 0, text);
    std::unique_ptr<tarnwick::PyDocument> shared;
    std::vector<Job> jobs;
    if (parsing) {
        for (const std::string& own : texts) jobs.emplace_back([&own] { parseOne(own); });
    } else {
        shared = std::make_unique<tarnwick::PyDocument>(tarnwick::DocumentSource::borrowed(text.data(), text.size()));
        const tarnwick::NodeTable& table = shared->table;
        const std::string expression = argv[5];
        const bool asString = mode == "string";
        for (std::size_t i = 0; i < threads; ++i) {
            jobs.emplace_back([&table, expression, asString] {
                if (asString) {
                    tarnwick::xpath::queryDocumentString(table, expression);
                } else {
                    tarnwick::xpath::queryDocument(table, expression);
                }
            });
        }
    }
    Pool pool(jobs);
    double bestSequential = 1e30;
    double bestParallel = 1e30;
    for (int round = 0; round < rounds; ++round) {
        bestSequential = std::min(bestSequential, sequential(jobs));
        bestParallel = std::min(bestParallel, pool.round());
    }
    std::printf("%.6f %.6f\n", bestSequential, bestParallel);
    return 0;
}
