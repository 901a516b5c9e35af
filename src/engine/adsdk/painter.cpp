/*
 * Turns the overlay's views into painter calls without changing them. paintOverlay() sorts the
 * views into drawing order, then emits the fills, outlines and text of each, placed from the
 * rectangles the overlay has already laid out. The countdown line comes from countdownText().
 */
#include "engine/adsdk/painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace engine::adsdk {

namespace {
constexpr Color kCard{0.13f, 0.16f, 0.22f, 0.96f};
constexpr Color kCardEdge{0.95f, 0.75f, 0.2f, 1.0f};
constexpr Color kScreen{0.03f, 0.04f, 0.06f, 1.0f};
constexpr Color kText{1, 1, 1, 1};
constexpr Color kMuted{0.75f, 0.78f, 0.85f, 1};
constexpr Color kClose{0.3f, 0.32f, 0.38f, 1};

const char* title(const AdView& v) {
  switch (v.kind) {
    case AdViewKind::Interstitial:
      return "Interstitial ad";
    case AdViewKind::RewardedAd:
      return "Rewarded ad";
    case AdViewKind::Video:
      return v.rewarded ? "Rewarded video" : "Video ad";
    default:
      return "Ad";
  }
}
}  // namespace

std::string countdownText(const AdView& v) {
  if (!v.fullScreen() || v.remaining() <= 0) return {};
  // Rounds up, so 3.2 seconds left reads 4. The small subtraction stops 4.00005 from reading 5,
  // and the lower limit of 1 below stops a last sliver of time from reading 0.
  const int s = int(std::ceil(v.remaining() - 1e-4f));
  return fmt::format("{} in {}", v.rewarded ? "Reward" : "Closes", std::max(1, s));
}

void paintOverlay(const AdOverlay& overlay, AdPainter& p) {
  // Banners first: a full-screen ad covers them, whichever appeared first.
  std::vector<const AdView*> order;
  for (const AdView& v : overlay.views())
    if (!v.fullScreen()) order.push_back(&v);
  for (const AdView& v : overlay.views())
    if (v.fullScreen()) order.push_back(&v);
  for (const AdView* view : order) {
    const AdView& v = *view;
    const AdRect& r = v.rect;
    const std::string mark = v.test ? "Test ad" : "Ad";
    if (!v.fullScreen()) {
      // A banner 75 pixels high gets 22.5 pixel text, while a 250 pixel rectangle is held at 28.
      // The two lines sit just above and just below the middle, a fifth of a line apart.
      const float line = std::clamp(r.height * 0.3f, 10.0f, 28.0f);
      p.fill(r, kCard);
      p.outline(r, kCardEdge, 2);
      p.text({r.x, r.y + r.height / 2 - line * 1.1f, r.width, line}, mark, line, kCardEdge);
      p.text({r.x, r.y + r.height / 2 + line * 0.1f, r.width, line}, v.unit, line * 0.8f, kMuted);
      continue;
    }
    // At a height of 720 this is 45, so the title is 90 pixels high and starts at y 252, with the
    // unit at 364.5 and the countdown at 454.5.
    const float line = std::max(16.0f, r.height / 16);
    p.fill(r, kScreen);
    p.text({r.x, r.height * 0.35f, r.width, line * 2}, title(v), line * 2, kText);
    p.text({r.x, r.height * 0.35f + line * 2.5f, r.width, line}, mark + " · " + v.unit, line,
           kMuted);
    p.text({r.x, r.height * 0.35f + line * 4.5f, r.width, line * 1.4f}, countdownText(v),
           line * 1.4f, kCardEdge);
    p.fill(v.closeRect, kClose);
    p.outline(v.closeRect, kText, 2);
    p.text(v.closeRect, "X", v.closeRect.height * 0.6f, kText);
  }
}

}  // namespace engine::adsdk
