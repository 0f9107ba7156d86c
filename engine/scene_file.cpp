// Scene files: the scene source the world loads from. Reading is the reader's (scene_reader.h);
// here the checked scene is built into a world: assets made, objects and components created,
// then every field assigned.
#include "engine/scene_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "engine/scene_data.h"
#include "engine/scene_document.h"
#include "engine/scene_reader.h"

namespace hush {

namespace {

using Data = SceneData;

// The files a scene's read on this thread has read so far, while it is recorded.
thread_local std::vector<std::pair<std::string, std::string>>* recording = nullptr;

// Finds and reads scene files by name, keeps the parsed result, and builds it into a world. read
// fetches the text through readNamed, returns the kept SceneData if the scene and its included
// files are unchanged, and otherwise parses again while a thread-local list records each file
// read. build then makes the assets, creates the objects with their components, and assigns the
// fields last, using Built to turn the indices of SceneData into the things just made. The kept
// scenes are guarded by keptLock_, which is not held while files are read or parsed.
struct Built {
  std::vector<Asset<const AudioClip>> clips;
  std::vector<Asset<const Picture>> pictures;
  std::vector<Asset<Texture>> textures;
  std::vector<Asset<const Material>> materials;
  std::vector<Asset<const AnimationClip>> animations;
  // At the same indices as SceneData's objects, and not owned here.
  std::vector<GameObject*> objects;
  // By object, then by place in its component list; null where addComponent gave nothing, so that
  // later places do not shift.
  std::vector<std::vector<Component*>> components;
};

// Writes only if the value holds exactly a T; otherwise the element stays as it was.
template <class T>
void put(void* element, const Data::Value& v) {
  if (auto* p = std::get_if<T>(&v)) *static_cast<T*>(element) = *p;
}

// An index of -1, or one past the table, assigns an empty handle, so a null in the file clears
// whatever the member held by default.
template <class A>
void putAsset(void* element, const Data::Value& v, const std::vector<A>& table) {
  auto* p = std::get_if<Data::AssetIndex>(&v);
  if (!p) return;
  *static_cast<A*>(element) =
      p->index >= 0 && static_cast<size_t>(p->index) < table.size() ? table[p->index] : A{};
}

// The element must really be of the C++ type that belongs to f.type: the casts from void* check
// nothing.
void assign(const FieldInfo& f, void* element, const Data::Value& v, const Built& b) {
  switch (f.type) {
    case FieldType::Bool:
      return put<bool>(element, v);
    case FieldType::Int:
      return put<int32_t>(element, v);
    case FieldType::Float:
      return put<float>(element, v);
    case FieldType::String:
      return put<std::string>(element, v);
    case FieldType::Vec3:
      return put<Vec3>(element, v);
    case FieldType::Color:
      return put<Color>(element, v);
    case FieldType::Object:
      if (auto* p = std::get_if<Data::ObjectIndex>(&v))
        *static_cast<Ref<GameObject>*>(element) =
            Ref<GameObject>(p->index >= 0 ? b.objects[p->index] : nullptr);
      return;
    case FieldType::Component:
      // A component reference has a type known only to the field, so the field's own function does
      // the assignment.
      if (auto* p = std::get_if<Data::ComponentSlot>(&v); p && f.assignComponent)
        f.assignComponent(element, p->object >= 0 ? b.components[p->object][p->component] : nullptr);
      return;
    case FieldType::Clip:
      return putAsset(element, v, b.clips);
    case FieldType::Picture:
      return putAsset(element, v, b.pictures);
    case FieldType::Texture:
      return putAsset(element, v, b.textures);
    case FieldType::Material:
      return putAsset(element, v, b.materials);
    case FieldType::Animation:
      return putAsset(element, v, b.animations);
    case FieldType::Binding:
      if (auto* p = std::get_if<Data::BindingSpec>(&v))
        *static_cast<Binding*>(element) = Binding{
            Ref<GameObject>(b.objects[p->target]), p->className, p->operation,
            p->argumentObject >= 0 ? Arg(Ref<GameObject>(b.objects[p->argumentObject])) : p->argument};
      return;
  }
}

}  // namespace

SceneFiles::SceneFiles(std::string directory, std::string below)
    : directory_(std::move(directory)), below_(std::move(below)) {
  // An empty below_ means no second folder, so the same folder is not searched twice.
  if (below_ == directory_) below_.clear();
}

bool SceneFiles::validName(std::string_view name, std::string* why) {
  auto no = [&](const char* what) {
    *why = what;
    return false;
  };
  if (name.empty()) return no("no scene name");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return no("not a scene name: it holds a control character");
  if (name.front() == '/' || name.back() == '/') return no("not a scene name under the scenes folder");
  // Takes the name apart at its slashes: "a/b" gives "a" and "b", while "a//b" gives an empty part
  // and is refused. The last part ends at name.size(), which puts start one past it and ends the
  // loop.
  for (size_t start = 0; start <= name.size();) {
    size_t slash = std::min(name.find('/', start), name.size());
    std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != part.npos)
      return no("not a scene name under the scenes folder");
    start = slash + 1;
  }
  return true;
}

bool SceneFiles::readNamed(const std::string& name, std::string* label, std::string* text,
                           std::string* error) const {
  auto fileIn = [&](const std::string& dir) {
    return dir.empty() ? name + ".json" : dir + "/" + name + ".json";
  };
  *label = fileIn(directory_);
  std::string why;
  // The name must pass before it goes into a path, as ".." in it could climb out of the folder.
  if (!validName(name, &why)) return *error = why, false;
  // directory_ comes first, so its file hides one of the same name in below_. If neither has it,
  // the label still names the file in directory_, and that is the one the error speaks of.
  for (const std::string* dir : {&directory_, &below_}) {
    if (dir == &below_ && below_.empty()) break;
    std::string file = fileIn(*dir);
    // A link in the folder may lead within it, never out of it.
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec) {
      // Only a missing file sends the search on to the next folder; any other fault ends it here,
      // so that it is not hidden by a file in below_.
      if (ec == std::errc::no_such_file_or_directory) continue;
      *label = file;
      break;  // the read below says why
    }
    std::filesystem::path root = std::filesystem::canonical(dir->empty() ? "." : *dir, ec);
    auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    // ec is tested as well, because a failed canonical returns an empty path, which every file
    // would seem to lie under.
    if (ec || r != root.end()) {
      *label = file;
      return *error = "leads outside the scenes folder", false;
    }
    *label = file;
    break;
  }
  if (!scene::readText(*label, text, error)) return false;
  // Keeps the name rather than the path, so that read can look it up again through both folders.
  if (recording) recording->emplace_back(name, *text);
  return true;
}
// The reader gets null where parseText passes this object, so it has no SceneFiles through which
// to read further scenes by name.
std::shared_ptr<const SceneData> SceneFiles::parse(std::string_view text, const std::string& label,
                                                   std::string* error) {
  return scene::readScene(text, label, label, nullptr, error);
}

std::shared_ptr<const SceneData> SceneFiles::parseText(std::string_view text, const std::string& label,
                                                       std::string* error) const {
  return scene::readScene(text, label, label, this, error);
}

std::shared_ptr<const SceneData> SceneFiles::read(const std::string& scene, std::string* error) const {
  std::string file, contents, why;
  if (!readNamed(scene, &file, &contents, &why)) {
    if (error) *error = file + ": " + why;
    return nullptr;
  }
  Kept kept;
  {
    std::lock_guard<std::mutex> lock(keptLock_);
    auto it = kept_.find(scene);
    // Copied out, so the lock can be released before the slow work of reading and comparing.
    if (it != kept_.end()) kept = it->second;
  }
  // The included files are read again, with every check a read makes, and compared whole.
  if (kept.data && kept.files.front().second == contents) {
    bool same = true;
    for (size_t i = 1; same && i < kept.files.size(); ++i) {
      std::string label, text, ignored;
      // A file that can no longer be read counts as changed, and its error is dropped: the full
      // read below reports what matters.
      same = readNamed(kept.files[i].first, &label, &text, &ignored) && text == kept.files[i].second;
    }
    if (same) return kept.data;
  }
  // Starts the list afresh with the scene itself; the reads made during the parse are added after
  // it.
  kept.files.assign(1, {scene, contents});
  // Put back after the parse, so that a read begun while another is recorded does not end that
  // recording.
  auto* outer = recording;
  recording = &kept.files;
  kept.data = scene::readScene(contents, file, scene, this, error);
  recording = outer;
  // A failed read is not stored, and an entry kept earlier stays in place.
  if (kept.data) {
    std::lock_guard<std::mutex> lock(keptLock_);
    kept_[scene] = kept;
  }
  return kept.data;
}

// Copies the assets instead of pointing into data, which read may hand out again: each build gets
// its own, and the scene stays as parsed.
void SceneFiles::build(World& world, const SceneData& data) const {
  Built b;
  for (auto& c : data.clips) b.clips.push_back(std::make_shared<const AudioClip>(c));
  for (auto& p : data.pictures) b.pictures.push_back(std::make_shared<const Picture>(p));
  for (auto& t : data.textures) b.textures.push_back(std::make_shared<Texture>(t));
  for (auto& m : data.materials) b.materials.push_back(std::make_shared<const Material>(m));
  for (auto& a : data.animations) b.animations.push_back(std::make_shared<const AnimationClip>(a));

  b.objects.reserve(data.objects.size());
  b.components.resize(data.objects.size());
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const auto& component = data.objects[i];
    // The parent must already be built, which holds because SceneData lists parents before
    // children: object 1 with parent 0 finds it in b.objects.
    GameObject& o =
        world.createObject(component.name, component.parent >= 0 ? b.objects[component.parent] : nullptr);
    o.setTag(component.tag);
    o.setLayer(component.layer);
    o.setLocalPosition(component.position);
    o.setLocalEulerAngles(component.rotation);
    o.setLocalScale(component.scale);
    // Before the components, so that those of a switched-off object never see it on.
    o.setActive(component.active);
    b.objects.push_back(&o);
    for (const auto& c : component.components) {
      Component* added = o.addComponent(*c.cls);
      if (added) added->setEnabled(c.enabled);
      // Added even when null, to keep the places that a ComponentSlot counts by.
      b.components[i].push_back(added);
    }
  }
  // Fields last: every object and component now exists, whatever the order in the file.
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const auto& component = data.objects[i];
    for (size_t k = 0; k < component.components.size(); ++k) {
      Component* c = b.components[i][k];
      if (!c) continue;
      // Only fields given in the file are listed, so the others keep the values the component was
      // created with.
      for (const auto& s : component.components[k].fields) {
        const FieldInfo& f = *s.field;
        void* member = f.member(*c);
        if (!f.array) {
          if (!s.values.empty()) assign(f, member, s.values[0], b);
          continue;
        }
        // Resized before the elements are assigned, as f.at must point at elements that exist, and
        // resizing afterwards could move them.
        f.resize(member, s.values.size());
        for (size_t e = 0; e < s.values.size(); ++e) assign(f, f.at(member, e), s.values[e], b);
      }
    }
  }
}

}  // namespace hush
