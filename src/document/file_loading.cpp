#include "document/file_loading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "runtime/interruption.hpp"

namespace tarnwick {
namespace {

// One read() of a large file can run for a long time on a loaded machine and
// cannot be interrupted from inside; reads of this size keep Ctrl-C prompt and
// cost nothing measurable beside the copy they make.
constexpr std::size_t kReadChunk = std::size_t{4} << 20;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string readFile(const std::string& path) {
    // A shorter path would silently name another file.
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte");

    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A directory opens for reading on Linux and reads as nothing, which must
    // not pass for an empty document.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode))
        throw std::runtime_error("Cannot open file: " + path);

    if (S_ISREG(info.st_mode)) checkSourceLength(static_cast<std::size_t>(info.st_size));

    // Room for the whole regular file plus one byte, so that the read which
    // reports the end needs no growth; other files grow by doubling.
    std::string content;
    content.resize(std::max<std::size_t>(S_ISREG(info.st_mode) ? info.st_size + 1 : 0, 1 << 16));
    std::size_t size = 0;
    InterruptPoller interrupts;
    while (true) {
        if (size == content.size()) {
            // A pipe or device can deliver without end; refuse as soon as the
            // text could no longer be parsed instead of when memory runs out.
            checkSourceLength(size);
            content.resize(size * 2);
        }
        const ssize_t got = ::read(file.get(), content.data() + size, std::min(content.size() - size, kReadChunk));
        // Every chunk, and every read a signal cut short, asks whether to stop.
        interrupts.tick(InterruptPoller::kUnitsPerCheck);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Cannot read file: " + path);
        }
        size += static_cast<std::size_t>(got);
    }
    content.resize(size);
    return content;
}

std::unique_ptr<PyDocument> parseFile(const std::string& path) { return std::make_unique<PyDocument>(readFile(path)); }

}  // namespace tarnwick
