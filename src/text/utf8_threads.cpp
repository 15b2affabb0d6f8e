#include "text/utf8_threads.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "runtime/shared_work.hpp"

namespace tarnwick {
namespace {

// At most this many threads, the caller's included: the encoding is bound by
// memory well before more would help.
constexpr unsigned kMostThreads = 4;
// Pieces small enough to stay in a thread's cache between their two passes
// and that the threads finish close together, and few enough that their
// lengths fit on the stack.
constexpr std::size_t kMostPieces = 256;
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

// Each piece is counted, then encoded as soon as the pieces before it are
// counted, by the thread that counted it: its units are then still in that
// thread's cache, and the text is read from memory once. Pieces are taken in
// order, so the pieces before one are always taken by threads that count them
// before they wait for anything.
class SharedEncoding {
public:
    SharedEncoding(const void* units, std::size_t count, unsigned unitBytes, char* out, std::size_t pieces)
        : units_(static_cast<const char*>(units)),
          count_(count),
          unitBytes_(unitBytes),
          out_(out),
          pieces_(pieces),
          pieceUnits_((count + pieces - 1) / pieces) {
        for (std::size_t piece = 0; piece < pieces; ++piece) formBytes_[piece].store(kUncounted);
    }

    // The caller's thread may be stopped by its caller here; helpers are not.
    void encodePieces() {
        for (std::size_t piece; (piece = nextPiece_.fetch_add(1, std::memory_order_relaxed)) < pieces_;) {
            if (stopping_.load(std::memory_order_relaxed)) return;
            const std::size_t bytes = utf8BytesOf(unitsOf(piece), countOf(piece), unitBytes_);
            formBytes_[piece].store(bytes, std::memory_order_release);
            std::size_t start = 0;
            for (std::size_t before = 0; before < piece; ++before) {
                std::size_t counted;
                while ((counted = formBytes_[before].load(std::memory_order_acquire)) == kUncounted) {
                    if (stopping_.load(std::memory_order_relaxed)) return;
                    std::this_thread::yield();
                }
                start += counted;
            }
            const Utf8Encoding encoded =
                encodeUtf8Within(unitsOf(piece), countOf(piece), unitBytes_, out_ + start, bytes);
            if (!encoded.encodable) {
                // One surrogate refuses the whole text: the rest need not be encoded.
                refused_.store(true, std::memory_order_relaxed);
                stop();
            }
        }
    }

    // Threads still at work take no further piece and stop waiting.
    void stop() noexcept { stopping_.store(true, std::memory_order_relaxed); }

    // Read once every thread is done.
    Utf8Encoding result() const noexcept {
        Utf8Encoding encoded;
        encoded.encodable = !refused_.load(std::memory_order_relaxed);
        if (!encoded.encodable) return encoded;
        for (std::size_t piece = 0; piece < pieces_; ++piece)
            encoded.bytes += formBytes_[piece].load(std::memory_order_relaxed);
        return encoded;
    }

private:
    static constexpr std::size_t kUncounted = ~std::size_t{0};

    std::size_t firstUnitOf(std::size_t piece) const { return std::min(count_, piece * pieceUnits_); }
    const void* unitsOf(std::size_t piece) const { return units_ + firstUnitOf(piece) * unitBytes_; }
    std::size_t countOf(std::size_t piece) const { return std::min(pieceUnits_, count_ - firstUnitOf(piece)); }

    const char* units_;
    std::size_t count_;
    unsigned unitBytes_;
    char* out_;
    std::size_t pieces_;
    std::size_t pieceUnits_;
    std::array<std::atomic<std::size_t>, kMostPieces> formBytes_;
    std::atomic<std::size_t> nextPiece_{0};
    std::atomic<bool> refused_{false};
    std::atomic<bool> stopping_{false};
};

// Started helpers, stopped and waited for however the caller's part ends.
class Helpers {
public:
    Helpers(SharedEncoding& encoding, unsigned wanted) noexcept : encoding_(encoding) {
        try {
            for (; started_ < wanted; ++started_)
                threads_[started_] = std::thread([&encoding] { encoding.encodePieces(); });
        } catch (...) {
            // The caller's thread takes the pieces they would have taken.
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() {
        if (!finished_) encoding_.stop();
        join();
    }

    void join() noexcept {
        for (unsigned i = 0; i < started_; ++i)
            if (threads_[i].joinable()) threads_[i].join();
    }

    void finished() noexcept { finished_ = true; }

private:
    SharedEncoding& encoding_;
    std::array<std::thread, kMostThreads - 1> threads_;
    unsigned started_ = 0;
    bool finished_ = false;
};

}  // namespace

Utf8Encoding encodeUtf8OnThreads(const void* units, std::size_t count, unsigned unitBytes, char* out) {
    const std::size_t unitsBytes = count * unitBytes;
    if (unitsBytes < kSharedEncodingFromBytes) return encodeUtf8(units, count, unitBytes, out);
    const unsigned threads = threadsForSharedWork(kMostThreads);
    if (threads < 2) return encodeUtf8(units, count, unitBytes, out);
    const std::size_t pieces = std::clamp<std::size_t>(unitsBytes / kPieceBytes, 2, kMostPieces);
    SharedEncoding encoding(units, count, unitBytes, out, pieces);
    Helpers helpers(encoding, threads - 1);
    encoding.encodePieces();
    helpers.finished();
    helpers.join();
    return encoding.result();
}

}  // namespace tarnwick
