#include "memory/node_memory.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "memory/kept_mappings.hpp"

namespace tarnwick {
NodeMemory::NodeMemory(NodeMemory&& other) noexcept
    : recordBytes_(other.recordBytes_), parentBytes_(other.parentBytes_) {
    *this = std::move(other);
}

NodeMemory& NodeMemory::operator=(NodeMemory&& other) noexcept {
    if (this == &other) return *this;
    release();
    recordBytes_ = other.recordBytes_;
    parentBytes_ = other.parentBytes_;
    records_ = std::exchange(other.records_, nullptr);
    parents_ = std::exchange(other.parents_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    recordsMapped_ = std::exchange(other.recordsMapped_, 0);
    parentsMapped_ = std::exchange(other.parentsMapped_, 0);
    recordsBacked_ = std::exchange(other.recordsBacked_, 0);
    parentsBacked_ = std::exchange(other.parentsBacked_, 0);
    backedWasCut_ = std::exchange(other.backedWasCut_, false);
    return *this;
}

bool NodeMemory::reserve(std::size_t elements) noexcept {
    if (elements <= capacity_) return true;
    if (records_ == nullptr && elements * recordBytes_ >= kMappedRecordBytes) return reserveMapped(elements);
    if (mapped_) {
        const std::size_t recordsBytes = wholeHugePages(elements * recordBytes_);
        const std::size_t parentsBytes = wholeHugePages(elements * parentBytes_);
        void* records = resizeMapping(records_, recordsMapped_, recordsBytes);
        if (records == nullptr) return false;
        records_ = records;
        recordsMapped_ = recordsBytes;
        void* parents = resizeMapping(parents_, parentsMapped_, parentsBytes);
        if (parents == nullptr) return false;  // the records' extra room stays, unused
        parents_ = parents;
        parentsMapped_ = parentsBytes;
        capacity_ = std::min(recordsMapped_ / recordBytes_, parentsMapped_ / parentBytes_);
        return true;
    }
    return reserveOnHeap(elements);
}

bool NodeMemory::reserveInKept(std::size_t elements) noexcept {
    if (records_ != nullptr || keptMappingBytes(KeptKind::Records) < elements * recordBytes_ ||
        keptMappingBytes(KeptKind::Parents) < elements * parentBytes_)
        return false;
    const Mapping records = takeKeptMapping(KeptKind::Records);
    const Mapping parents = takeKeptMapping(KeptKind::Parents);
    adoptMappings(records, records.bytes, parents, parents.bytes);
    return true;
}

bool NodeMemory::reserveMapped(std::size_t elements) noexcept {
    const std::size_t recordsBytes = wholeHugePages(elements * recordBytes_);
    const std::size_t parentsBytes = wholeHugePages(elements * parentBytes_);
    std::size_t recordsBacked = 0;
    std::size_t parentsBacked = 0;
    const Mapping records = obtainMapping(KeptKind::Records, recordsBytes, recordsBacked);
    if (records.data == nullptr) return false;
    const Mapping parents = obtainMapping(KeptKind::Parents, parentsBytes, parentsBacked);
    if (parents.data == nullptr) {
        // Nothing of a failed reservation stays allocated, not even in the thread's keeping.
        releaseMapping(records.data, records.bytes);
        return false;
    }
    adoptMappings(records, recordsBacked, parents, parentsBacked);
    return true;
}

void NodeMemory::adoptMappings(Mapping records, std::size_t recordsBacked, Mapping parents,
                               std::size_t parentsBacked) noexcept {
    records_ = records.data;
    parents_ = parents.data;
    recordsMapped_ = records.bytes;
    parentsMapped_ = parents.bytes;
    recordsBacked_ = recordsBacked;
    parentsBacked_ = parentsBacked;
    backedWasCut_ = records.cut || parents.cut;
    mapped_ = true;
    capacity_ = std::min(recordsMapped_ / recordBytes_, parentsMapped_ / parentBytes_);
}

bool NodeMemory::reserveOnHeap(std::size_t elements) noexcept {
    void* records = reallocateBytes(records_, elements * recordBytes_);
    if (records == nullptr) return false;
    records_ = records;
    void* parents = reallocateBytes(parents_, elements * parentBytes_);
    if (parents == nullptr) return false;  // the records' extra room stays, unused
    parents_ = parents;
    capacity_ = elements;
    return true;
}

void NodeMemory::trim(std::size_t used) noexcept {
    if (used >= capacity_) return;
    if (mapped_) {
        // Untouched pages cost address space only; giving it back keeps a
        // large document from holding many times its size of it.
        // To the page, not the huge page: a huge page at the end that is
        // mostly unused would otherwise stay resident whole, several times
        // the table of a small document. A mapping too small for huge pages
        // stays as it is, so that the thread's next parse of a document of
        // about its size reuses it without a system call.
        const std::size_t recordsBytes = trimmedMappingBytes(recordsMapped_, used * recordBytes_);
        const std::size_t parentsBytes = trimmedMappingBytes(parentsMapped_, used * parentBytes_);
        records_ = resizeMapping(records_, recordsMapped_, recordsBytes);
        parents_ = resizeMapping(parents_, parentsMapped_, parentsBytes);
        recordsMapped_ = recordsBytes;
        parentsMapped_ = parentsBytes;
        recordsBacked_ = std::min(recordsBacked_, recordsMapped_);
        parentsBacked_ = std::min(parentsBacked_, parentsMapped_);
        capacity_ = std::min(recordsMapped_ / recordBytes_, parentsMapped_ / parentBytes_);
        return;
    }
    // A heap block keeps its unused end unless that is worth a move.
    if ((capacity_ - used) * recordBytes_ < kTrimmedHeapBytes) return;
    void* records = reallocateBytes(records_, used * recordBytes_);
    if (records == nullptr) return;
    records_ = records;
    void* parents = reallocateBytes(parents_, used * parentBytes_);
    if (parents == nullptr) return;
    parents_ = parents;
    capacity_ = used;
}

void NodeMemory::release() noexcept {
    if (mapped_) {
        const std::size_t elementBytes = recordBytes_ + parentBytes_;
        keepMapping(KeptKind::Records, Mapping{records_, recordsMapped_},
                    kKeptBytesPerThread / elementBytes * recordBytes_);
        keepMapping(KeptKind::Parents, Mapping{parents_, parentsMapped_},
                    kKeptBytesPerThread / elementBytes * parentBytes_);
    } else {
        freeBytes(records_);
        freeBytes(parents_);
    }
    records_ = parents_ = nullptr;
    capacity_ = recordsMapped_ = parentsMapped_ = recordsBacked_ = parentsBacked_ = 0;
    mapped_ = backedWasCut_ = false;
}

// Only mappings that are trimmed (trimmedBytes) are backed ahead: what the
// helper backs past the end of the table must be given back with the rest.
BackedArray NodeMemory::recordsToBack() const noexcept {
    if (!mapped_ || recordsMapped_ < kLeastHugePageMappingBytes) return {};
    return BackedArray{static_cast<char*>(records_), recordsMapped_, recordsBacked_, recordBytes_, backedWasCut_};
}

BackedArray NodeMemory::parentsToBack() const noexcept {
    if (!mapped_ || parentsMapped_ < kLeastHugePageMappingBytes) return {};
    return BackedArray{static_cast<char*>(parents_), parentsMapped_, parentsBacked_, parentBytes_, backedWasCut_};
}

}  // namespace tarnwick
