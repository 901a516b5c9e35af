/*
 * Keeps the list of ads on screen, places them and runs their countdowns. The two show methods
 * append a view under a fresh id, laid out for the last known screen size; update() then advances
 * the full-screen countdowns and lays every view out again. A full-screen ad that runs out, is
 * closed, pressed or hidden leaves through end(), which takes the view out first and then runs its
 * stored handler. clear() is the exception and drops everything without calling handlers. Views
 * appended later count as lying on top.
 */
#include "engine/adsdk/overlay.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace engine::adsdk {

// A code outside 0..6, such as -1 or 7, becomes Top instead of being cast. A new position
// therefore needs the upper bound raised here as well as a case in layout().
AdPosition adPositionFromCode(int code) {
  return code >= 0 && code <= 6 ? static_cast<AdPosition>(code) : AdPosition::Top;
}

const char* adPositionName(AdPosition p) {
  switch (p) {
    case AdPosition::Top:
      return "top";
    case AdPosition::Bottom:
      return "bottom";
    case AdPosition::TopLeft:
      return "top-left";
    case AdPosition::TopRight:
      return "top-right";
    case AdPosition::BottomLeft:
      return "bottom-left";
    case AdPosition::BottomRight:
      return "bottom-right";
    case AdPosition::Center:
      return "centre";
  }
  return "top";
}

const char* adSizeName(AdSize s) {
  return s == AdSize::Banner ? "banner" : "medium rectangle";
}

const char* showResultName(ShowResult r) {
  switch (r) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "failed";
}

const char* adViewKindName(AdViewKind k) {
  switch (k) {
    case AdViewKind::Banner:
      return "banner";
    case AdViewKind::MediumRectangle:
      return "medium rectangle";
    case AdViewKind::Interstitial:
      return "interstitial";
    case AdViewKind::RewardedAd:
      return "rewarded ad";
    case AdViewKind::Video:
      return "video";
  }
  return "banner";
}

std::string AdView::describe() const {
  if (kind == AdViewKind::Banner || kind == AdViewKind::MediumRectangle)
    return fmt::format("{} {}", adViewKindName(kind), adPositionName(position));
  if (kind == AdViewKind::Video) return fmt::format("video \"{}\"", unit);
  return adViewKindName(kind);
}

int AdOverlay::showBanner(AdViewKind kind, std::string network, std::string unit,
                          AdPosition position, bool test) {
  AdView v;
  v.id = nextId_++;
  v.kind = kind;
  v.network = std::move(network);
  v.unit = std::move(unit);
  v.position = position;
  v.test = test;
  // The time of the latest update(), not of this call, so a view shown between two updates carries
  // the earlier one's time.
  v.shownAt = now_;
  layout(v);
  log::info("Ad shown: {}", v.describe());
  views_.push_back(std::move(v));
  return views_.back().id;
}

int AdOverlay::showFullScreen(AdViewKind kind, std::string network, std::string unit,
                              float duration, bool test, EndHandler onEnd, bool rewarded) {
  AdView v;
  v.id = nextId_++;
  v.kind = kind;
  v.network = std::move(network);
  v.unit = std::move(unit);
  v.test = test;
  v.shownAt = now_;
  // A negative duration becomes 0, and such an ad ends as completed at the next update().
  v.duration = std::max(0.0f, duration);
  v.rewarded = rewarded || kind == AdViewKind::RewardedAd;
  layout(v);
  log::info("Ad shown: {} ({:.1f} s)", v.describe(), v.duration);
  views_.push_back(std::move(v));
  // The handler is stored apart from the view, under the same id, so end() can still find it once
  // the view is erased.
  endHandlers_.emplace_back(views_.back().id, std::move(onEnd));
  return views_.back().id;
}

void AdOverlay::hide(int id) {
  auto it =
      std::find_if(views_.begin(), views_.end(), [id](const AdView& v) { return v.id == id; });
  if (it == views_.end()) return;
  // Hiding a full-screen ad counts as closing it early, so its handler still runs with false.
  // Banners have no handler and are simply erased.
  if (it->fullScreen()) {
    end(id, false);
    return;
  }
  log::info("Ad hidden: {} after {:.1f} s", it->describe(), now_ - it->shownAt);
  views_.erase(it);
}

bool AdOverlay::close(int id) {
  const AdView* v = find(id);
  if (!v || !v->fullScreen()) return false;
  end(id, false);
  return true;
}

// Searches from the back, where the newest view is. With two full-screen ads up, a press that
// misses the upper one's close control does not reach the lower one.
bool AdOverlay::pressAt(float x, float y) {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (it->fullScreen()) {
      if (!it->closeRect.contains(x, y)) return false;  // the top-most covers the rest
      end(it->id, false);
      return true;
    }
  return false;
}

// An id that is no longer in the list returns at once, so ending the same ad twice runs its
// handler only once.
void AdOverlay::end(int id, bool completed) {
  auto it =
      std::find_if(views_.begin(), views_.end(), [id](const AdView& v) { return v.id == id; });
  if (it == views_.end()) return;
  log::info("Ad closed: {} after {:.1f} s{}", it->describe(), it->elapsed,
            completed ? "" : " (closed early)");
  views_.erase(it);
  auto h = std::find_if(endHandlers_.begin(), endHandlers_.end(),
                        [id](const auto& e) { return e.first == id; });
  if (h == endHandlers_.end()) return;
  // Moved out and erased before the call, because a handler that shows another ad adds to
  // endHandlers_ and could invalidate this iterator.
  EndHandler handler = std::move(h->second);
  endHandlers_.erase(h);
  if (handler) handler(completed);  // last: it may show or hide other views
}

void AdOverlay::update(float dt, double now, int width, int height) {
  now_ = now;
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  // Ids are collected first and ended after the loop: end() erases from views_, and its handler
  // may add to it, either of which would break the iteration. If one handler already closed
  // another finished ad, end() skips that id.
  std::vector<int> finished;
  for (AdView& v : views_) {
    if (v.fullScreen()) {
      v.elapsed += std::max(0.0f, dt);
      // With a duration of 5, an elapsed time of 4.99995 already counts as done, and is then
      // raised to 5 so that remaining() gives 0.
      if (v.elapsed + 1e-4f >= v.duration) {  // steps that add up to the duration end it
        v.elapsed = std::max(v.elapsed, v.duration);
        finished.push_back(v.id);
      }
    }
    layout(v);
  }
  for (int id : finished) end(id, true);
}

// Works in pixels from the top-left corner. On a 1280x720 screen the scale is 720 / 480 = 1.5, so
// a banner is 480x75 and BottomRight puts it at x 800, y 645. The full-screen close box is 72
// pixels square at x 1196, y 12. Short sides below 480 keep a scale of 1.
void AdOverlay::layout(AdView& v) const {
  const float w = float(width_), h = float(height_);
  // Sizes in the networks' density-independent units, scaled to the screen's short side.
  const float scale = std::max(1.0f, std::min(w, h) / 480.0f);
  if (v.fullScreen()) {
    v.rect = {0, 0, w, h};
    const float c = 48 * scale;
    v.closeRect = {w - c - 8 * scale, 8 * scale, c, c};
    return;
  }
  const float bw = (v.kind == AdViewKind::Banner ? 320.0f : 300.0f) * scale;
  const float bh = (v.kind == AdViewKind::Banner ? 50.0f : 250.0f) * scale;
  float x = 0, y = 0;
  switch (v.position) {
    case AdPosition::Top:
      x = (w - bw) / 2;
      y = 0;
      break;
    case AdPosition::Bottom:
      x = (w - bw) / 2;
      y = h - bh;
      break;
    case AdPosition::TopLeft:
      x = 0;
      y = 0;
      break;
    case AdPosition::TopRight:
      x = w - bw;
      y = 0;
      break;
    case AdPosition::BottomLeft:
      x = 0;
      y = h - bh;
      break;
    case AdPosition::BottomRight:
      x = w - bw;
      y = h - bh;
      break;
    case AdPosition::Center:
      x = (w - bw) / 2;
      y = (h - bh) / 2;
      break;
  }
  v.rect = {x, y, bw, bh};
  v.closeRect = {};
}

void AdOverlay::clear() {
  std::vector<std::pair<int, EndHandler>> handlers;
  // Swapped into a local list, so the handlers are destroyed uncalled on return, when the overlay
  // is already empty. The id counter keeps running, so an id from before never matches a later
  // view.
  handlers.swap(endHandlers_);
  views_.clear();
  draw_ = nullptr;
}

// The pointer refers into views_, so use it before anything shows, hides or ends a view.
const AdView* AdOverlay::find(int id) const {
  for (const AdView& v : views_)
    if (v.id == id) return &v;
  return nullptr;
}

const AdView* AdOverlay::topFullScreen() const {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (it->fullScreen()) return &*it;
  return nullptr;
}

bool AdOverlay::anyShown(AdViewKind kind) const {
  return std::any_of(views_.begin(), views_.end(),
                     [kind](const AdView& v) { return v.kind == kind; });
}

std::string AdOverlay::describe() const {
  std::string out;
  for (const AdView& v : views_) {
    if (!out.empty()) out += "; ";
    out += v.describe();
    if (v.fullScreen()) out += fmt::format(" {:.1f} s left", v.remaining());
  }
  return out;
}

}  // namespace engine::adsdk
