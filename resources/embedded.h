#pragma once
// Files of resources/bitmaps, resources/icons and resources/html (and the
// activity icons' art/activity_icons.svg) built into the program, by their
// path below resources/ ("bitmaps/splash.png", "html/start.html"). No display types: the windows turn them
// into images (core/ui/bitmaps.h), the web views serve them under the program's scheme.

#include <cstddef>
#include <span>
#include <string_view>

namespace resources {

struct EmbeddedFile {
  std::string_view name;
  std::span<const unsigned char> data;
};

// The file's bytes; empty when there is no such file.
std::span<const unsigned char> FindEmbedded(std::string_view name);
bool HasEmbedded(std::string_view name);
// Every embedded file, sorted by name.
std::span<const EmbeddedFile> AllEmbedded();

namespace detail {
extern const EmbeddedFile kFiles[];
extern const std::size_t kFileCount;
}  // namespace detail

}  // namespace resources
