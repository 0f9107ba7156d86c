#include "online/cross_promo_icon.h"

#include "platform/rendering.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(CrossPromoIcon, 0) {
  HUSH_FIELD(CrossPromoIcon, url);
  HUSH_FIELD(CrossPromoIcon, packageName);
  HUSH_FIELD(CrossPromoIcon, crossPromoIconImage);
  HUSH_FIELD(CrossPromoIcon, zelServer);
  HUSH_FIELD(CrossPromoIcon, hasTexture);
  HUSH_OP(CrossPromoIcon, CrossPromoClick);
}

void CrossPromoIcon::start() {
  hasTexture = false;
  zelServer = component<ZelAdsServer>();
  startRoutine(GetPackages());
}

Routine CrossPromoIcon::GetPackages() {
  co_await seconds(6);
  packageName = zelServer ? zelServer->GetIconPackage() : std::string();
  log("PN " + packageName);
  co_await seconds(1);
  // The feed's text is one value in the address, whatever it holds.
  url = url + percentEncode(packageName) + ".png";
  log("FINAL URL " + url);
  if (url.find("com.") != std::string::npos) startRoutine(GetIcon());
}

Routine CrossPromoIcon::GetIcon() {
  PngLimits limits;
  limits.maxWidth = limits.maxHeight = kMaxIconSide;
  auto www = world().web().getImage(url, limits);
  WebRequest* request = www.get();
  log("IMAGE GET BeFORE");
  co_await until([request] { return request->isDone(); });
  log("IMAGE GET");
  // A failed request has no headers (see WebRequest::finish); its reason is worth a line, as the
  // scan below would only find no PNG.
  if (!request->error().empty()) log("icon from " + url + " not fetched: " + request->error());
  for (auto& [name, value] : request->responseHeaders())
    if (value.find("image/png") != std::string::npos) hasTexture = true;
  // Asked every time, as the icon shows only while the network answers.
  bool connected = HasConnection();
  if (!connected || !hasTexture || !crossPromoIconImage) co_return;
  std::string why;
  auto texture = request->texture(&why);
  if (!texture) {
    log("icon from " + url + " not shown: " + why);
    co_return;
  }
  crossPromoIconImage->texture = texture;
  crossPromoIconImage->setEnabled(true);
  log("icon shown from " + url + " (" + std::to_string(texture->width()) + " x " +
      std::to_string(texture->height()) + ")");
}

bool CrossPromoIcon::HasConnection() {
  std::string why;
  return world().web().resolveHost(std::string(settings::kLookupHost), kLookupTimeoutSeconds, &why);
}

void CrossPromoIcon::CrossPromoClick() {
  world().app().openURL("https://" + std::string(settings::kStoreHost) +
                        "/store/apps/details?id=" + percentEncode(packageName));
}

}  // namespace hush
