#pragma once
// The ad settings file: the unit identifiers, the banner keyword and the local service's
// configuration, as one small JSON object (assets/settings/ads.json):
//
//   { "fullScreenUnit": "house-test/full-screen", "rewardedUnit": "house-test/rewarded",
//     "bannerUnit": "house-test/banner", "bannerKeyword": "city bus",
//     "service": "fill=0.9,delay=1.5,errors=0.05" }
//
// Every key is optional. Other keys are kept for whoever reads them (other settings share the
// file); a known key with a bad value is reported with the file, its JSON pointer and the value,
// and keeps its default. A missing or broken file gives the defaults after one log line.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/ads/local.h"

namespace engine {

class Engine;

struct AdSettings {
  AdUnits units = LocalAdService::testUnits();  // what the screens ask with
  std::optional<LocalAdConfig> service;         // "service": empty when the file has none
  std::map<std::string, std::string> extra;     // other top-level keys with text values
};

// Reads `text` as the file `fileName` (for messages). Each problem found is one line in
// *problems ("FILE: /bannerKeyword: must be a text, got 5"); the result holds the rest.
AdSettings parseAdSettings(std::string_view text, std::string_view fileName,
                           std::vector<std::string>* problems);
// Reads the file at `path`; every problem is logged as one line.
AdSettings loadAdSettings(const std::string& path);

// The units the screens of `engine` ask with: those of the AdSettings provided to it
// (Engine::provide<AdSettings>), else the local service's test units.
AdUnits adUnits(const Engine& engine);

}  // namespace engine
