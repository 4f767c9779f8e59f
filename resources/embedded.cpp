/*
 * Looks names up by exact, case-sensitive match, scanning the table from its start.
 */
#include "resources/embedded.h"

namespace resources {

std::span<const EmbeddedFile> AllEmbedded() { return {detail::kFiles, detail::kFileCount}; }

std::span<const unsigned char> FindEmbedded(std::string_view name) {
  for (const auto& file : AllEmbedded()) {
    if (file.name == name) return file.data;
  }
  // A zero-length file also gives an empty span; HasEmbedded tells them apart.
  return {};
}

bool HasEmbedded(std::string_view name) {
  for (const auto& file : AllEmbedded()) {
    if (file.name == name) return true;
  }
  return false;
}

}  // namespace resources
