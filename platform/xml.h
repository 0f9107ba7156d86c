// The small XML document the cross-promotion feed needs: loaded from text or from an address,
// elements by name at any depth, a node's inner text. Text that is not well-formed (truncated,
// nested too deeply) is refused and the document stays empty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hush {

class Web;

class XmlNode {
 public:
  // Every text below the node, in document order; a text node's own text.
  std::string innerText() const;
  // An element's value is empty; a text node's is its text.
  std::string value() const;
  std::string name() const;
  // Empty (null) when there is none.
  XmlNode firstChild() const;
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  friend class XmlDocument;
  explicit XmlNode(const void* handle) : handle_(handle) {}
  const void* handle_ = nullptr;
};

class XmlDocument {
 public:
  static constexpr int kMaxDepth = 64;

  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the content; false (and the reason) when the text is not well-formed, and then the
  // document is empty.
  bool loadText(std::string_view text, std::string* error = nullptr);
  // Fetches the address with the web's limited GET, in the calling frame, and parses the body.
  bool loadUrl(Web& web, const std::string& url, double budgetSeconds, std::string* error = nullptr);
  bool empty() const;
  // Elements with this name at any depth, in document order.
  std::vector<XmlNode> elementsByTagName(std::string_view name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hush
