// SPDX-License-Identifier: MIT
// For the API reference only (never compiled): the namespaces of fmt and the standard library
// that the public headers specialise templates of (fmt::formatter, std::hash), so that Doxygen
// can place those specialisations.

/// The {fmt} library: the public headers specialise its `formatter` for their types.
namespace fmt {
/// Formats a value of type `T`; specialised for the libraries' types.
template <typename T, typename Char, typename Enable>
struct formatter;
}  // namespace fmt

/// The C++ standard library: the public headers specialise its `hash` for their key types.
namespace std {
/// Hashes a value of type `T`; specialised for the libraries' key types.
template <typename T>
struct hash;
}  // namespace std
