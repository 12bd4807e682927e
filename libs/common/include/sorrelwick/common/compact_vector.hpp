// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `CompactVector`: a growable array that costs one pointer while empty and one pointer plus an
/// eight-byte header on the heap once it holds something (a `std::vector` is three pointers
/// either way). For small lists held by the thousand, such as the sorted vectors behind
/// `FlatMap`, where the two saved pointers per list add up. It offers the part of `std::vector`'s
/// interface those lists use; iterators are plain pointers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace sorrelwick::common {

template <typename T>
class CompactVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  CompactVector() noexcept = default;
  CompactVector(const CompactVector& other) {
    if (!other.empty()) {
      Block* b = allocate(other.size());
      std::uninitialized_copy(other.begin(), other.end(), items(b));
      b->size = other.block_->size;
      block_ = b;
    }
  }
  CompactVector(CompactVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactVector& operator=(const CompactVector& other) {
    if (this != &other) {
      CompactVector copy(other);
      swap(copy);
    }
    return *this;
  }
  CompactVector& operator=(CompactVector&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~CompactVector() { release(); }

  void swap(CompactVector& other) noexcept { std::swap(block_, other.block_); }

  [[nodiscard]] size_type size() const noexcept { return block_ != nullptr ? block_->size : 0; }
  [[nodiscard]] size_type capacity() const noexcept { return block_ != nullptr ? block_->capacity : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }

  [[nodiscard]] iterator begin() noexcept { return block_ != nullptr ? items(block_) : nullptr; }
  [[nodiscard]] iterator end() noexcept { return begin() + size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return block_ != nullptr ? items(block_) : nullptr; }
  [[nodiscard]] const_iterator end() const noexcept { return begin() + size(); }
  [[nodiscard]] T& operator[](size_type i) noexcept { return begin()[i]; }
  [[nodiscard]] const T& operator[](size_type i) const noexcept { return begin()[i]; }
  [[nodiscard]] T& back() noexcept { return begin()[size() - 1]; }

  /// Destroys the items and keeps the room.
  void clear() noexcept {
    if (block_ != nullptr) {
      std::destroy(begin(), end());
      block_->size = 0;
    }
  }

  void reserve(size_type n) {
    if (n > capacity()) {
      reallocate(n);
    }
  }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return *emplace(end(), std::forward<Args>(args)...);
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  /// Inserts before `pos`; returns the new item.
  template <typename... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    const size_type at = static_cast<size_type>(pos - begin());
    // Built first: the arguments may refer to items that growing or shifting would move.
    T value(std::forward<Args>(args)...);
    const size_type n = size();
    if (n == capacity()) {
      reallocate(grown_capacity(n + 1));
    }
    T* data = items(block_);
    if (at == n) {
      ::new (static_cast<void*>(data + n)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(data + n)) T(std::move(data[n - 1]));
      std::move_backward(data + at, data + n - 1, data + n);
      data[at] = std::move(value);
    }
    ++block_->size;
    return data + at;
  }

  /// Removes the item at `pos`; returns the position after it.
  iterator erase(const_iterator pos) {
    T* data = begin();
    const size_type at = static_cast<size_type>(pos - data);
    std::move(data + at + 1, data + size(), data + at);
    std::destroy_at(data + size() - 1);
    --block_->size;
    return data + at;
  }

  friend bool operator==(const CompactVector& a, const CompactVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  // Plain `operator new` aligns for any of the types kept here.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned items are not supported");
  // The items start at the first multiple of T's alignment after the header.
  static constexpr std::size_t kItemsOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

  static T* items(Block* b) noexcept {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(b) + kItemsOffset));
  }
  static const T* items(const Block* b) noexcept {
    return std::launder(reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(b) + kItemsOffset));
  }

  // Doubling, as `std::vector` grows; a copy is made exactly as large as its contents.
  [[nodiscard]] size_type grown_capacity(size_type needed) const noexcept { return std::max(needed, 2 * capacity()); }

  static Block* allocate(size_type capacity) {
    if (capacity > std::numeric_limits<std::uint32_t>::max() ||
        capacity > (std::numeric_limits<std::size_t>::max() - kItemsOffset) / sizeof(T)) {
      throw std::length_error("CompactVector: too many items");
    }
    void* raw = ::operator new(kItemsOffset + capacity * sizeof(T));
    return ::new (raw) Block{0, static_cast<std::uint32_t>(capacity)};
  }
  static void deallocate(Block* b) noexcept { ::operator delete(b); }

  void reallocate(size_type capacity) {
    Block* b = allocate(capacity);
    if (block_ != nullptr) {
      T* from = items(block_);
      if constexpr (std::is_nothrow_move_constructible_v<T>) {
        std::uninitialized_move(from, from + block_->size, items(b));
      } else {
        try {
          std::uninitialized_copy(from, from + block_->size, items(b));
        } catch (...) {
          deallocate(b);
          throw;
        }
      }
      b->size = block_->size;
      release();
    }
    block_ = b;
  }

  void release() noexcept {
    if (block_ != nullptr) {
      std::destroy(items(block_), items(block_) + block_->size);
      deallocate(block_);
      block_ = nullptr;
    }
  }

  Block* block_ = nullptr;
};

}  // namespace sorrelwick::common
