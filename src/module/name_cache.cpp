/*
 * Keeps one Python str per distinct name in an open-addressed table, so a repeated name costs a
 * probe instead of a decode. get() packs the name into a key, hashes it and probes linearly; a
 * miss decodes the name into the empty slot where the probe ended. Slots are never emptied singly,
 * so an empty one ends a search.
 */
#include "module/name_cache.hpp"

#include <cstring>

namespace tarnwick {

NameCache::~NameCache() {
    for (const Slot& slot : slots_) Py_XDECREF(slot.str);
}

namespace {

std::uint64_t load(const char* bytes, std::size_t size) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    return word;
}

}  // namespace

NameCache::Key NameCache::keyOf(std::string_view name) {
    const char* bytes = name.data();
    const std::size_t size = name.size();
    Key key;
    key.length = static_cast<std::uint32_t>(size);
    if (size >= 8) {
        key.head = load(bytes, 8);
        // A 10-byte name gives bytes 0-7 and 2-9; past 16 bytes the middle is left out, hence the
        // memcmp in slotFor().
        key.tail = load(bytes + size - 8, 8);
    } else if (size >= 4) {
        key.head = load(bytes, 4);
        key.tail = load(bytes + size - 4, 4);
    } else if (size > 0) {
        // "ab" packs as a, b, b, just like "abb"; only the length tells them apart.
        key.head = static_cast<unsigned char>(bytes[0]) |
                   std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
                   std::uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16;
    }
    return key;
}

std::uint32_t NameCache::hashOf(const Key& key) {
    // Two multiplications and a fold: the words already hold the bytes.
    const std::uint64_t mixed = (key.head * 0x9E3779B97F4A7C15ull) ^ ((key.tail + key.length) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed);
}

NameCache::Slot& NameCache::slotFor(std::string_view name, const Key& key, std::uint32_t hash) {
    // The mask needs a power of two: 64, then doubled.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.str == nullptr) return slot;
        if (slot.hash != hash || !(slot.key == key)) continue;
        if (name.size() <= kWholeInKey || std::memcmp(slot.bytes, name.data(), name.size()) == 0) return slot;
    }
}

// The 49th name doubles 64 slots, since 49 * 4 exceeds 192.
void NameCache::grow() {
    std::vector<Slot> old(slots_.empty() ? kInitialSlots : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
        // The reference to each str moves along with its slot, so no count changes.
        if (slot.str != nullptr) slotFor({slot.bytes, slot.key.length}, slot.key, slot.hash) = slot;
    }
}

PyObject* NameCache::get(std::string_view name) {
    if (name.empty()) return PyUnicode_New(0, 0);
    if (used_ >= kMaxNames) return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
    // At most three quarters full, so that probes stay short.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const Key key = keyOf(name);
    const std::uint32_t hash = hashOf(key);
    // Taken after grow(), which replaces the vector and would leave this reference dangling.
    Slot& slot = slotFor(name, key, hash);
    if (slot.str == nullptr) {
        PyObject* str = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
        // A failed decode leaves the slot empty and uncounted.
        if (str == nullptr) return nullptr;
        // The bytes lie in the document's source, which outlives this cache.
        slot = Slot{name.data(), key, hash, str};
        ++used_;
    }
    Py_INCREF(slot.str);
    return slot.str;
}

}  // namespace tarnwick
