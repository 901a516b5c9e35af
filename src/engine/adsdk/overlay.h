// The shown-ad overlay: what the ad networks have on screen, where, since when, and how long a
// full-screen ad has left. Main thread only.
//
// The networks put views here when an ad is shown and take them away when it is hidden, closed
// or finished. Each frame the ad services advance the countdowns (real time: ads play on while
// the game is paused) and hand presses on a close control to the full-screen ad under it. The
// drawing module draws the views through the draw hook, over everything else. Every change is
// also written to the engine log ("Ad shown: banner top-left", "Ad closed: interstitial after
// 5.0 s"), so headless runs record what was shown and for how long.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/adsdk/ad_types.h"

namespace engine::adsdk {

enum class AdViewKind { Banner, MediumRectangle, Interstitial, RewardedAd, Video };
const char* adViewKindName(AdViewKind k);  // "banner", "medium rectangle", "interstitial", ...

// Pixels, origin top-left.
struct AdRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

struct AdView {
  int id = 0;
  AdViewKind kind = AdViewKind::Banner;
  std::string network;  // "primary" or "second"
  std::string unit;     // ad unit or placement
  AdPosition position = AdPosition::Top;
  bool test = false;      // a test ad (drawn with a "Test ad" mark)
  AdRect rect;            // where it is drawn
  AdRect closeRect;       // full-screen only: the close control
  double shownAt = 0;     // engine real time when it appeared [s]
  float duration = 0;     // full-screen only: how long it plays [s]
  float elapsed = 0;      // full-screen only: how long it has played [s]
  bool rewarded = false;  // full-screen only: pays a reward when played to the end

  bool fullScreen() const { return kind >= AdViewKind::Interstitial; }
  // Seconds left on the countdown (full-screen only).
  float remaining() const { return duration > elapsed ? duration - elapsed : 0.0f; }
  // "banner top-left", "interstitial", "video \"rewardedVideo\"".
  std::string describe() const;
};

class AdOverlay {
 public:
  // completed: the countdown ran out (false: the player closed it early).
  using EndHandler = std::function<void(bool completed)>;
  using DrawHook = std::function<void(const AdOverlay&)>;

  // Puts a banner or medium rectangle on screen; returns its view id.
  int showBanner(AdViewKind kind, std::string network, std::string unit, AdPosition position,
                 bool test);
  void hide(int id);
  // Puts a full-screen ad on screen for `duration` [s] of real time; `onEnd` runs once when it
  // leaves the screen. Rewarded ads are always `rewarded`; videos when their placement pays.
  int showFullScreen(AdViewKind kind, std::string network, std::string unit, float duration,
                     bool test, EndHandler onEnd, bool rewarded = false);
  // The player pressed the close control of a full-screen ad.
  bool close(int id);
  // A press at a pixel (origin top-left): closes the top-most full-screen ad whose close
  // control is there. Returns whether it did.
  bool pressAt(float x, float y);

  // Advances the countdowns by `dt` [s], ends the ads that have run out, and lays the views
  // out for a screen of width x height pixels. `now` is the engine's real time [s].
  void update(float dt, double now, int width, int height);

  const std::vector<AdView>& views() const { return views_; }
  const AdView* find(int id) const;
  // The top-most full-screen ad, or nullptr.
  const AdView* topFullScreen() const;
  bool anyShown(AdViewKind kind) const;
  // One line per view ("banner top-left; interstitial 3.2 s left"), "" when nothing is shown.
  std::string describe() const;

  // Takes every view away without running end handlers (the networks are going away).
  void clear();

  void setDrawHook(DrawHook hook) { draw_ = std::move(hook); }
  void draw() const {
    if (draw_) draw_(*this);
  }

 private:
  void layout(AdView& v) const;
  void end(int id, bool completed);

  std::vector<AdView> views_;
  std::vector<std::pair<int, EndHandler>> endHandlers_;
  DrawHook draw_;
  int nextId_ = 1;
  double now_ = 0;
  int width_ = 1280, height_ = 720;
};

}  // namespace engine::adsdk
