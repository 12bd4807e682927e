// SPDX-License-Identifier: MIT
#pragma once

// Test data for the portal records and the legacy compression: encoders that write the records
// exactly as the game lays them out, realistic sample tables, and a small compressor for the LZ
// format. Used by the scenarios, the unit tests, the benchmarks and the fuzz seed writer; the
// library itself only ever reads these formats.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"

namespace sorrelwick::scenarios::fixtures {

using Bytes = std::vector<std::uint8_t>;

/// The data-file bytes of a UTF-8 text: ASCII as it is, anything else behind a UTF-8 mark, so
/// that decoding gives the text back.
[[nodiscard]] Bytes encode_text(std::string_view utf8);

/// A PString with a 16-bit length over `raw` bytes, as they are.
void write_pstring(dat::BinaryWriter& out, std::span<const std::uint8_t> raw);
/// A scrambled string over `raw` bytes: each byte stored with its 4-bit halves exchanged.
void write_scrambled(dat::BinaryWriter& out, std::span<const std::uint8_t> raw);

/// The record bytes of a table: its stored entries in ascending key order (a skill table's
/// retired skills are written too when it holds them), strings through `encode_text`, the
/// alignment steps counted from the table's first byte. Counts are written as the record holds
/// them, whatever its lists hold, so tables with inconsistent counts can be crafted.
[[nodiscard]] Bytes encode_skill_table(const dat::SkillTable& table);
[[nodiscard]] Bytes encode_spell_table(const dat::SpellTable& table);
[[nodiscard]] Bytes encode_xp_table(const dat::XpTable& table);

/// A SkillBase with the given texts and small distinct numbers derived from `seed`.
[[nodiscard]] dat::SkillBase sample_skill(std::string description, std::string name, std::uint32_t seed);
/// A SpellBase named `name` with the given meta spell type and matching extras.
[[nodiscard]] dat::SpellBase sample_spell(std::string name, std::uint32_t meta_spell_type, std::uint32_t seed);

/// Game-like tables: `skills` current skills (ids from 6, none of them retired ids), `spells`
/// spells with a spread of meta types and a few spell sets, and an experience table with the
/// game's 275 levels and growing costs.
[[nodiscard]] dat::SkillTable sample_skill_table(std::uint32_t skills = 40);
[[nodiscard]] dat::SpellTable sample_spell_table(std::uint32_t spells = 200);
[[nodiscard]] dat::XpTable sample_xp_table();

/// Compresses for `decompress_lrs`: a greedy matcher over the 4095-byte window taking matches of
/// 3 to 17 bytes (a 2-byte match saves nothing over two literals). The stream needs no end
/// marker: decompression stops when the size is reached. For test data only.
[[nodiscard]] Bytes compress_lrs(std::span<const std::uint8_t> data);

}  // namespace sorrelwick::scenarios::fixtures
