// Scripted ad networks for the manager's tests: they record every call in order and raise
// events only when a test tells them to (from whatever thread the test chooses).
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/adsdk/primary_network.h"
#include "engine/adsdk/second_network.h"

namespace fakes {

using namespace engine::adsdk;

// One log that the fakes below write to by reference, so a test can check the order of calls
// across banners, full-screen ads and both networks in a single list. It must outlive every fake
// built on it.
struct Calls {
  std::vector<std::string> list;
  void add(std::string s) { list.push_back(std::move(s)); }
  // Matches the whole entry, not a prefix: counting "second show" does not find "second show
  // lobby".
  int count(const std::string& s) const { return int(std::count(list.begin(), list.end(), s)); }
};

struct Banner : BannerView {
  Banner(Calls& c, std::string name) : calls(c), name(std::move(name)) {}
  void loadAd(const AdRequest&) override { calls.add(name + " load"); }
  void show() override { calls.add(name + " show"); }
  void hide() override { calls.add(name + " hide"); }
  void destroy() override { calls.add(name + " destroy"); }
  Calls& calls;
  std::string name;
};

struct Interstitial : InterstitialAd {
  explicit Interstitial(Calls& c) : calls(c) {}
  bool isLoaded() const override { return loaded; }
  void loadAd(const AdRequest&) override { calls.add("interstitial load"); }
  void show() override {
    calls.add("interstitial show");
    // Showing uses the ad up. loadAd only records the request, so a test sets loaded itself before
    // the next show.
    loaded = false;
  }
  Calls& calls;
  bool loaded = false;
};

struct Rewarded : RewardedAd {
  explicit Rewarded(Calls& c) : calls(c) {}
  bool isLoaded() const override { return loaded; }
  void loadAd(const AdRequest&) override { calls.add("rewarded load"); }
  void show() override {
    calls.add("rewarded show");
    loaded = false;
  }
  Calls& calls;
  bool loaded = false;
};

struct Primary : PrimaryAdNetwork {
  explicit Primary(Calls& c) : calls(c) {}
  std::unique_ptr<BannerView> createBanner(const std::string& unit, AdSize size,
                                           AdPosition pos) override {
    // The banner logs its later calls under its size and position. The unit id appears only in the
    // create entry.
    std::string name = fmt::format("{} {}", adSizeName(size), adPositionName(pos));
    calls.add(fmt::format("create {} for {}", name, unit));
    return std::make_unique<Banner>(calls, name);
  }
  std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unit) override {
    calls.add("create interstitial for " + unit);
    auto ad = std::make_unique<Interstitial>(calls);
    // The caller owns the ad. This plain pointer lets a test reach it, is valid only while the
    // caller keeps the ad, and moves to the newest one on each create.
    interstitial = ad.get();
    return ad;
  }
  std::unique_ptr<RewardedAd> createRewarded(const std::string& unit) override {
    calls.add("create rewarded for " + unit);
    auto ad = std::make_unique<Rewarded>(calls);
    rewarded = ad.get();
    return ad;
  }
  TestUnits testUnits() const override {
    return {"test-banner", "test-interstitial", "test-rewarded"};
  }
  Calls& calls;
  Interstitial* interstitial = nullptr;
  Rewarded* rewarded = nullptr;
};

struct Second : SecondAdNetwork {
  explicit Second(Calls& c) : calls(c) {}
  void addListener(std::shared_ptr<SecondNetworkListener> l) override {
    calls.add("second listen");
    // Held weakly, so the fake never keeps a listener alive after its owner lets go.
    listeners.push_back(l);
  }
  // Starting does not make the network ready; a test sets ready by hand.
  void initialize(const std::string& gameId, bool testMode) override {
    calls.add(fmt::format("second start {} {}", gameId, testMode ? "test" : "live"));
  }
  bool isReady() const override { return ready; }
  void show(const std::string& placement) override { calls.add("second show " + placement); }
  template <typename Fn>
  void raise(Fn&& fn) {
    // Runs fn on the calling thread for each listener still alive and skips those already gone.
    // The locked pointer keeps the listener alive until fn returns.
    for (auto& w : listeners)
      if (auto l = w.lock()) fn(*l);
  }
  Calls& calls;
  bool ready = false;
  std::vector<std::weak_ptr<SecondNetworkListener>> listeners;
};

}  // namespace fakes
