#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace loftwing {

// A first-in, first-out queue on one vector whose storage is kept, for the
// queues a frame or an X request passes through: once the vector has grown,
// pushing and popping allocate nothing. Popping moves a head index; the
// values popped are dropped all at once when the queue empties, or, for a
// queue that never empties, once they are half of the vector.
//
// The values still queued are [begin(), end()), oldest first; insert puts a
// value among them (a queue kept in an order of its own).
template <class T>
class VectorQueue {
public:
    using iterator = typename std::vector<T>::iterator;

    bool empty() const { return head_ == values_.size(); }
    std::size_t size() const { return values_.size() - head_; }
    T& front() { return values_[head_]; }
    iterator begin() { return values_.begin() + static_cast<std::ptrdiff_t>(head_); }
    iterator end() { return values_.end(); }

    void push_back(T value) { values_.push_back(std::move(value)); }
    void insert(iterator at, T value) { values_.insert(at, std::move(value)); }

    // The oldest value, taken out.
    T take_front() {
        T value = std::move(values_[head_]);
        pop_front();
        return value;
    }
    void pop_front() {
        ++head_;
        if (empty()) {
            values_.clear();  // keeps the capacity
            head_ = 0;
        } else if (head_ >= kDropAfter && head_ * 2 >= values_.size()) {
            values_.erase(values_.begin(), begin());
            head_ = 0;
        }
    }
    // Drops every value, and the storage with them.
    void reset() {
        std::vector<T>().swap(values_);
        head_ = 0;
    }

private:
    static constexpr std::size_t kDropAfter = 64;
    std::vector<T> values_;  // those before head_ were popped
    std::size_t head_ = 0;
};

}  // namespace loftwing
