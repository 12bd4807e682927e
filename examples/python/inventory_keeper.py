#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An inventory keeper: what the player carries, what it can carry, and where loot goes.

    PYTHONPATH=build/release/bindings/python python3 examples/python/inventory_keeper.py

The player description at login says who the player is and what it holds; each item then
arrives as an ObjectCreate naming its container. The keeper reads the burden against the
capacity, how full the main pack and the side packs are, and which pack takes the next item.
"""

import sorrelwick
from sorrelwick import Attribute, GameEventKind, MessageKind, PropertyInt

ME = 0x50000001  # ints and "0x50000001" texts are the same guid everywhere
PACK = 0x80000B10


def item(guid, name, container, burden, **more):
    public = {"name": name, "container": container, "encumbrance_val": burden, **more}
    return {"kind": MessageKind.ObjectCreate, "guid": guid, "item_type": 2, "public_description": public}


def main():
    world = sorrelwick.World.synthetic()
    world.handle({
        "kind": GameEventKind.PlayerDescription, "recipient": ME, "guid": ME, "name": "Ann",
        # The player's own pack holds 4 items and 2 side packs (a small pack, to show it filling).
        "properties": {"ints": [[PropertyInt.ItemsCapacity, 4], [PropertyInt.ContainersCapacity, 2]]},
        "attributes": [[Attribute.Strength, {"ranks": 10, "start": 90}]],
        "inventory": [0x80000B01, 0x80000B02, 0x80000B03, PACK, 0x80000B11],
    })
    for message in [
        item(0x80000B01, "Healing Kit", ME, 50),
        item(0x80000B02, "Bread", ME, 10),
        item(0x80000B03, "Axe", "0x50000001", 600),
        item(PACK, "Pack", ME, 100, items_capacity=24),
        item(0x80000B11, "Gem", PACK, 5),
    ]:
        world.handle(message)

    burden, capacity = world.player_encumbrance(), world.player_capacity()
    print(f"burden {burden:.0f} of {capacity:.0f} ({burden / capacity:.1%})")
    me = world.storage_usage(ME)
    print(f"main pack: {me['main_pack_items']} of {me['main_pack_capacity']} items, "
          f"side packs: {me['container_slots_used']} of {me['container_slots_capacity']}")
    pack = world.storage_usage(PACK)
    print(f"the pack: {pack['main_pack_items']} of {pack['main_pack_capacity']} items")

    # Loot comes into view on the ground; where would it go?
    for guid, name in [(0x80000C01, "Rusty Key"), (0x80000C02, "Old Coin")]:
        world.handle({"kind": MessageKind.ObjectCreate, "guid": guid, "item_type": 2,
                      "public_description": {"name": name}})
        into = world.find_non_full_pack(guid)
        print(f"{name} goes into", "nothing" if into is None else world.entity(into)["name"])
        world.handle(item(guid, name, into, 1))  # the server puts it there
        world.handle({"kind": GameEventKind.InventoryPutObjInContainer, "recipient": ME,
                      "item": guid, "container": into})


if __name__ == "__main__":
    main()
