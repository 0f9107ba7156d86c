// The cross-promotion icon: some seconds after start it asks the feed for the promoted app,
// fetches that app's PNG icon from the icon server and shows it when the answer is a PNG and the
// network answers a look-up; a tap opens the app's store page.
#pragma once

#include <string>

#include "online/zel_ads_server.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace hush {

class CrossPromoIcon : public Component {
  HUSH_COMPONENT(CrossPromoIcon)
 public:
  static constexpr double kLookupTimeoutSeconds = 2;
  // An icon is small: a larger image is refused before it is decoded, and the decoding runs
  // beside the frames, never in one.
  static constexpr int kMaxIconSide = 512;

  std::string url;          // the icon server's base; the full icon address after the package step
  std::string packageName;  // as the feed gave it
  Ref<RawImage> crossPromoIconImage;
  Ref<ZelAdsServer> zelServer;  // internal: the feed on the same object
  bool hasTexture = false;

  void start() override;

  void CrossPromoClick();
  bool HasConnection();
  Routine GetPackages();
  Routine GetIcon();
};

}  // namespace hush
