// SPDX-License-Identifier: MIT
#pragma once

// `sorrelwick view SESSION --serve [ADDR:]PORT [--follow]`: replays a session into a world and
// serves its live page (sorrelwick/view/server.hpp) until Ctrl-C.

#include <string>

#include "sorrelwick/view/server.hpp"

namespace sorrelwick::cli {

struct ViewServeOptions {
  std::string input = "-";
  std::string archive_path;
  std::string dat_path;
  view::ServeOptions listen;
  bool follow = false;
};

/// Without `follow`, replays the session to its end, then serves it as it stands; with `follow`,
/// serves from the start and applies each line as the file grows (standard input: as it comes).
/// Prints the page's URL as the one line on standard output. Stops on SIGINT or SIGTERM with exit
/// status 0; a malformed line stops it as `replay` would (status 1).
int run_view_serve(const ViewServeOptions& options);

}  // namespace sorrelwick::cli
