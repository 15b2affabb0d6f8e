#include "document/file_loading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "memory/allocation.hpp"
#include "runtime/interruption.hpp"

namespace tarnwick {
namespace {

// Bytes read between two checks for interruption.
constexpr std::size_t kBytesPerStretch = std::size_t{8} << 20;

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
    // A large buffer is advised to use huge pages before it is first written,
    // so that filling it and giving it back cost a few faults and unmappings
    // instead of one per 4 KiB page.
    std::size_t room = std::max<std::size_t>(S_ISREG(info.st_mode) ? info.st_size + 1 : 0, 1 << 16);
    std::string content;
    content.reserve(room);
    adviseHugePages(content.data(), content.capacity());
    // The buffer is filled and read into a stretch at a time, with a check for
    // interruption between stretches: a large file in fresh memory takes long
    // enough that Ctrl-C must not wait for all of it.
    InterruptPoller interrupts;
    std::size_t size = 0;
    while (true) {
        if (size == content.size()) {
            interrupts.tick(InterruptPoller::kUnitsPerCheck);
            if (size == room) {
                // A pipe or device can deliver without end; refuse as soon as the
                // text could no longer be parsed instead of when memory runs out.
                checkSourceLength(size);
                room = size * 2;
            }
            content.resize(std::min(room, size + kBytesPerStretch));
        }
        const ssize_t got = ::read(file.get(), content.data() + size, content.size() - size);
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
