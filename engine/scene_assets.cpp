// The asset tables of a scene file (clips, pictures, textures, materials, animations): read and
// checked, and found by name for the fields that use them.
#include "engine/scene_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace hush::scene {

// Turns the asset tables of one scene file into the typed lists of data_, and gives later code a
// way from a name to an index. The local function entries does the work common to the tables: it
// finds the table, refuses bad or repeated names, numbers each entry and hands it to a callback
// that checks and stores the record. The numbers in assetNames_, the file list in assetFile_ and
// the vectors in data_ grow in step, so one index serves all three. They are members, so tables
// read by several calls join into one. assetIndex can find a name only once its table has been
// read.
void SceneReader::readAssets(const json& assets) {
  if (!assets.is_object()) refuse("assets", "expected an object of asset tables");
  checkKeys(assets, keys::assets, "assets");
  auto entries = [&](const char* kind, auto each) {
    auto it = assets.find(kind);
    // A table left out is simply empty, and its kind then gets no entry in assetNames_.
    if (it == assets.end()) return;
    std::string where = std::string("assets.") + kind;
    if (!it->is_object()) refuse(where, "expected an object of named entries");
    // Looked for before the loop, which would otherwise take the mark for an asset with an odd
    // name.
    if (auto d = it->find(kDuplicateMark); d != it->end())
      refuse(where, "duplicate name " + inQuotes(d->get<std::string>()));
    auto& names = assetNames_[kind];
    for (auto& [name, entry] : it->items()) {
      std::string at = where + "." + name;
      if (name.empty()) refuse(where, "an asset needs a name");
      if (!entry.is_object()) refuse(at, "expected an object");
      // The size is taken before the insertion, so it is the index the record is about to get. If
      // one file gives clips "a" and "b" (0 and 1), "c" in the next file becomes 2, while a second
      // "b" is not inserted and known->second, 1, leads to the file that gave the first.
      auto [known, fresh] = names.emplace(name, static_cast<int32_t>(names.size()));
      if (!fresh)
        refuse(where, "name " + inQuotes(name) + " is also given in " +
                          files_[assetFile_[kind][known->second]].label);
      assetFile_[kind].push_back(current_);
      // Each callback must push exactly one record to its vector or refuse; otherwise later names
      // would point at the wrong record.
      each(name, entry, at);
    }
  };
  entries("clips", [&](const std::string& name, const json& e, const std::string& at) {
    checkKeys(e, keys::clip, at);
    auto len = e.find("length");
    // The length has no default, unlike the sizes of pictures and textures, which stay 0 when left
    // out. The next line uses len at once and so relies on refuse not returning.
    if (len == e.end()) refuse(at, "length: missing");
    AudioClip clip{name, number(*len, at + ": length")};
    if (clip.length < 0) refuse(at + ": length", "a clip cannot be shorter than 0 s");
    data_->clips.push_back(std::move(clip));
  });
  entries("pictures", [&](const std::string& name, const json& e, const std::string& at) {
    checkKeys(e, keys::picture, at);
    Picture p{name, 0, 0, {}};
    if (auto c = e.find("caption"); c != e.end()) p.caption = string(*c, at + ": caption");
    if (auto w = e.find("width"); w != e.end()) p.width = int32(*w, at + ": width", 0, INT32_MAX);
    if (auto h = e.find("height"); h != e.end()) p.height = int32(*h, at + ": height", 0, INT32_MAX);
    data_->pictures.push_back(std::move(p));
  });
  entries("textures", [&](const std::string& name, const json& e, const std::string& at) {
    checkKeys(e, keys::texture, at);
    int width = 0, height = 0;
    WrapMode wrap = WrapMode::Repeat;
    if (auto w = e.find("width"); w != e.end()) width = int32(*w, at + ": width", 0, kMaxTextureSide);
    if (auto h = e.find("height"); h != e.end()) height = int32(*h, at + ": height", 0, kMaxTextureSide);
    // The comparison is exact, so "Repeat" is refused; without the key the texture repeats.
    if (auto m = e.find("wrapMode"); m != e.end()) {
      std::string mode = string(*m, at + ": wrapMode");
      if (mode == "repeat")
        wrap = WrapMode::Repeat;
      else if (mode == "clamp")
        wrap = WrapMode::Clamp;
      else
        refuse(at + ": wrapMode", "expected \"repeat\" or \"clamp\"");
    }
    data_->textures.emplace_back(name, width, height, wrap);
  });
  entries("materials", [&](const std::string& name, const json& e, const std::string& at) {
    checkKeys(e, keys::material, at);
    Material m(name);
    if (auto c = e.find("color"); c != e.end()) m.setColor(Material::kMainColor, color(*c, at + ": color"));
    // Named properties; "color" among the colours is the main colour again, so it may be given
    // once only.
    auto properties = [&](const char* key, auto each) {
      // Found in the material's own entry e, so the two property tables share these checks and
      // differ only in how a value is read and set.
      auto it = e.find(key);
      if (it == e.end()) return;
      std::string where = at + ": " + key;
      if (!it->is_object()) refuse(where, "expected an object of named properties");
      if (auto d = it->find(kDuplicateMark); d != it->end())
        refuse(where, "duplicate property " + inQuotes(d->get<std::string>()));
      for (auto& [property, value] : it->items()) {
        if (property.empty()) refuse(where, "a property needs a name");
        each(property, value, where + "." + property);
      }
    };
    properties("colors", [&](const std::string& property, const json& v, const std::string& where) {
      // Without "color", the main colour may be given here instead. With both, this later setColor
      // would silently replace the first value, hence the refusal.
      if (property == Material::kMainColor && e.contains("color"))
        refuse(where, "the main colour is already given by \"color\"");
      m.setColor(property, color(v, where));
    });
    properties("floats", [&](const std::string& property, const json& v, const std::string& where) {
      m.setFloat(property, number(v, where));
    });
    data_->materials.push_back(std::move(m));
  });
  entries("animations", [&](const std::string& name, const json& e, const std::string& at) {
    checkKeys(e, keys::animation, at);
    auto len = e.find("length");
    if (len == e.end()) refuse(at, "length: missing");
    AnimationClip clip{name, number(*len, at + ": length"), {}};
    if (clip.length < 0) refuse(at + ": length", "an animation cannot be shorter than 0 s");
    if (auto events = e.find("events"); events != e.end()) {
      if (!events->is_array()) refuse(at + ": events", "expected an array of {\"time\", \"operation\"}");
      for (size_t i = 0; i < events->size(); ++i) {
        const json& ev = (*events)[i];
        std::string where = at + ": events[" + std::to_string(i) + "]";
        if (!ev.is_object()) refuse(where, "expected {\"time\", \"operation\"}");
        checkKeys(ev, keys::event, where);
        // ev is const, and nlohmann's operator[] on a const object needs the key to exist, so both
        // are checked before they are read below.
        for (const char* key : {"time", "operation"})
          if (!ev.contains(key)) refuse(where, std::string(key) + ": missing");
        AnimationEvent event{number(ev["time"], where + ": time"),
                             string(ev["operation"], where + ": operation")};
        // Both ends are allowed: on a clip of 2 s, events at 0 and 2 pass and one at 2.5 is
        // refused. A clip of 0 s can only hold events at 0.
        if (event.time < 0 || event.time > clip.length)
          refuse(where + ": time",
                 "an event lies on its clip, from 0 to " + std::to_string(clip.length) + " s");
        if (event.operation.empty()) refuse(where + ": operation", "an event names an operation");
        clip.events.push_back(std::move(event));
      }
      // In time order; events at the same time keep the order written.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    data_->animations.push_back(std::move(clip));
  });
}

// Every type not named here falls through to "materials", so callers must pass an asset type only,
// as readElement does.
int32_t SceneReader::assetIndex(FieldType type, const std::string& name, const std::string& where) const {
  const char* kind = type == FieldType::Clip        ? "clips"
                     : type == FieldType::Picture   ? "pictures"
                     : type == FieldType::Texture   ? "textures"
                     : type == FieldType::Animation ? "animations"
                                                    : "materials";
  // Looked up with find, since this const method cannot add a missing kind; a kind with no table
  // and a name not in its table end in the same refusal.
  auto table = assetNames_.find(kind);
  if (table != assetNames_.end())
    if (auto it = table->second.find(name); it != table->second.end()) return it->second;
  refuse(where, "unknown " + std::string(fieldTypeWord(type)) + " " + inQuotes(name) + " (not in assets." +
                    kind + ")");
}

}  // namespace hush::scene
