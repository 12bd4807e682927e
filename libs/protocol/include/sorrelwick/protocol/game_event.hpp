// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `GameEventMessage`: the events the server wraps in a `GameEvent` message, each addressed to one
/// character. One struct per kind the world consumes, holding its payload fields in order; every
/// other kind is `IgnoredGameEvent` with its event type.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/book.hpp"
#include "sorrelwick/protocol/enchantment.hpp"
#include "sorrelwick/protocol/fellowship.hpp"
#include "sorrelwick/protocol/identify.hpp"
#include "sorrelwick/protocol/player_description.hpp"
#include "sorrelwick/protocol/vendor.hpp"

namespace sorrelwick::protocol {

/// Item guid and container type, one entry of a container's contents.
struct ContentsEntry {
  common::Guid guid;
  std::uint32_t container_type = 0;
  friend bool operator==(const ContentsEntry&, const ContentsEntry&) = default;
};

/// Payload of `ServerMessage`.
struct ServerMessageData {
  std::string text;
  std::uint32_t message_type = 0;
  friend bool operator==(const ServerMessageData&, const ServerMessageData&) = default;
};

namespace game_events {

// Like its siblings in this namespace, this is a distinct type even where fields coincide, so the
// variant can tell kinds apart by type alone. The static kind_name takes no room in an instance;
// GameEventMessage::kind_name returns it.
struct PlayerDescription {
  static constexpr std::string_view kind_name = "PlayerDescription";
  PlayerDescriptionEventData data;
  friend bool operator==(const PlayerDescription&, const PlayerDescription&) = default;
};
// An empty item list is a valid value and still names its container. Equality compares the items
// in order, so the same entries arranged differently make unequal events.
struct ViewContents {
  static constexpr std::string_view kind_name = "ViewContents";
  common::Guid container;
  std::vector<ContentsEntry> items;
  friend bool operator==(const ViewContents&, const ViewContents&) = default;
};
// Both guids have the same type, so swapping them in an aggregate initialiser still compiles; the
// order is item, then container.
struct InventoryPutObjInContainer {
  static constexpr std::string_view kind_name = "InventoryPutObjInContainer";
  common::Guid item;
  common::Guid container;
  std::uint32_t placement = 0;
  std::uint32_t container_type = 0;
  friend bool operator==(const InventoryPutObjInContainer&, const InventoryPutObjInContainer&) = default;
};
// Unlike InventoryPutObjInContainer, this has no destination field: the item guid is all the
// struct offers a handler.
struct InventoryPutObjectIn3D {
  static constexpr std::string_view kind_name = "InventoryPutObjectIn3D";
  common::Guid item;
  friend bool operator==(const InventoryPutObjectIn3D&, const InventoryPutObjectIn3D&) = default;
};
/// The wielder is the event's recipient.
struct WieldObject {
  static constexpr std::string_view kind_name = "WieldObject";
  common::Guid item;
  // Kept as a raw number that this struct neither checks nor interprets.
  std::uint32_t location = 0;
  friend bool operator==(const WieldObject&, const WieldObject&) = default;
};
// Holds the full record, whereas the remove and dispel events hold just spell and layer. Equality
// covers the full record too, so two updates that name the same spell and layer but differ in
// start_time are unequal.
struct MagicUpdateEnchantment {
  static constexpr std::string_view kind_name = "MagicUpdateEnchantment";
  Enchantment enchantment;
  friend bool operator==(const MagicUpdateEnchantment&, const MagicUpdateEnchantment&) = default;
};
struct MagicUpdateMultipleEnchantments {
  static constexpr std::string_view kind_name = "MagicUpdateMultipleEnchantments";
  MagicUpdateMultipleEnchantmentsEventData data;
  friend bool operator==(const MagicUpdateMultipleEnchantments&, const MagicUpdateMultipleEnchantments&) = default;
};
// Both halves of the name matter: with spell 10 active on layers 1 and 2, {10, 1} names the first
// entry and leaves the second alone.
struct MagicRemoveEnchantment {
  static constexpr std::string_view kind_name = "MagicRemoveEnchantment";
  EnchantmentLayer enchantment;
  friend bool operator==(const MagicRemoveEnchantment&, const MagicRemoveEnchantment&) = default;
};
// Has the same field as MagicRemoveEnchantment but is a separate alternative, so a remove and a
// dispel of the same {spell, layer} give unequal messages even under equal headers.
struct MagicDispelEnchantment {
  static constexpr std::string_view kind_name = "MagicDispelEnchantment";
  EnchantmentLayer enchantment;
  friend bool operator==(const MagicDispelEnchantment&, const MagicDispelEnchantment&) = default;
};
// Shares its payload type with MagicDispelMultipleEnchantments, so a field added to that payload
// appears in both events.
struct MagicRemoveMultipleEnchantments {
  static constexpr std::string_view kind_name = "MagicRemoveMultipleEnchantments";
  MagicDispelMultipleEnchantmentsEventData data;
  friend bool operator==(const MagicRemoveMultipleEnchantments&, const MagicRemoveMultipleEnchantments&) = default;
};
struct MagicDispelMultipleEnchantments {
  static constexpr std::string_view kind_name = "MagicDispelMultipleEnchantments";
  MagicDispelMultipleEnchantmentsEventData data;
  friend bool operator==(const MagicDispelMultipleEnchantments&, const MagicDispelMultipleEnchantments&) = default;
};
struct MagicPurgeEnchantments {
  static constexpr std::string_view kind_name = "MagicPurgeEnchantments";
  std::uint32_t value = 0;  ///< as received; the purge applies to the event's recipient
  friend bool operator==(const MagicPurgeEnchantments&, const MagicPurgeEnchantments&) = default;
};
// Has the same shape as MagicPurgeEnchantments, so a handler serving both must branch on the
// struct type to know which purge arrived.
struct MagicPurgeBadEnchantments {
  static constexpr std::string_view kind_name = "MagicPurgeBadEnchantments";
  std::uint32_t value = 0;  ///< as received; the purge applies to the event's recipient
  friend bool operator==(const MagicPurgeBadEnchantments&, const MagicPurgeBadEnchantments&) = default;
};
// There is no layer here, so this value alone cannot name an entry in an enchantment list, which
// takes spell and layer together.
struct MagicAddSpell {
  static constexpr std::string_view kind_name = "MagicAddSpell";
  std::uint16_t spell_id = 0;
  friend bool operator==(const MagicAddSpell&, const MagicAddSpell&) = default;
};
struct MagicRemoveSpell {
  static constexpr std::string_view kind_name = "MagicRemoveSpell";
  std::uint16_t spell_id = 0;
  friend bool operator==(const MagicRemoveSpell&, const MagicRemoveSpell&) = default;
};
struct ErrorNotice {
  static constexpr std::string_view kind_name = "ErrorNotice";
  std::uint32_t code = 0;
  friend bool operator==(const ErrorNotice&, const ErrorNotice&) = default;
};
struct ServerMessage {
  static constexpr std::string_view kind_name = "ServerMessage";
  ServerMessageData data;
  friend bool operator==(const ServerMessage&, const ServerMessage&) = default;
};
// Has the same layout as ErrorNotice. The bare code does not say which of the two it came from, so
// keep the type or kind_name with it when passing it on.
struct StatusNotice {
  static constexpr std::string_view kind_name = "StatusNotice";
  std::uint32_t code = 0;
  friend bool operator==(const StatusNotice&, const StatusNotice&) = default;
};
struct IdentifyObjectResponse {
  static constexpr std::string_view kind_name = "IdentifyObjectResponse";
  IdentifyObjectResponseEventData data;
  friend bool operator==(const IdentifyObjectResponse&, const IdentifyObjectResponse&) = default;
};
struct CloseGroundContainer {
  static constexpr std::string_view kind_name = "CloseGroundContainer";
  common::Guid container;
  friend bool operator==(const CloseGroundContainer&, const CloseGroundContainer&) = default;
};
struct UpdateHealth {
  static constexpr std::string_view kind_name = "UpdateHealth";
  common::Guid guid;
  // Not clamped by this struct. Equality is plain float comparison: 0.0 equals -0.0, and an event
  // holding NaN is unequal even to itself.
  float health_fraction = 0.0F;
  friend bool operator==(const UpdateHealth&, const UpdateHealth&) = default;
};
struct FellowshipFullUpdate {
  static constexpr std::string_view kind_name = "FellowshipFullUpdate";
  FellowshipFullUpdateEventData data;
  friend bool operator==(const FellowshipFullUpdate&, const FellowshipFullUpdate&) = default;
};
// With no fields, the arrival of this alternative is the whole content. Two instances always
// compare equal, so just the message header can tell two such events apart.
struct FellowshipDisband {
  static constexpr std::string_view kind_name = "FellowshipDisband";
  friend bool operator==(const FellowshipDisband&, const FellowshipDisband&) = default;
};
// Carries a single member record where FellowshipFullUpdate carries a vector of them; match it by
// data.member.guid, as it has no position.
struct FellowshipUpdateFellow {
  static constexpr std::string_view kind_name = "FellowshipUpdateFellow";
  FellowshipUpdateFellowEventData data;
  friend bool operator==(const FellowshipUpdateFellow&, const FellowshipUpdateFellow&) = default;
};
struct FellowshipQuit {
  static constexpr std::string_view kind_name = "FellowshipQuit";
  // Separate from the header's recipient: nothing in these types makes the two guids equal, so
  // read the member from here.
  common::Guid member;
  friend bool operator==(const FellowshipQuit&, const FellowshipQuit&) = default;
};
struct FellowshipDismiss {
  static constexpr std::string_view kind_name = "FellowshipDismiss";
  common::Guid member;
  friend bool operator==(const FellowshipDismiss&, const FellowshipDismiss&) = default;
};
struct FellowshipNoticeOne {
  static constexpr std::string_view kind_name = "FellowshipNoticeOne";
  friend bool operator==(const FellowshipNoticeOne&, const FellowshipNoticeOne&) = default;
};
// Empty like FellowshipNoticeOne, so the type is the sole difference between the two; merging them
// would lose it.
struct FellowshipNoticeTwo {
  static constexpr std::string_view kind_name = "FellowshipNoticeTwo";
  friend bool operator==(const FellowshipNoticeTwo&, const FellowshipNoticeTwo&) = default;
};
// Two guids of one type again: initiator comes first, and the compiler will not catch a swap.
struct RegisterTrade {
  static constexpr std::string_view kind_name = "RegisterTrade";
  common::Guid initiator;
  common::Guid partner;
  friend bool operator==(const RegisterTrade&, const RegisterTrade&) = default;
};
struct CloseTrade {
  static constexpr std::string_view kind_name = "CloseTrade";
  friend bool operator==(const CloseTrade&, const CloseTrade&) = default;
};
// Names no party, unlike AcceptTrade, DeclineTrade and ResetTrade, which each carry a guid.
struct ClearTradeAcceptance {
  static constexpr std::string_view kind_name = "ClearTradeAcceptance";
  friend bool operator==(const ClearTradeAcceptance&, const ClearTradeAcceptance&) = default;
};
struct AddToTrade {
  static constexpr std::string_view kind_name = "AddToTrade";
  common::Guid item;
  std::uint32_t side = 0;  ///< 1: the player's side
  friend bool operator==(const AddToTrade&, const AddToTrade&) = default;
};
// AcceptTrade, DeclineTrade and ResetTrade have identical fields, so the struct type alone tells
// what happened; passing on just the guid drops that.
struct AcceptTrade {
  static constexpr std::string_view kind_name = "AcceptTrade";
  common::Guid guid;
  friend bool operator==(const AcceptTrade&, const AcceptTrade&) = default;
};
struct DeclineTrade {
  static constexpr std::string_view kind_name = "DeclineTrade";
  common::Guid guid;
  friend bool operator==(const DeclineTrade&, const DeclineTrade&) = default;
};
struct ResetTrade {
  static constexpr std::string_view kind_name = "ResetTrade";
  common::Guid guid;
  friend bool operator==(const ResetTrade&, const ResetTrade&) = default;
};
struct TradeFailure {
  static constexpr std::string_view kind_name = "TradeFailure";
  common::Guid item;
  std::uint32_t reason = 0;
  friend bool operator==(const TradeFailure&, const TradeFailure&) = default;
};
struct ApproachVendor {
  static constexpr std::string_view kind_name = "ApproachVendor";
  ApproachVendorEventData data;
  friend bool operator==(const ApproachVendor&, const ApproachVendor&) = default;
};
struct BookDataResponse {
  static constexpr std::string_view kind_name = "BookDataResponse";
  BookDataResponseEventData data;
  friend bool operator==(const BookDataResponse&, const BookDataResponse&) = default;
};
// data.page_index is signed and can be negative, so test it before using it as a vector subscript:
// -1 converted to std::size_t becomes the largest possible index.
struct BookPageDataResponse {
  static constexpr std::string_view kind_name = "BookPageDataResponse";
  BookPageDataResponseEventData data;
  friend bool operator==(const BookPageDataResponse&, const BookPageDataResponse&) = default;
};
/// Any event kind the world does not consume (chat, combat notices, ...), by its event type.
struct IgnoredGameEvent {
  static constexpr std::string_view kind_name = "Ignored";
  // The one thing kept from an ignored event; its payload is not stored, so it cannot be decoded
  // later from this value. It takes part in equality, so ignored events of different types are
  // unequal. Log this number as well as the kind name, which is "Ignored" for them all.
  std::uint32_t event_type = 0;
  friend bool operator==(const IgnoredGameEvent&, const IgnoredGameEvent&) = default;
};

}  // namespace game_events

/// The header of a game event.
struct GameEventHeader {
  /// The character the event concerns (for `WieldObject`, the wielder).
  common::Guid recipient;
  friend bool operator==(const GameEventHeader&, const GameEventHeader&) = default;
};

/// A game event: its header and one of the kinds.
struct GameEventMessage {
  using Kind = std::variant<
      game_events::PlayerDescription, game_events::ViewContents, game_events::InventoryPutObjInContainer,
      game_events::InventoryPutObjectIn3D, game_events::WieldObject, game_events::MagicUpdateEnchantment,
      game_events::MagicUpdateMultipleEnchantments, game_events::MagicRemoveEnchantment,
      game_events::MagicDispelEnchantment, game_events::MagicRemoveMultipleEnchantments,
      game_events::MagicDispelMultipleEnchantments, game_events::MagicPurgeEnchantments,
      game_events::MagicPurgeBadEnchantments, game_events::MagicAddSpell, game_events::MagicRemoveSpell,
      game_events::ErrorNotice, game_events::ServerMessage, game_events::StatusNotice,
      game_events::IdentifyObjectResponse, game_events::CloseGroundContainer, game_events::UpdateHealth,
      game_events::FellowshipFullUpdate, game_events::FellowshipDisband, game_events::FellowshipUpdateFellow,
      game_events::FellowshipQuit, game_events::FellowshipDismiss, game_events::FellowshipNoticeOne,
      game_events::FellowshipNoticeTwo, game_events::RegisterTrade, game_events::CloseTrade,
      game_events::ClearTradeAcceptance, game_events::AddToTrade, game_events::AcceptTrade,
      game_events::DeclineTrade, game_events::ResetTrade, game_events::TradeFailure, game_events::ApproachVendor,
      game_events::BookDataResponse, game_events::BookPageDataResponse, game_events::IgnoredGameEvent>;

  GameEventHeader header;
  // Holds one alternative at a time. Default construction picks the first in the list,
  // PlayerDescription, and not IgnoredGameEvent, so set this explicitly. A new kind needs a static
  // kind_name, an operator== and a single entry in Kind.
  Kind event;

  /// The event as kind `T`, or null.
  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    // The pointer refers into this message, so it lasts only while the message lives and event is
    // not given another kind. T must occur exactly once in Kind or the call does not compile. On a
    // message holding WieldObject, asking for WieldObject gives its address and asking for
    // CloseTrade gives null.
    return std::get_if<T>(&event);
  }
  /// The kind's name ("WieldObject").
  [[nodiscard]] std::string_view kind_name() const noexcept {
    // The lambda receives e as a const reference, and a reference type cannot qualify a static
    // member, so remove_cvref_t strips it first. An alternative without kind_name fails to compile
    // here. The returned view refers to a string literal and so may outlive the message.
    return std::visit([](const auto& e) { return std::remove_cvref_t<decltype(e)>::kind_name; }, event);
  }

  // Compares the header, then the variant: different alternatives are unequal whatever they
  // contain, and matching ones use that struct's own operator==. The same event addressed to two
  // recipients is therefore unequal.
  friend bool operator==(const GameEventMessage&, const GameEventMessage&) = default;
};

}  // namespace sorrelwick::protocol
