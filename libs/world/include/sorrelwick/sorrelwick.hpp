// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Everything a host needs, in one include: `World` (sorrelwick/world.hpp) and the definitions
/// its light header only names: the decoded messages a host builds, the events it reads, the
/// objects and player state behind the views, the context queries' results and the bootstrap
/// loaders with their errors. A file that only passes a `World` around can include
/// sorrelwick/world.hpp alone and compile much faster.

#include <tl/expected.hpp>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/context/world_context.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/fellowship_state.hpp"
#include "sorrelwick/world/state/trade_state.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"
