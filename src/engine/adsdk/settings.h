// Ad settings: how the local networks behave and the deployment's ad identifiers.
//
// Sources, later ones winning: the defaults below, then the command line (addCommandLineOptions),
// then the editor values of the ad manager's object. There are no built-in identifiers: the ad
// units and the second network's game identifier are empty until the deployment sets them, and
// the local networks refuse an empty unit ("Ad unit is not set"). Test mode swaps in the local
// networks' own test units, which need no identifiers.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace engine::adsdk {

enum class AdMode {
  Local,  // the local networks: latency, fill rate, events on a worker thread
  Off,    // every request fails as "No fill"
};

struct AdSettings {
  AdMode mode = AdMode::Local;

  // --- how the local networks behave ---
  float fillRate = 0.9f;                   // chance that a request fills [Limit: 0..1]
  float latency = 0.5f;                    // from a request to its answer [s of real time, >= 0]
  std::string failureMessage = "No fill";  // message of a request that does not fill
  uint64_t seed = 1;                       // seed of the fill decisions (same seed, same answers)
  float interstitialSeconds = 5.0f;  // how long an interstitial (or a video placement) plays [s]
  float rewardedSeconds = 15.0f;     // how long a rewarded ad or rewarded video plays [s]
  float refillSeconds =
      10.0f;  // second network: wait before a placement that did not fill tries again [s]
  double rewardAmount = 10;  // what a completed primary rewarded ad reports
  std::string rewardType = "coins";
  // Main thread waits each frame until the worker has answered everything due by then, so a
  // run is the same frame by frame (the answers still arrive on the worker thread).
  bool waitForWorker = true;

  // --- the deployment's identifiers (no defaults: none are built in) ---
  std::string gameId;                                    // the second network's game identifier
  std::string bannerUnit;                                // ad unit of the top banner
  std::string rectangleUnit;                             // ad unit of the medium rectangle
  std::string interstitialUnit;                          // ad unit of interstitials
  std::string rewardedUnit;                              // ad unit of rewarded ads
  std::string videoPlacement = "video";                  // second network: interstitial fallback
  std::string rewardedVideoPlacement = "rewardedVideo";  // second network: rewarded videos
  bool testMode = false;                                 // use the networks' test ads

  // Clamps out-of-range behaviour values, with a log line for each.
  void sanitize();
};

// Adds the ad options to a command line; parsed values land in `settings`, which must outlive
// the parse:
//   --ads local|off  --ads-fill-rate F  --ads-latency S  --ads-seed N  --ads-failure TEXT
//   --ads-test  --ads-game-id ID  --ads-banner-unit ID  --ads-rectangle-unit ID
//   --ads-interstitial-unit ID  --ads-rewarded-unit ID  --ads-video-placement NAME
//   --ads-rewarded-placement NAME  --ads-interstitial-seconds S  --ads-rewarded-seconds S
void addCommandLineOptions(CLI::App& cli, AdSettings& settings);

}  // namespace engine::adsdk
