// The str objects for the element and attribute names of one document, made
// once and handed out again: a walk reads the same few names over and over.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick {

// Used only with the interpreter lock held. Bounded: past kMaxNames distinct
// names (a generated document can have millions), further names are made
// afresh on every call instead of being kept.
class NameCache {
public:
    NameCache() = default;
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;
    ~NameCache();

    // A new reference to the str of the name bytes (strict UTF-8), or null
    // with the Python error set.
    PyObject* get(std::string_view name);

private:
    // A name read as two words that together hold every byte of a name of up
    // to 16 bytes (overlapping loads from both ends; no byte beyond the name
    // is read), so that such names are hashed and compared without a loop.
    struct Key {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint32_t length = 0;
        bool operator==(const Key& other) const {
            return head == other.head && tail == other.tail && length == other.length;
        }
    };
    struct Slot {
        const char* bytes = nullptr;
        Key key;
        std::uint32_t hash = 0;
        PyObject* str = nullptr;
    };
    static constexpr std::size_t kInitialSlots = 64;
    static constexpr std::size_t kMaxNames = std::size_t{1} << 15;
    static constexpr std::size_t kWholeInKey = 16;

    static Key keyOf(std::string_view name);
    static std::uint32_t hashOf(const Key& key);
    Slot& slotFor(std::string_view name, const Key& key, std::uint32_t hash);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tarnwick
