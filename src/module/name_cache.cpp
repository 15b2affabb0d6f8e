#include "module/name_cache.hpp"

#include <cstring>

namespace tarnwick {

NameCache::~NameCache() {
    for (const Slot& slot : slots_) Py_XDECREF(slot.str);
}

std::uint32_t NameCache::hashOf(std::string_view name) {
    // FNV-1a: names are short, so a byte loop is as fast as anything wider.
    std::uint32_t hash = 2166136261u;
    for (const char byte : name) hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    return hash;
}

NameCache::Slot& NameCache::slotFor(std::string_view name, std::uint32_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.str == nullptr) return slot;
        if (slot.hash == hash && slot.length == name.size() && std::memcmp(slot.bytes, name.data(), name.size()) == 0)
            return slot;
    }
}

void NameCache::grow() {
    std::vector<Slot> old(slots_.empty() ? kInitialSlots : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.str != nullptr) slotFor({slot.bytes, slot.length}, slot.hash) = slot;
    }
}

PyObject* NameCache::get(std::string_view name) {
    if (name.empty()) return PyUnicode_New(0, 0);
    if (used_ >= kMaxNames) return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
    // At most three quarters full, so that probes stay short.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const std::uint32_t hash = hashOf(name);
    Slot& slot = slotFor(name, hash);
    if (slot.str == nullptr) {
        PyObject* str = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
        if (str == nullptr) return nullptr;
        // The bytes lie in the document's source, which outlives this cache.
        slot = Slot{name.data(), static_cast<std::uint32_t>(name.size()), hash, str};
        ++used_;
    }
    Py_INCREF(slot.str);
    return slot.str;
}

}  // namespace tarnwick
