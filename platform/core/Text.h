// Text helpers: log escapes, clipping, JSON nesting checks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// `text` as one line that reads back to the same bytes: a backslash becomes "\\", tab, CR and LF "\t", "\r", "\n",
// every other control character (C0, DEL) and every byte that is not part of valid UTF-8 "\xHH", the C1 controls
// and the line and paragraph separators "\u0085", "\u2028" and the like. Valid UTF-8 stays as it is.
std::string escapeLine(std::string_view text);

bool isValidUtf8(std::string_view text);

// Outside input quoted in a message: at most `max` bytes of it, escaped as above, "..." when it was cut.
std::string clipped(std::string_view text, std::size_t max = 64);

}  // namespace qv

namespace qv {

// The deepest nesting of objects and lists that the game reads from any JSON text: scene files, settings, play
// scripts, server answers. The game's own scene files stay well below it.
constexpr int kMaxJsonNesting = 64;

// "" when no object or list in the JSON `text` nests deeper than `limit`; otherwise where the first one that does
// opens ("nested deeper than 64 levels at line 3, column 17"). Looks only at brackets outside strings, so it is
// safe to run before parsing text of any shape.
std::string jsonNestingError(std::string_view text, int limit = kMaxJsonNesting);

// "" when the JSON `text` may go to the parser; otherwise what is wrong and where: a raw NUL byte (the parser takes
// the text as ending there, so "{}" NUL "junk" would pass as "{}"), or nesting deeper than `limit`. Every JSON the
// game reads goes through it first.
std::string jsonTextError(std::string_view text, int limit = kMaxJsonNesting);

}  // namespace qv
