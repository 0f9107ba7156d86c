#include "online/zel_ads_server.h"

#include "platform/world.h"

namespace hush {

HUSH_CLASS(ZelAdsServer, 0) {
  HUSH_FIELD(ZelAdsServer, BundleName);
  HUSH_FIELD(ZelAdsServer, Server_URL);
  HUSH_OP(ZelAdsServer, Package_Loader);
  HUSH_OP(ZelAdsServer, AddInitialiser);
}

void ZelAdsServer::start() { Package_Loader(); }

void ZelAdsServer::Package_Loader() {
  Server_URL = Server_URL + BundleName + ".xml";
  if (isInternetConnected()) {
    AddInitialiser();
  } else {
    log("Internet Not Available...");
    startRoutine(xmlLoadLocally());
  }
}

bool ZelAdsServer::isInternetConnected() const {
  // Carrier data counts: the feed is a few hundred bytes.
  return world().app().reachability() != Reachability::NotReachable;
}

void ZelAdsServer::AddInitialiser() {
  log("Internet Is Connected");
  auto www = world().web().get(Server_URL);
  log("URL is: " + Server_URL);
  startRoutine(WaitForRequest(std::move(www)));
}

Routine ZelAdsServer::WaitForRequest(std::shared_ptr<WebRequest> www) {
  WebRequest* request = www.get();
  co_await until([request] { return request->isDone(); });
  if (!request->error().empty()) {
    log("WWW Error: " + request->error());
    startRoutine(xmlLoadLocally());
  } else if (request->text().find("site-info") != std::string::npos) {
    // The feed server answers a missing file with a page of its own.
    log("URL is: " + Server_URL);
    log("No Ad File Found");
    startRoutine(xmlLoadLocally());
  } else {
    log("XML Found at : " + request->url());
    startRoutine(xmlLoading());
  }
}

Routine ZelAdsServer::xmlLoading() {
  co_await seconds(2);
  xmlAds = std::make_unique<XmlDocument>();
  // A second fetch of the same file, held in this frame; the first body only chose the path.
  std::string why;
  if (!xmlAds->loadUrl(world().web(), Server_URL, kHeldFetchSeconds, &why))
    log("xml not loaded from " + Server_URL + ": " + why);
}

Routine ZelAdsServer::xmlLoadLocally() {
  co_await seconds(2);
  std::string text;
  bool found = world().web().resource(BundleName, &text);
  xmlAds = std::make_unique<XmlDocument>();
  if (!found) co_return;
  std::string why;
  if (!xmlAds->loadText(text, &why)) log("packaged feed " + BundleName + " not read: " + why);
  log("xml Load Locally");
}

namespace {
std::string packageIn(const XmlDocument& doc) {
  auto found = doc.elementsByTagName("crosspromoId");
  if (found.empty()) return {};
  // The element's own value (empty) and the inner text of its first child, unchanged.
  return found.front().value() + found.front().firstChild().innerText();
}
}  // namespace

std::string ZelAdsServer::GetIconPackage() const {
  if (xmlAds) return packageIn(*xmlAds);
  // No load has begun yet: a slow first request is still out when the icon asks (6 s after start,
  // the request may take longer to fail), and it never asks again. The packaged copy answers
  // meanwhile, as it would after the failure.
  std::string text;
  XmlDocument packaged;
  if (!world().web().resource(BundleName, &text) || !packaged.loadText(text)) return {};
  return packageIn(packaged);
}

}  // namespace hush
