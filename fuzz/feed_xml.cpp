// The cross-promotion feed's XML: any bytes either load or are refused (leaving the document
// empty), and a loaded document answers element searches and inner texts without running out of
// stack, however it nests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  XmlDocument doc;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool loaded = doc.loadText(text);
  if (!loaded && !doc.empty()) __builtin_trap();
  for (const XmlNode& n : doc.elementsByTagName("crosspromoId")) {
    std::string value = n.value() + n.firstChild().innerText();
    if (!n.value().empty()) __builtin_trap();  // an element's own value is empty
    (void)value;
  }
  return 0;
}
