// Types shared by both ad networks' interfaces: sizes, screen positions, requests, rewards and
// the result of a finished video.
#pragma once

#include <string>
#include <string_view>

namespace engine::adsdk {

enum class AdSize { Banner, MediumRectangle };

// The primary network's screen positions (the numbers are the game's position codes).
enum class AdPosition {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6
};

// Position from its code; codes outside 0..6 give Top.
AdPosition adPositionFromCode(int code);
const char* adPositionName(AdPosition p);  // "top", "top-left", ...
const char* adSizeName(AdSize s);          // "banner", "medium rectangle"

// An ad request. The game builds them with no options; the type exists so that the calls keep
// the networks' shape (request options would go here).
class AdRequest {
 public:
  class Builder {
   public:
    AdRequest build() const { return AdRequest(); }
  };
};

// What a completed rewarded ad grants, as the network reports it.
struct Reward {
  double amount = 0;
  std::string type;
};

// How a second-network video ended.
enum class ShowResult { Failed, Skipped, Finished };
const char* showResultName(ShowResult r);

}  // namespace engine::adsdk
