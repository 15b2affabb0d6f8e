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
    struct Slot {
        const char* bytes = nullptr;
        std::uint32_t length = 0;
        std::uint32_t hash = 0;
        PyObject* str = nullptr;
    };
    static constexpr std::size_t kInitialSlots = 64;
    static constexpr std::size_t kMaxNames = std::size_t{1} << 15;

    static std::uint32_t hashOf(std::string_view name);
    Slot& slotFor(std::string_view name, std::uint32_t hash);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tarnwick
