#pragma once
// The rules behind the windows' layout helpers, without a display: how wide
// a list column is, how a text is shortened to fit (the placement rule is
// FitWindowPlacement of core/layout.h). The windows (core/ui/layout_ui.h) measure texts with their fonts and
// pass the measure in.

#include <functional>
#include <string>
#include <string_view>

#include "core/layout.h"

// Pixel width of a single-line text in the font the caller draws with.
using TextMeasure = std::function<int(const std::string& text)>;

// ---- list columns --------------------------------------------------------------

// A column width of -2: the column fills the rest of the list.
inline constexpr int kColumnFill = -2;

// Width in pixels of a column set to chars characters: a negative setting as
// it is; kind 2048 (centred icon) 50; else the larger of chars letters X and
// the header (24 wider with headerPadding), 30 wider each for kind 4
// (activity icon and name) or flag bit 1, plus 20.
// header is the column's header as shown (ColumnHeaderText).
int ColumnWidthForChars(int chars, const ColumnSpec& column, const std::string& header,
                        const TextMeasure& measure);

// What a column's header needs beside its text: 24 with headerPadding, 30
// more for an icon in the header (flag bit 1).
int HeaderExtraWidth(const ColumnSpec& column);

// The width a column gets from its stored width: the fill value stays, any
// other width below 1 becomes the column table's default.
int ResolveColumnWidth(int stored, int defaultWidth);

// ---- texts --------------------------------------------------------------------

// Shortens text until it fits width: while it is wider and has more than four
// characters, its last four characters become "..." (one character shorter
// each round). Counts characters, not bytes, of UTF-8 text.
std::string FitTextWithEllipsis(const std::string& text, int width, const TextMeasure& measure);

// The status bar's shortening: while the text plus 10 pixels is wider than
// width, pass by pass one more character of the given text goes, with "..."
// at its end or, with keepEnd, at its front (a long path keeps its file
// name). It ends at "..." alone even when that does not fit; a text of three
// characters or fewer is never shortened.
std::string ShortenStatusText(const std::string& text, int width, bool keepEnd, const TextMeasure& measure);

// ---- file names ----------------------------------------------------------------

// The path with a dialog's default extension: a file name without an
// extension of its own (no dot after its first character) gets "." and the
// extension (given with or without its dot); a name with one, an empty name
// or an empty extension leaves the path as it is.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);

// A text-table text as a list cell or label shows it: the menu escape "&&"
// becomes "&" (cells and plain labels show no mnemonics).
std::string StripMenuEscapes(std::string_view text);

// Number of characters (code points) of UTF-8 text and its first or last n
// characters.
std::size_t Utf8Length(std::string_view text);
std::string Utf8Head(std::string_view text, std::size_t n);
std::string Utf8Tail(std::string_view text, std::size_t n);
