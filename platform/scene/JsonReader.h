// Reading JSON text into nlohmann::json quickly: scene files are large (the town alone is ~300 KB of numbers).
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

// The value nlohmann's own parser gives for `text` (the same types: a whole number is unsigned unless it has a
// minus, a number with a fraction or an exponent is a float; the last of a repeated key wins), read with
// rapidjson's reader, which does the scanning at several times the speed. Nothing (std::nullopt) for any text it
// does not take as surely the same value: text that is not valid JSON, nests deeper than `nestingLimit`, holds a
// NUL byte or a \u escape of a low surrogate, or a number out of a double's range; the caller then reads it the slow way, which also
// words the error.
std::optional<nlohmann::json> readJsonQuickly(const std::string& text, int nestingLimit);

// The JSON value of `text`; throws SceneError naming `where` when it is not valid JSON (or holds a NUL byte, or
// nests too deep), with the messages the scene loader has always given.
nlohmann::json parseJsonText(const std::string& text, const std::string& where);

}  // namespace qv
