// The advertising service: the game only asks; this stand-in counts and logs the asks.
#pragma once

#include "platform/log.h"

namespace hush {

class Ads {
 public:
  explicit Ads(Log& log) : log_(log) {}
  void showInterstitial() {
    ++interstitialRequests_;
    log_.write("ads: interstitial requested");
  }
  int interstitialRequests() const { return interstitialRequests_; }

 private:
  Log& log_;
  int interstitialRequests_ = 0;
};

}  // namespace hush
