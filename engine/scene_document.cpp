// Scene text to a JSON document: the file read within its limit, and the document builder.
#include "engine/scene_document.h"

#include "engine/regular_file.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace hush::scene {

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      static constexpr char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// Builds the document from the parser's events, as nlohmann's own builder does, and also: marks
// an object that repeated a key with kDuplicateMark (nlohmann keeps the last value silently,
// which would hide an author's copy-paste slip), refuses keys with control characters (they
// could pose as that mark, and no field is named so), bounds the nesting, and says where in the
// file a number or a syntax error is. nlohmann's callback parser would do the marking too, but
// it walks the whole parent array after every element: quadratic in the objects of one array.
// Given the reader's shape, it reads past the value of a key the reader would refuse without
// building it: a refusal must not first cost the memory of what it refuses.
class DomBuilder {
 public:
  static constexpr size_t kMaxNesting = 512;  // far beyond what 64 levels of objects need
  // Checked while reading, before the values are built: a file within its size could otherwise
  // hold millions of small objects or an array of tens of millions of elements, gigabytes once
  // built. The game's largest scene holds a few thousand of each.
  static constexpr size_t kMaxContainers = 2'000'000;  // objects and arrays in all
  static constexpr size_t kMaxElements = 1'000'000;    // of one array
  // Values of every kind in all, containers too: arrays of plain numbers stay within the counts
  // above yet come to half a gigabyte. An array field of a million points (four million values)
  // still fits.
  static constexpr size_t kMaxValues = 8'000'000;

  DomBuilder(json& root, const Shape* shape) : root_(root), rootShape_(shape) {}

  std::string failure, where;  // set when the parse stopped

  bool null() { return skipped() || place(nullptr); }
  bool boolean(bool v) { return skipped() || place(v); }
  bool number_integer(json::number_integer_t v) { return skipped() || place(v); }
  bool number_unsigned(json::number_unsigned_t v) { return skipped() || place(v); }
  bool number_float(json::number_float_t v, const std::string&) { return skipped() || place(v); }
  bool string(std::string& v) { return skipped() || place(std::move(v)); }
  bool binary(json::binary_t&) { return stop("binary values are not JSON"); }
  bool start_object(size_t) { return skippedContainer() || open(json::object()); }
  bool start_array(size_t) { return skippedContainer() || open(json::array()); }
  bool key(std::string& k) {
    if (skipDepth_ > 0) return true;
    Frame& f = frames_.back();
    f.slot = nullptr;  // a refusal names the object, not the member before
    for (unsigned char c : k)
      if (c < 0x20 || c == 0x7f) return stop("key '" + printable(k) + "' holds a control character");
    if (f.value->contains(k)) {
      if (f.duplicate.empty()) f.duplicate = k;
    }
    f.key = k;
    f.slot = &(*f.value)[k];
    f.next = nullptr;
    if (f.shape && !f.shape->takes(k, *f.value, &f.next)) skipNext_ = true;
    return true;
  }
  bool end_object() {
    if (skipDepth_ > 0) return --skipDepth_, true;
    Frame& f = frames_.back();
    if (!f.duplicate.empty()) (*f.value)[kDuplicateMark] = f.duplicate;
    frames_.pop_back();
    return true;
  }
  bool end_array() {
    if (skipDepth_ > 0) return --skipDepth_, true;
    frames_.pop_back();
    return true;
  }
  bool parse_error(size_t, const std::string& token, const nlohmann::detail::exception& e) {
    if (e.id == 406) return stop("number out of range (" + printable(token) + ")");
    // Drop nlohmann's "[json.exception.parse_error.101] " prefix: authors need the place.
    std::string what = e.what();
    if (auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
      what = what.substr(close + 2);
    failure = "malformed JSON: " + printable(what);
    return false;
  }

 private:
  struct Frame {
    json* value;
    const Shape* shape;           // what the reader takes here; null: anything
    json* slot = nullptr;         // objects: the member the next value goes to
    const Shape* next = nullptr;  // objects: the shape of that member's value
    std::string key, duplicate;
  };

  // A value the reader would refuse unseen is read past: a scalar at once, a container with
  // everything in it.
  bool skipped() {
    if (skipDepth_ > 0) return true;
    if (!skipNext_) return false;
    skipNext_ = false;
    return true;
  }
  bool skippedContainer() {
    if (skipDepth_ == 0 && !skipNext_) return false;
    skipNext_ = false;
    ++skipDepth_;
    return true;
  }

  template <class V>
  json* put(V&& v) {
    if (++values_ > kMaxValues) {
      stop("more than " + std::to_string(kMaxValues) + " values");
      return nullptr;
    }
    if (frames_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      if (f.value->size() >= kMaxElements) {
        stop("an array of more than " + std::to_string(kMaxElements) + " elements");
        return nullptr;
      }
      f.value->push_back(json(std::forward<V>(v)));
      return &f.value->back();
    }
    *f.slot = json(std::forward<V>(v));
    return f.slot;
  }
  template <class V>
  bool place(V&& v) {
    return put(std::forward<V>(v)) != nullptr;
  }
  bool open(json&& container) {
    if (frames_.size() >= kMaxNesting) return stop("nested deeper than " + std::to_string(kMaxNesting));
    if (++containers_ > kMaxContainers)
      return stop("more than " + std::to_string(kMaxContainers) + " objects and arrays");
    const Shape* shape = rootShape_;
    if (!frames_.empty()) {
      const Frame& f = frames_.back();
      shape = !f.value->is_array() ? f.next : f.shape ? f.shape->element() : nullptr;
    }
    json* at = put(std::move(container));
    if (!at) return false;
    frames_.push_back(Frame{at, shape, nullptr, nullptr, {}, {}});
    return true;
  }
  // The place in the document as keys and indices, for a message.
  std::string path() const {
    std::string p;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.value->is_array()) {
        size_t n = f.value->size();
        // Outer arrays hold the element being read as their last; the innermost one has not
        // taken it yet.
        p += "[" + std::to_string(i + 1 < frames_.size() ? n - 1 : n) + "]";
      } else if (f.slot) {
        p += (p.empty() ? "" : ".") + printable(f.key);
      }
    }
    return p;
  }
  bool stop(std::string why) {
    failure = std::move(why);
    where = path();
    return false;
  }

  json& root_;
  const Shape* rootShape_;
  std::vector<Frame> frames_;
  bool skipNext_ = false;  // the next value belongs to a key the shape does not take
  size_t skipDepth_ = 0;   // containers open within a value read past
  size_t containers_ = 0, values_ = 0;
};

}  // namespace

bool parseDocument(std::string_view text, json* doc, std::string* failure, std::string* where,
                   const Shape* shape) {
  DomBuilder builder(*doc, shape);
  json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.failure.empty()) return true;
  *failure = builder.failure;
  *where = builder.where;
  return false;
}

bool readText(const std::string& file, std::string* contents, std::string* error) {
  std::string why;
  switch (readRegularFile(file, static_cast<size_t>(kMaxFileBytes), contents, &why)) {
    case FileRead::Read:
      return true;
    case FileRead::Missing:
      return *error = "cannot open the scene file", false;
    case FileRead::TooLarge:
      return *error = "scene file too large (" + why + ")", false;
    case FileRead::NotRegular:
      return *error = "cannot open the scene file: " + why, false;
    case FileRead::Failed:
      break;
  }
  return *error = "cannot read the scene file: " + why, false;
}

}  // namespace hush::scene
