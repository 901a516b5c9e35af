/*
 * Runs two ad networks behind one set of show, hide and request operations. onStart creates the
 * primary network's ads and schedules their first requests, then a coroutine brings up the second
 * network, whose videos stand in for a missing interstitial and go first for rewarded ads. Events
 * from both networks pass through handOff, so their handlers run on the main thread and can touch
 * the manager's state there. Showing an ad that isn't loaded requests it for a later call instead
 * of waiting. The reward flags tie the rest together: RewardAmount reads them, and a completed
 * rewarded ad clears them through RewardGiven.
 */
#include "ads/AdvixManager.h"

#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "engine/adsdk/ad_services.h"
#include "engine/core/log.h"

using engine::adsdk::AdPosition;
using engine::adsdk::AdRequest;
using engine::adsdk::AdSize;
using engine::adsdk::ShowResult;

namespace {

// Gives null when the id resolves to null or to an object of another type; the queued task in
// handOff then drops its event.
AdvixManager* resolveManager(engine::HandleId id) {
  return dynamic_cast<AdvixManager*>(engine::handles::resolve(id));
}

// Wraps a handler for a network event: the network's call (on its own thread) only queues the
// event; the handler runs when the main thread drains the queue, if the manager still exists.
template <typename... P>
std::function<void(P...)> handOff(const AdvixManager& m, void (AdvixManager::*handler)(P...)) {
  // The returned function shares ownership of the queue, so the queue lives as long as a network
  // holds the callback. It captures the manager's id rather than its address, since an event can
  // arrive or be drained after the manager is gone.
  std::shared_ptr<engine::adsdk::MainThreadQueue> queue = engine::adsdk::services().mainThread();
  const engine::HandleId id = m.handleId();
  return [queue, id, handler](P... args) {
    // The arguments are copied into the task by value. Handlers take references such as const
    // std::string&, and the network's string may no longer exist when the main thread runs the
    // task.
    queue->post([id, handler, ... a = std::decay_t<P>(args)] {
      if (AdvixManager* target = resolveManager(id)) (target->*handler)(a...);
    });
  };
}

}  // namespace

// The second network's listener: its calls come on the network's thread and are queued for the
// main thread like the primary network's events.
class AdvixManager::NexaListener : public engine::adsdk::SecondNetworkListener {
 public:
  // The manager is used only while the four functions are built. Afterwards the listener holds no
  // reference to it, so a network may keep the listener longer than the manager lives.
  explicit NexaListener(const AdvixManager& m)
      : onReady_(handOff(m, &AdvixManager::OnNexaAdsReady)),
        onError_(handOff(m, &AdvixManager::OnNexaAdsDidError)),
        onStart_(handOff(m, &AdvixManager::OnNexaAdsDidStart)),
        onFinish_(handOff(m, &AdvixManager::OnNexaAdsDidFinish)) {}
  void onReady(const std::string& placementId) override { onReady_(placementId); }
  void onError(const std::string& message) override { onError_(message); }
  void onStart(const std::string& placementId) override { onStart_(placementId); }
  void onFinish(const std::string& placementId, ShowResult result) override {
    onFinish_(placementId, result);
  }

 private:
  std::function<void(const std::string&)> onReady_, onError_, onStart_;
  std::function<void(const std::string&, ShowResult)> onFinish_;
};

AdvixManager::AdvixManager() {
  // The manager serves every scene: it is kept across scene loads.
  dontDestroy = true;
  // Without a current engine the services are not asked for, and the ids keep their initial
  // values.
  if (!engine::Engine::current()) return;
  const engine::adsdk::AdSettings& s = engine::adsdk::services().settings();
  GameID = s.gameId;
  videoPlacement = s.videoPlacement;
  rewardedVideoPlacement = s.rewardedVideoPlacement;
  testAds = s.testMode;
  bannerAdId1 = s.bannerUnit;
  bannerRectangle = s.rectangleUnit;
  interstitialAdId = s.interstitialUnit;
  rewardVideoAdId = s.rewardedUnit;
}

AdvixManager::~AdvixManager() = default;

engine::adsdk::PrimaryAdNetwork& AdvixManager::primaryNetwork() const {
  return engine::adsdk::services().primary();
}
engine::adsdk::SecondAdNetwork& AdvixManager::secondNetwork() const {
  return engine::adsdk::services().second();
}

// ---------------------------------------------------------------------------------------------
// Set-up and requests
// ---------------------------------------------------------------------------------------------
void AdvixManager::onStart() {
  // Set-up runs at most once per manager. A duplicate returns before setUp_ is set, so it creates
  // no ads and summary() reports setUp=0 for it.
  if (isDuplicate() || setUp_) return;
  setUp_ = true;
  engine::adsdk::PrimaryAdNetwork& network = primaryNetwork();

  // The test ids must replace the configured ones before the create calls below, which take the
  // ids as arguments. They stay in the members, so a banner created later by
  // LoadAdvixBannerAtPosition uses the test id too.
  if (testAds) {
    const engine::adsdk::TestUnits units = network.testUnits();
    bannerAdId1 = units.banner;
    bannerRectangle = units.banner;
    interstitialAdId = units.interstitial;
    rewardVideoAdId = units.rewarded;
  }

  interstitial = network.createInterstitial(interstitialAdId);
  // The handlers are attached before the first loadAd, which comes two seconds later, so no load
  // result can precede them. If creation gave null, the request and show methods test for it
  // themselves.
  if (interstitial) {
    interstitial->onAdFailedToLoad = handOff(*this, &AdvixManager::HandleOnAdFailedToLoad);
    interstitial->onAdOpening = handOff(*this, &AdvixManager::HandleOnAdOpened);
    interstitial->onAdClosed = handOff(*this, &AdvixManager::HandleOnAdClosed);
  }

  rewardedAd = network.createRewarded(rewardVideoAdId);
  if (rewardedAd) {
    rewardedAd->onAdLoaded = handOff(*this, &AdvixManager::HandleRewardedAdLoaded);
    rewardedAd->onAdFailedToLoad = handOff(*this, &AdvixManager::HandleRewardedAdFailedToLoad);
    rewardedAd->onAdOpening = handOff(*this, &AdvixManager::HandleRewardedAdOpening);
    rewardedAd->onAdFailedToShow = handOff(*this, &AdvixManager::HandleRewardedAdFailedToShow);
    rewardedAd->onUserEarnedReward = handOff(*this, &AdvixManager::HandleUserEarnedReward);
    rewardedAd->onAdClosed = handOff(*this, &AdvixManager::HandleRewardedAdClosed);
  }

  LoadAdvixBanner();
  LoadAdvixRectangle();

  // The name given here is also the one that cancelInvoke uses elsewhere to drop a pending
  // request, so the spellings must agree.
  invoke("RequestInterstitial", 2);
  invoke("RequestRewardBasedVideo", 2);

  // The wait of 3 seconds puts the second network's start after the primary requests, which are
  // due at 2 seconds.
  startRoutine(InitNexaAd(3));
}

// The banner is loaded at once but hidden, so it can appear without a fresh load when
// ShowAdvixBanner is called. If creation gives null, bannerView1 stays null and the show and hide
// operations skip it.
void AdvixManager::LoadAdvixBanner() {
  bannerView1 = primaryNetwork().createBanner(bannerAdId1, AdSize::Banner, AdPosition::TopLeft);
  if (!bannerView1) return;
  bannerView1->loadAd(AdRequest::Builder().build());
  bannerView1->hide();
}

void AdvixManager::LoadAdvixRectangle() {
  bannerView2 = primaryNetwork().createBanner(bannerRectangle, AdSize::MediumRectangle,
                                              AdPosition::BottomLeft);
  if (!bannerView2) return;
  bannerView2->loadAd(AdRequest::Builder().build());
  bannerView2->hide();
}

void AdvixManager::LoadAdvixBannerAtPosition(int adPosition) {
  // A position out of range is logged but not rejected: 7 produces the warning, and
  // adPositionFromCode below still receives 7.
  if (adPosition < 0 || adPosition > 6)
    engine::log::warn("AdvixManager: banner position {} is not one of 0..6; using the top",
                      adPosition);
  // The banner it replaces is destroyed, so it cannot stay on screen without a handle.
  if (bannerView1) bannerView1->destroy();
  bannerView1 = primaryNetwork().createBanner(bannerAdId1, AdSize::MediumRectangle,
                                              engine::adsdk::adPositionFromCode(adPosition));
  if (!bannerView1) return;
  bannerView1->loadAd(AdRequest::Builder().build());
  bannerView1->hide();
}

void AdvixManager::RequestInterstitial() {
  const AdRequest request = AdRequest::Builder().build();
  // An ad that is already loaded is kept, so a timed request that fires after a direct one has
  // succeeded does nothing.
  if (interstitial && !interstitial->isLoaded()) interstitial->loadAd(request);
}

void AdvixManager::RequestRewardBasedVideo() {
  const AdRequest request = AdRequest::Builder().build();
  if (rewardedAd && !rewardedAd->isLoaded()) rewardedAd->loadAd(request);
}

// Waits the given number of seconds, then starts the second network. GameID and testAds are read
// after the wait, so a change made in the meantime counts.
engine::Routine AdvixManager::InitNexaAd(float time) {
  co_await engine::waitSeconds(time);
  // The listener is created once and reused if the routine runs again. It is added before
  // initialize so that events raised during initialization reach it.
  if (!nexaListener_) nexaListener_ = std::make_shared<NexaListener>(*this);
  secondNetwork().addListener(nexaListener_);
  secondNetwork().initialize(GameID, testAds);
}

// ---------------------------------------------------------------------------------------------
// Operations for the screens
// ---------------------------------------------------------------------------------------------
void AdvixManager::ShowAdvixBanner() {
  if (bannerView1) bannerView1->show();
}

void AdvixManager::ShowAdvixRectangle() {
  if (bannerView2) bannerView2->show();
}

void AdvixManager::HideAdvixBanner() {
  // Both views are only hidden, not destroyed, so the show operations can bring them back.
  if (bannerView1) bannerView1->hide();
  if (bannerView2) bannerView2->hide();
}

void AdvixManager::DestroyAdvixBanner() {
  if (bannerView1) bannerView1->destroy();
  if (bannerView2) bannerView2->destroy();
}

void AdvixManager::ShowInterstitial() {
  try {
    // This test comes first, so without a primary interstitial the second network isn't tried
    // either. The exception ends in the catch below as a log line and does not reach the caller.
    if (!interstitial) throw std::runtime_error("the interstitial ad has not been created yet");
    if (interstitial->isLoaded()) {
      interstitial->show();
      // The next one is fetched while this one is on screen.
      cancelInvoke("RequestInterstitial");
      // Cancelling first leaves a single pending request, due 3 seconds from now, instead of
      // adding to an earlier one.
      invoke("RequestInterstitial", 3);
    } else if (secondNetwork().isReady()) {
      secondNetwork().show(videoPlacement);
    } else {
      // Neither network has anything to show, so this call shows nothing. The pending request is
      // replaced by an immediate one, and a later call can show the result.
      cancelInvoke("RequestInterstitial");
      RequestInterstitial();
    }
  } catch (const std::exception& e) {
    engine::log::info("Exception Generated {}", e.what());
  }
}

void AdvixManager::ShowRewardedVideo() {
  try {
    // The order is the reverse of ShowInterstitial: the second network goes first, so a missing
    // primary rewarded ad matters only when that network isn't ready.
    if (secondNetwork().isReady()) {
      secondNetwork().show(rewardedVideoPlacement);
    } else {
      if (!rewardedAd) throw std::runtime_error("the rewarded ad has not been created yet");
      if (rewardedAd->isLoaded()) {
        rewardedAd->show();
      } else {
        cancelInvoke("RequestRewardBasedVideo");
        RequestRewardBasedVideo();
      }
    }
  } catch (const std::exception& e) {
    engine::log::info("Exception Generated {}", e.what());
  }
}

bool AdvixManager::RewardedVideoReady() const {
  try {
    // Tests the same two sources as ShowRewardedVideo, so true means that a call made now would
    // find an ad to show. An exception from a network counts as not ready.
    return secondNetwork().isReady() || (rewardedAd && rewardedAd->isLoaded());
  } catch (const std::exception&) {
    return false;
  }
}

void AdvixManager::LogEvent(const std::string& Message) {
  engine::log::info("Event: {}", Message);
}

// ---------------------------------------------------------------------------------------------
// Rewards
// ---------------------------------------------------------------------------------------------
void AdvixManager::RewardAmount(int val) {
  // The flags are tested independently. With isCash and isEnergy set, a val of 50 goes to both
  // cashReward and energyReward and leaves diamondReward alone; with none of the three set, val is
  // dropped.
  if (isCash) cashReward = val;
  if (isDiamond) diamondReward = val;
  if (isEnergy) energyReward = val;
}

// Clears the pending kinds but keeps the amounts. RewardAmount must therefore run before this,
// while its flag is still set, or it stores nothing.
void AdvixManager::RewardGiven() {
  isCash = false;
  isDiamond = false;
  isEnergy = false;
  isNextLevel = false;
}

// ---------------------------------------------------------------------------------------------
// Network event handlers
// ---------------------------------------------------------------------------------------------
void AdvixManager::HandleOnAdFailedToLoad(const std::string& message) {
  (void)message;
  // Retries 2 seconds after a failure. Each failed retry comes back here, so the requests go on
  // until one loads, with the cancel keeping just one pending.
  cancelInvoke("RequestInterstitial");
  invoke("RequestInterstitial", 2);
}

void AdvixManager::HandleOnAdOpened() {
  engine::log::info("HandleAdOpened event received");
}

void AdvixManager::HandleOnAdClosed() {
  engine::log::info("HandleAdClosed event received");
}

void AdvixManager::HandleRewardedAdLoaded() {
  engine::log::info("HandleRewardedAdLoaded event received");
}

void AdvixManager::HandleRewardedAdFailedToLoad(const std::string& message) {
  engine::log::info("HandleRewardedAdFailedToLoad event received with message: {}", message);
}

void AdvixManager::HandleRewardedAdOpening() {
  engine::log::info("HandleRewardedAdOpening event received");
}

void AdvixManager::HandleRewardedAdFailedToShow(const std::string& message) {
  engine::log::info("HandleRewardedAdFailedToShow event received with message: {}", message);
}

// The network's amount and type are only logged; the stored reward amounts come from RewardAmount.
void AdvixManager::HandleUserEarnedReward(const engine::adsdk::Reward& reward) {
  engine::log::info("HandleRewardedAdRewarded event received for {} {}", reward.amount,
                    reward.type);
  RewardGiven();
}

void AdvixManager::HandleRewardedAdClosed() {
  engine::log::info("HandleRewardedAdClosed event received");
}

// The listener interface delivers this event, but nothing is recorded: readiness is asked for with
// isReady() at the moment it is needed.
void AdvixManager::OnNexaAdsReady(const std::string& placementId) {
  (void)placementId;
}
void AdvixManager::OnNexaAdsDidError(const std::string& message) {
  (void)message;
}
void AdvixManager::OnNexaAdsDidStart(const std::string& placementId) {
  (void)placementId;
}

void AdvixManager::OnNexaAdsDidFinish(const std::string& placementId, ShowResult result) {
  (void)placementId;  // a finished interstitial-fallback video counts as well
  // Only a finished video clears the reward flags; after a failed or skipped one they stay as they
  // were.
  switch (result) {
    case ShowResult::Failed:
      engine::log::warn("The ad did not finish due to an error.");
      break;
    case ShowResult::Skipped:
      engine::log::info("Nexa Rewarded Ad Skipped.");
      break;
    case ShowResult::Finished:
      engine::log::info("Nexa Rewarded Ad Finished.");
      RewardGiven();
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Engine hooks
// ---------------------------------------------------------------------------------------------
std::string AdvixManager::summary() const {
  if (!engine::Engine::current()) return {};
  engine::adsdk::AdServices& ads = engine::adsdk::services();
  // The conditions are written as 1 or 0, and an ad that was never created counts as not loaded.
  // The text begins, for example, with setUp=1 interstitialLoaded=0.
  return fmt::format("setUp={} interstitialLoaded={} rewardedLoaded={} secondReady={} shown=\"{}\"",
                     setUp_ ? 1 : 0, interstitial && interstitial->isLoaded() ? 1 : 0,
                     rewardedAd && rewardedAd->isLoaded() ? 1 : 0, ads.second().isReady() ? 1 : 0,
                     ads.overlay().describe());
}

const engine::OperationTable* AdvixManager::operations() const {
  // Built on the first call and shared by all managers. The strings are separate from the method
  // names, so renaming a method leaves the name its callers use unchanged.
  static const auto table = engine::OperationTable::of<AdvixManager>({
      {"ShowAdvixBanner", &AdvixManager::ShowAdvixBanner},
      {"ShowAdvixRectangle", &AdvixManager::ShowAdvixRectangle},
      {"HideAdvixBanner", &AdvixManager::HideAdvixBanner},
      {"ShowInterstitial", &AdvixManager::ShowInterstitial},
      {"ShowRewardedVideo", &AdvixManager::ShowRewardedVideo},
      {"DestroyAdvixBanner", &AdvixManager::DestroyAdvixBanner},
      {"LoadAdvixBannerAtPosition", &AdvixManager::LoadAdvixBannerAtPosition},
      {"LogEvent", &AdvixManager::LogEvent},
      {"RewardAmount", &AdvixManager::RewardAmount},
      {"RewardGiven", &AdvixManager::RewardGiven},
      {"RequestInterstitial", &AdvixManager::RequestInterstitial},
      {"RequestRewardBasedVideo", &AdvixManager::RequestRewardBasedVideo},
      {"LoadAdvixBanner", &AdvixManager::LoadAdvixBanner},
      {"LoadAdvixRectangle", &AdvixManager::LoadAdvixRectangle},
  });
  return &table;
}
