// SPDX-License-Identifier: MIT
// Writes the seed corpus of the movement decoding fuzz target with the project's own packers:
//   make_movement_fuzz_seeds <corpus root>   (creates movement_decode/ inside it)
// Each seed is a movement buffer of one kind; the general-movement seeds also serve as
// interpreted motion states (the fuzz target reads every input both ways).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "sorrelwick/protocol/movement_data.hpp"

namespace fs = std::filesystem;
using namespace sorrelwick::protocol;
using sorrelwick::common::Guid;

static void write(const fs::path& path, const MovementBuffer& buffer) {
  ByteBuffer bytes;
  buffer.pack(bytes);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_movement_fuzz_seeds <corpus root>\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "movement_decode";
  fs::create_directories(dir);

  InterpretedMotionState empty;
  InterpretedMotionState style;
  style.current_style = 0x3D;
  style.flags = style.presence_flags();
  InterpretedMotionState full;
  full.current_style = 0x3D;
  full.forward_command = 0x0005;
  full.sidestep_command = 0x000F;
  full.turn_command = 0x000D;
  full.forward_speed = 1.0F;
  full.sidestep_speed = -0.5F;
  full.turn_speed = std::numeric_limits<float>::quiet_NaN();
  full.commands = {{2.0F, 0x0011, 0x8001}, {1.0F, 0x0007, 0x8002}};
  full.flags = full.presence_flags();

  write(dir / "general_empty.bin", {0, 0, 0, MovementInvalid{empty, std::nullopt}});
  write(dir / "general_style.bin", {0, 0, 0x3D, MovementInvalid{style, std::nullopt}});
  write(dir / "general_full_sticky.bin",
        {5, MovementInvalid::STICKY_OBJECT, 0x49, MovementInvalid{full, Guid{0x80001234}}});
  write(dir / "move_to_object.bin",
        {movement_types::MOVE_TO_OBJECT, 0, 0x3C,
         MoveToObject{Guid{0x80000042}, 0xA9B40019, {1, 2, 3}, {5, {0.5F, 1, 2, 3, 4, 5}}, 1.25F}});
  write(dir / "move_to_position.bin",
        {movement_types::MOVE_TO_POSITION, 0, 0, MoveToPosition{0xA9B40019, {1, 2, 3}, {0, {}}, 1.0F}});
  write(dir / "turn_to_object.bin",
        {movement_types::TURN_TO_OBJECT, 0, 0x3E, TurnToObject{Guid{7}, 1.0F, {0, 2.0F, 3.0F}}});
  write(dir / "turn_to_heading.bin", {movement_types::TURN_TO_HEADING, 0, 0x3D, TurnToHeading{{0, 1.0F, 3.14159F}}});
  return 0;
}
