// The feed's XML document on pugixml. Walks are iterative, so no document can run the stack out,
// and documents nested deeper than kMaxDepth are refused whole.
#include <pugixml.hpp>

#include "platform/web.h"
#include "platform/xml.h"

namespace hush {

namespace {
pugi::xml_node node(const void* h) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(h)));
}

// The root itself is not visited; its children have depth 1.
template <class Visit>
void walk(pugi::xml_node root, Visit visit) {
  // Depth first, in document order, without recursion.
  pugi::xml_node n = root.first_child();
  int depth = 1;
  while (n) {
    visit(n, depth);
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    // Climb to the nearest ancestor with a next sibling: in <a><b><c/></b><d/></a>, c at depth 3
    // leads back to b at 2, then on to d at 2. Stopping at root keeps a walk over one element out
    // of that element's own siblings.
    while (n && !n.next_sibling() && n != root) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}
}  // namespace

struct XmlDocument::Impl {
  pugi::xml_document doc;
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
XmlDocument::~XmlDocument() = default;

// load_buffer parses a private copy, so the text need not outlive the call. Either refusal leaves
// the document empty.
bool XmlDocument::loadText(std::string_view text, std::string* error) {
  impl_->doc.reset();
  pugi::xml_parse_result r = impl_->doc.load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!r) {
    impl_->doc.reset();
    if (error)
      *error =
          std::string("not well-formed XML: ") + r.description() + " at offset " + std::to_string(r.offset);
    return false;
  }
  int deepest = 0;
  // Text nodes count as a level too: <a>x</a> is 2 deep.
  walk(impl_->doc, [&](pugi::xml_node, int depth) { deepest = std::max(deepest, depth); });
  if (deepest > kMaxDepth) {
    impl_->doc.reset();
    if (error) *error = "not well-formed XML: nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  return true;
}

// Cleared before the request, so a failed fetch does not leave the previous document readable.
bool XmlDocument::loadUrl(Web& web, const std::string& url, double budgetSeconds, std::string* error) {
  impl_->doc.reset();
  auto request = web.getNow(url, budgetSeconds);
  if (!request->error().empty()) {
    if (error) *error = request->error();
    return false;
  }
  return loadText(request->text(), error);
}

bool XmlDocument::empty() const { return !impl_->doc.first_child(); }

// The nodes point into this document's tree, so another load or the document's destruction leaves
// them dangling.
std::vector<XmlNode> XmlDocument::elementsByTagName(std::string_view name) const {
  std::vector<XmlNode> out;
  walk(impl_->doc, [&](pugi::xml_node n, int) {
    if (n.type() == pugi::node_element && name == n.name()) out.push_back(XmlNode(n.internal_object()));
  });
  return out;
}

std::string XmlNode::name() const { return handle_ ? node(handle_).name() : ""; }

// An element gives an empty string even when it holds text, since that text is a child node;
// innerText gathers it.
std::string XmlNode::value() const {
  if (!handle_) return {};
  pugi::xml_node n = node(handle_);
  return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata ? n.value() : "";
}

std::string XmlNode::innerText() const {
  if (!handle_) return {};
  pugi::xml_node n = node(handle_);
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
  std::string out;
  // Joins text at every depth in document order: <a>x<b>y</b>z</a> gives xyz.
  walk(n, [&](pugi::xml_node d, int) {
    if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata) out += d.value();
  });
  return out;
}

// Without a child the result holds a null handle, which the accessors above answer with an empty
// string.
XmlNode XmlNode::firstChild() const {
  if (!handle_) return XmlNode(nullptr);
  return XmlNode(node(handle_).first_child().internal_object());
}

}  // namespace hush
