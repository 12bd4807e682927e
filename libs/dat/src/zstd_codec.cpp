// SPDX-License-Identifier: MIT
#include <algorithm>
#include <memory>
#include <new>

#include <zstd.h>
#include <zstd_errors.h>

#include "archive_format.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/zstd_frame.hpp"

namespace sorrelwick::dat {

namespace {

struct DctxDeleter {
  void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
};

// One decompression context per thread: readers are shared between threads, and a context is
// costly to create for every lookup.
ZSTD_DCtx* thread_dctx() {
  thread_local std::unique_ptr<ZSTD_DCtx, DctxDeleter> ctx(ZSTD_createDCtx());
  return ctx.get();
}

// Every Zstandard block carries a header of at least 3 bytes and yields at most 128 KiB, so no
// frame of `n` bytes can expand beyond this. It keeps a forged size field from buying a huge
// allocation.
std::size_t expansion_bound(std::size_t n) {
  constexpr std::size_t kBlockMax = std::size_t{1} << 17;
  const std::size_t blocks = n / 3;
  return blocks > SIZE_MAX / kBlockMax ? SIZE_MAX : blocks * kBlockMax;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_zstd(std::span<const std::uint8_t> stored,
                                                         std::size_t capacity) {
  detail::ZstdFailure why{};
  return detail::decompress_zstd_frame(stored, capacity, why);
}

namespace {

// Decompresses one frame into `out`, which may hold anything beforehand; `Buffer` is a byte
// vector, zero-filling on growth or not.
template <class Buffer>
bool decompress_frame(std::span<const std::uint8_t> stored, std::size_t capacity, Buffer& out,
                      detail::ZstdFailure& why) {
  why = detail::ZstdFailure::Other;
  const auto failed = [&](std::size_t code) {
    if (ZSTD_isError(code) && ZSTD_getErrorCode(code) == ZSTD_error_checksum_wrong) {
      why = detail::ZstdFailure::Checksum;
    }
    return false;
  };
  ZSTD_DCtx* dctx = thread_dctx();
  if (dctx == nullptr) {
    return false;
  }
  const std::size_t limit = std::min(capacity, expansion_bound(stored.size()));
  const unsigned long long declared = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) {
    return false;
  }
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN) {
    if (declared > limit) {
      return false;
    }
    out.resize(static_cast<std::size_t>(declared));
    const std::size_t got = ZSTD_decompressDCtx(dctx, out.data(), out.size(), stored.data(), stored.size());
    if (ZSTD_isError(got)) {
      return failed(got);
    }
    out.resize(got);
    return true;
  }

  // No size in the frame header: stream into a buffer that grows up to the limit.
  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
  out.clear();
  ZSTD_inBuffer in{stored.data(), stored.size(), 0};
  std::size_t produced = 0;
  std::size_t pending = 1;  // non-zero while a frame is incomplete
  while (in.pos < in.size || pending != 0) {
    if (produced == out.size()) {
      if (out.size() >= limit) {
        // Full: only acceptable if the frame is done and nothing more would come out.
        std::uint8_t probe = 0;
        ZSTD_outBuffer o{&probe, 1, 0};
        pending = ZSTD_decompressStream(dctx, &o, &in);
        if (ZSTD_isError(pending) || o.pos != 0) {
          return failed(pending);
        }
        if (pending == 0 && in.pos == in.size) {
          break;
        }
        if (in.pos == in.size) {
          return false;  // truncated frame
        }
        continue;
      }
      out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, ZSTD_DStreamOutSize())));
    }
    ZSTD_outBuffer o{out.data() + produced, out.size() - produced, 0};
    const std::size_t before = in.pos;
    pending = ZSTD_decompressStream(dctx, &o, &in);
    if (ZSTD_isError(pending)) {
      return failed(pending);
    }
    produced += o.pos;
    if (o.pos == 0 && in.pos == before && pending != 0 && in.pos == in.size) {
      return false;  // input exhausted mid-frame
    }
  }
  out.resize(produced);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> detail::decompress_zstd_frame(std::span<const std::uint8_t> stored,
                                                                       std::size_t capacity, ZstdFailure& why) {
  std::vector<std::uint8_t> out;
  if (!decompress_frame(stored, capacity, out, why)) {
    return std::nullopt;
  }
  return out;
}

bool detail::decompress_zstd_frame_into(std::span<const std::uint8_t> stored, std::size_t capacity,
                                        std::vector<std::uint8_t>& out, ZstdFailure& why) {
  return decompress_frame(stored, capacity, out, why);
}

bool detail::decompress_zstd_frame_into(std::span<const std::uint8_t> stored, std::size_t capacity, ByteBuffer& out,
                                        ZstdFailure& why) {
  return decompress_frame(stored, capacity, out, why);
}

namespace {

struct FrameContextDeleter {
  void operator()(ZSTD_CCtx* ctx) const noexcept { ZSTD_freeCCtx(ctx); }
};

}  // namespace

std::vector<std::uint8_t> compress_zstd_frame(std::span<const std::uint8_t> payload, std::size_t prefix) {
  // The archive's level and checksum. A context per thread: creating one costs more than
  // compressing a small payload.
  constexpr int kLevel = 3;
  thread_local std::unique_ptr<ZSTD_CCtx, FrameContextDeleter> ctx(ZSTD_createCCtx());
  std::vector<std::uint8_t> out(prefix + ZSTD_compressBound(payload.size()));
  if (!ctx || ZSTD_isError(ZSTD_CCtx_reset(ctx.get(), ZSTD_reset_session_and_parameters)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, kLevel)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1))) {
    throw std::bad_alloc();  // a context that cannot be made or set up: out of memory
  }
  const std::size_t n =
      ZSTD_compress2(ctx.get(), out.data() + prefix, out.size() - prefix, payload.data(), payload.size());
  if (ZSTD_isError(n)) {
    throw std::bad_alloc();  // the output is sized by the bound: only memory can run out
  }
  out.resize(prefix + n);
  return out;
}

tl::expected<std::vector<std::uint8_t>, ZstdFrameFailure> decompress_zstd_frame_checked(
    std::span<const std::uint8_t> stored, std::size_t capacity) {
  // The frame must fill `stored` exactly: bytes after it are damage too.
  const std::size_t frame = ZSTD_findFrameCompressedSize(stored.data(), stored.size());
  if (ZSTD_isError(frame) || frame != stored.size()) {
    return tl::unexpected(ZstdFrameFailure::Damaged);
  }
  detail::ZstdFailure why{};
  std::vector<std::uint8_t> out;
  if (!decompress_frame(stored, capacity, out, why)) {
    return tl::unexpected(why == detail::ZstdFailure::Checksum ? ZstdFrameFailure::Checksum
                                                               : ZstdFrameFailure::Damaged);
  }
  return out;
}

}  // namespace sorrelwick::dat
