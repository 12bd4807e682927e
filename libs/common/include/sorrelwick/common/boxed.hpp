// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Values kept out of line. A record held by the thousand (the world's objects) pays for every
/// byte of every member, used or not; members that are large and usually empty live behind a
/// pointer instead, and cost one pointer until they are first written. Both wrappers are plain
/// values: copies are deep and equality compares the values, never the addresses.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorrelwick::common {

namespace detail {

/// A heap copy of `*from`, or null.
template <typename T>
[[nodiscard]] std::unique_ptr<T> clone(const T* from) {
  return from != nullptr ? std::make_unique<T>(*from) : nullptr;
}

/// Makes `to` hold a copy of `*from` (or nothing, releasing the block), reusing its block when it
/// has one, so that a value assigned over and over is not reallocated each time. The block holds
/// a `T` or anything a `T` assigns to (a `std::optional<T>`).
template <typename Block, typename T>
void assign(std::unique_ptr<Block>& to, const T* from) {
  if (from == nullptr) {
    to.reset();
  } else if (to) {
    *to = *from;
  } else {
    to = std::make_unique<Block>(*from);
  }
}

}  // namespace detail

/// A `T` on the heap, allocated on the first write. An empty box reads as `T{}`, so the
/// wrapper behaves like a plain `T` member that simply costs less while it holds the default.
template <typename T>
class Boxed {
 public:
  Boxed() noexcept = default;
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit, as a `T` member
  Boxed(const Boxed& other) : value_(detail::clone(other.value_.get())) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) {
      detail::assign(value_, other.value_.get());
    }
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(T value) {
    mut() = std::move(value);
    return *this;
  }
  ~Boxed() = default;

  /// The value; `T{}` while nothing was written.
  [[nodiscard]] const T& get() const noexcept { return value_ ? *value_ : default_value(); }
  [[nodiscard]] const T& operator*() const noexcept { return get(); }
  [[nodiscard]] const T* operator->() const noexcept { return &get(); }

  /// Write access: allocates the value (as `T{}`) when the box is empty.
  [[nodiscard]] T& mut() {
    if (!value_) {
      value_ = std::make_unique<T>();
    }
    return *value_;
  }
  [[nodiscard]] T& operator*() { return mut(); }
  [[nodiscard]] T* operator->() { return &mut(); }

  /// True once a value was written (even one equal to `T{}`); for footprint checks only.
  [[nodiscard]] bool allocated() const noexcept { return value_ != nullptr; }
  /// Back to the default value, releasing the heap block.
  void reset() noexcept { value_.reset(); }
  /// When this box has no block, takes `other`'s, which is left empty. The block is set to `T{}`:
  /// this box still reads as the default, only the block passes, never a value.
  void take_spare_block(Boxed& other) noexcept(std::is_nothrow_default_constructible_v<T> &&
                                               std::is_nothrow_move_assignable_v<T>) {
    if (!value_ && other.value_) {
      value_ = std::move(other.value_);
      *value_ = T{};
    }
  }

  friend bool operator==(const Boxed& a, const Boxed& b) { return a.get() == b.get(); }
  friend bool operator==(const Boxed& a, const T& b) { return a.get() == b; }

 private:
  static const T& default_value() noexcept {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> value_;
};

/// A `std::optional<T>` whose value lives on the heap: one pointer while empty. The interface
/// is the part of `std::optional`'s that callers use; it converts to and from `std::optional<T>`
/// and compares with one.
///
/// An emptied box may keep its heap block (`clear`, `take_spare_block`) for the next value, so
/// that a value dropped and set again over and over is not reallocated each time. A kept block
/// holds nothing: it never shows in reads, comparisons or copies.
template <typename T>
class BoxedOptional {
 public:
  BoxedOptional() noexcept = default;
  BoxedOptional(std::nullopt_t) noexcept {}  // NOLINT: implicit, as for std::optional
  BoxedOptional(T value) : block_(std::make_unique<Block>(std::move(value))) {}  // NOLINT: as above
  BoxedOptional(const std::optional<T>& value)  // NOLINT: implicit, as above
      : block_(value ? std::make_unique<Block>(*value) : nullptr) {}
  BoxedOptional(const BoxedOptional& other)
      : block_(other.has_value() ? std::make_unique<Block>(*other) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this != &other) {
      detail::assign(block_, other.has_value() ? &*other : nullptr);
    }
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) noexcept {
    block_.reset();
    return *this;
  }
  BoxedOptional& operator=(T value) {
    if (block_) {
      *block_ = std::move(value);
    } else {
      block_ = std::make_unique<Block>(std::move(value));
    }
    return *this;
  }
  BoxedOptional& operator=(const std::optional<T>& value) {
    detail::assign(block_, value ? &*value : nullptr);
    return *this;
  }
  ~BoxedOptional() = default;

  operator std::optional<T>() const {  // NOLINT: implicit, for code written against std::optional
    return has_value() ? std::optional<T>(**block_) : std::nullopt;
  }

  [[nodiscard]] bool has_value() const noexcept { return block_ && block_->has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  /// Requires a value, as `std::optional`'s operators do.
  [[nodiscard]] const T& operator*() const noexcept { return **block_; }
  [[nodiscard]] T& operator*() noexcept { return **block_; }
  [[nodiscard]] const T* operator->() const noexcept { return &**block_; }
  [[nodiscard]] T* operator->() noexcept { return &**block_; }

  template <typename... Args>
  T& emplace(Args&&... args) {
    if (block_) {
      return block_->emplace(std::forward<Args>(args)...);
    }
    block_ = std::make_unique<Block>(std::in_place, std::forward<Args>(args)...);
    return **block_;
  }
  /// Empty, releasing the heap block.
  void reset() noexcept { block_.reset(); }
  /// Empty, keeping the heap block (if any) for the next value.
  void clear() noexcept {
    if (block_) {
      block_->reset();
    }
  }
  /// When this box has no block, takes `other`'s, which is left empty without one. This box stays
  /// empty: only the block passes, never a value.
  void take_spare_block(BoxedOptional& other) noexcept {
    if (!block_ && other.block_) {
      block_ = std::move(other.block_);
      block_->reset();
    }
  }
  /// True while the box holds a heap block, with a value or kept empty; for footprint checks only.
  [[nodiscard]] bool allocated() const noexcept { return block_ != nullptr; }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (a.has_value() != b.has_value()) {
      return false;
    }
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const BoxedOptional& a, const T& b) { return a.has_value() && *a == b; }
  friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) {
      return false;
    }
    return !a.has_value() || *a == *b;
  }

 private:
  using Block = std::optional<T>;

  std::unique_ptr<Block> block_;
};

}  // namespace sorrelwick::common
