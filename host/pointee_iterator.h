// pointee_iterator.h: walks a vector of pointers as the objects they point
// at, so a list the host keeps as handles reads like a container of the
// objects themselves (the scene's items, a panel's controls).
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace host {

template <typename T>
class PointeeIterator {
    using Handles = std::vector<std::remove_const_t<T> *>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T *;
    using reference = T &;

    PointeeIterator() = default;
    explicit PointeeIterator(typename Handles::const_iterator at) : at_(at) {}
    T &operator*() const { return **at_; }
    T *operator->() const { return *at_; }
    PointeeIterator &operator++() {
        ++at_;
        return *this;
    }
    PointeeIterator operator++(int) { return PointeeIterator(at_++); }
    bool operator==(const PointeeIterator &other) const { return at_ == other.at_; }
    bool operator!=(const PointeeIterator &other) const { return at_ != other.at_; }

private:
    typename Handles::const_iterator at_{};
};

} // namespace host
