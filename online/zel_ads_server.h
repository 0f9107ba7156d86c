// The cross-promotion feed: a small XML file on the feed server that names the one other app the
// game promotes, with a copy packaged with the game for when the network or the file is missing.
// The icon on the same object asks it for the package identifier.
#pragma once

#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/web.h"
#include "platform/xml.h"

namespace hush {

class ZelAdsServer : public Component {
  HUSH_COMPONENT(ZelAdsServer)
 public:
  // The second fetch holds the frame: a server that stalls or trickles it costs at most this.
  static constexpr double kHeldFetchSeconds = 2;

  std::unique_ptr<XmlDocument> xmlAds;  // empty until a load begins; each load puts a new one here
  std::string BundleName;               // the feed's name on the server and as a packaged resource
  std::string Server_URL;               // the feed server's base; the full feed address after start

  void start() override;

  void Package_Loader();
  bool isInternetConnected() const;
  void AddInitialiser();
  Routine WaitForRequest(std::shared_ptr<WebRequest> www);
  Routine xmlLoading();
  Routine xmlLoadLocally();
  std::string GetIconPackage() const;
};

}  // namespace hush
