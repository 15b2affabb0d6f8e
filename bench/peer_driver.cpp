// The C++ peers of the benchmark, loaded into the benchmark's own process with
// ctypes so that every library runs side by side on the same buffer: pugixml's
// parse and save, and a memchr scan for '<' as the floor for one pass over the
// text. Each call times its own work with a steady clock and returns
// nanoseconds, so the figures carry no Python call overhead.
#include <pugixml.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::int64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Output collected the way a program that saves to memory collects it.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

}  // namespace

extern "C" {

// Parses with parse_default into a new document, which stays alive until
// peer_free; *elapsed receives the parse time. Null when the parse fails.
void* peer_parse(const char* data, std::size_t size, std::int64_t* elapsed) {
    auto* document = new pugi::xml_document;
    const auto start = std::chrono::steady_clock::now();
    const pugi::xml_parse_result result = document->load_buffer(data, size, pugi::parse_default, pugi::encoding_utf8);
    *elapsed = nanosecondsSince(start);
    if (!result) {
        delete document;
        return nullptr;
    }
    return document;
}

void peer_free(void* document) { delete static_cast<pugi::xml_document*>(document); }

// Saves compact (format_raw, declaration included, as the compact to_xml
// writes one) into a new string; returns the time and stores its length.
std::int64_t peer_save(void* document, std::size_t* length) {
    StringWriter writer;
    const auto start = std::chrono::steady_clock::now();
    static_cast<pugi::xml_document*>(document)->save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    const std::int64_t elapsed = nanosecondsSince(start);
    *length = writer.text.size();
    return elapsed;
}

// Finds every '<' with one memchr call each; returns the time and stores the count.
std::int64_t memchr_scan(const char* data, std::size_t size, std::size_t* found) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    const char* end = data + size;
    for (const char* p = data; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (p == nullptr) break;
        ++count;
    }
    const std::int64_t elapsed = nanosecondsSince(start);
    *found = count;
    return elapsed;
}

}  // extern "C"
