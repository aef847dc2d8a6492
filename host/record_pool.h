// record_pool.h: records made one after another, lying one after another in
// memory, at addresses that never change. The scene keeps each kind of record
// in a pool of its own, so a pass over many items' envelopes reads one run of
// envelopes and not envelopes mixed with the channels and items made between
// them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace host {

template <class T>
class RecordPool {
public:
    RecordPool() = default;
    RecordPool(const RecordPool &) = delete;
    RecordPool &operator=(const RecordPool &) = delete;
    ~RecordPool() {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const std::size_t made = b + 1 < blocks_.size() ? blockSize(b) : used_;
            for (std::size_t i = 0; i < made; ++i)
                std::launder(reinterpret_cast<T *>(&blocks_[b][i]))->~T();
        }
    }

    template <class... Args>
    T &make(Args &&...args) {
        if (blocks_.empty() || used_ == blockSize(blocks_.size() - 1)) {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(std::unique_ptr<Slot[]>(new Slot[blockSize(blocks_.size())]));
            used_ = 0;
        }
        T *made = new (&blocks_.back()[used_]) T(std::forward<Args>(args)...);
        ++used_;
        return *made;
    }

private:
    struct Slot {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    // Blocks double from a few records, for the small scenes of tests, to
    // about a megabyte, past which a larger block gains nothing.
    static std::size_t blockSize(std::size_t block) {
        constexpr std::size_t first = 16, largest = std::max<std::size_t>(first, (1 << 20) / sizeof(T));
        return block < 16 ? std::min(first << block, largest) : largest;
    }

    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::size_t used_ = 0; // records made in the last block
};

} // namespace host
