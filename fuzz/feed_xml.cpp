// The cross-promotion feed's XML: any text is refused with a reason (and leaves the document
// empty) or gives elements whose names and texts can be read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  XmlDocument doc;
  std::string error;
  if (!doc.loadText(text, &error)) {
    if (error.empty() || !doc.empty()) __builtin_trap();
    return 0;
  }
  for (const char* name : {"crosspromoId", "feed", "entry"})
    for (const XmlNode& node : doc.elementsByTagName(name)) {
      (void)node.name();
      (void)node.value();
      (void)node.innerText();
      if (XmlNode child = node.firstChild()) (void)child.innerText();
    }
  return 0;
}
