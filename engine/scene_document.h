// Scene text to a JSON document: a file read within its size limit, then parsed by a builder of
// our own that marks repeated keys, refuses control characters in keys, bounds the nesting and
// says where in the text a fault lies. The reader's checks start from this document.
#pragma once

#include <ios>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hush::scene {

using json = nlohmann::json;

// The builder marks an object that repeated a key with this member (nlohmann keeps the last
// value silently, which would hide an author's copy-paste slip).
inline const std::string kDuplicateMark = "\x01";

// The largest scene file, and also the most a scene and all its includes may come to.
constexpr std::streamsize kMaxFileBytes = 64 << 20;

// The text with control characters written as \xNN, for a message.
std::string printable(std::string_view s);

// What a reader takes at one place of a document, told to the builder so that it never builds the
// value of a key that the reader would refuse: such a key is kept with a null value (the reader
// refuses it by its name, as it would have with its value), and its value is read past, unbuilt.
class Shape {
 public:
  virtual ~Shape() = default;
  // Whether an object here takes `key`, given its members so far (`built`); `value` gets the
  // shape of the key's value, null for a value taken whatever it holds.
  virtual bool takes(std::string_view key, const json& built, const Shape** value) const = 0;
  // The shape of the elements of an array here (null: taken whatever they hold).
  virtual const Shape* element() const { return nullptr; }
};

// Parses `text` into `doc`; false when it is not a document we take, with the reason in
// `failure` and the place as keys and indices in `where` (empty when only the reason is known).
// With a `shape`, keys it does not take keep their place with a null value instead of theirs.
bool parseDocument(std::string_view text, json* doc, std::string* failure, std::string* where,
                   const Shape* shape = nullptr);

// Reads a whole file; false with the reason in `error`.
bool readText(const std::string& file, std::string* contents, std::string* error);

}  // namespace hush::scene
