/*
 * Binds the ad settings to command-line options and brings their values into range.
 * addCommandLineOptions() only registers the options: values are written when the caller parses,
 * and an option that is not given leaves its setting alone. sanitize() applies the same limits
 * again, for values that did not come through the parser.
 */
#include "engine/adsdk/settings.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include "engine/core/log.h"

namespace engine::adsdk {

namespace {
// Tests for non-finite values first, because NaN compares false with both limits and would pass as
// in range. Those take the fallback, while a finite value takes the nearer limit: a fill rate of
// 1.5 becomes 1, but NaN becomes 0.9.
void clampValue(float& v, float lo, float hi, float fallback, const char* what) {
  if (!std::isfinite(v)) {
    log::warn("Ad settings: {} is not a number; using {}", what, fallback);
    v = fallback;
  } else if (v < lo || v > hi) {
    float c = v < lo ? lo : hi;
    log::warn("Ad settings: {} {} is out of range; using {}", what, v, c);
    v = c;
  }
}
}  // namespace

void AdSettings::sanitize() {
  clampValue(fillRate, 0.0f, 1.0f, 0.9f, "fill rate");
  clampValue(latency, 0.0f, 600.0f, 0.5f, "latency");
  clampValue(interstitialSeconds, 0.0f, 600.0f, 5.0f, "interstitial duration");
  clampValue(rewardedSeconds, 0.0f, 600.0f, 15.0f, "rewarded duration");
  // The lower limit is 0.1 rather than 0, so there is always some wait between refill tries.
  clampValue(refillSeconds, 0.1f, 3600.0f, 10.0f, "refill wait");
  // The amount has no range; only NaN or infinity is replaced.
  if (!std::isfinite(rewardAmount)) rewardAmount = 0;
}

void addCommandLineOptions(CLI::App& cli, AdSettings& s) {
  // The check below rejects other words before this callback runs, so its else branch only ever
  // sees "local".
  cli.add_option_function<std::string>(
         "--ads", [&s](const std::string& v) { s.mode = v == "off" ? AdMode::Off : AdMode::Local; },
         "Ad networks: local (default) or off (every request fails as \"No fill\")")
      ->check(CLI::IsMember({"local", "off"}))
      ->type_name("local|off");
  // The range check makes parsing fail on a value such as 1.5, where sanitize() would clamp it.
  cli.add_option("--ads-fill-rate", s.fillRate, "Chance that an ad request fills (0..1)")
      ->check(CLI::Range(0.0f, 1.0f));
  cli.add_option("--ads-latency", s.latency, "Seconds from an ad request to its answer")
      ->check(CLI::Range(0.0f, 600.0f));
  cli.add_option("--ads-seed", s.seed, "Seed of the ad networks' fill decisions");
  cli.add_option("--ads-failure", s.failureMessage, "Message of an ad request that does not fill");
  cli.add_flag("--ads-test", s.testMode, "Show the ad networks' test ads");
  cli.add_option("--ads-game-id", s.gameId, "Second ad network: game identifier");
  cli.add_option("--ads-banner-unit", s.bannerUnit, "Ad unit of the top banner");
  cli.add_option("--ads-rectangle-unit", s.rectangleUnit, "Ad unit of the medium rectangle");
  cli.add_option("--ads-interstitial-unit", s.interstitialUnit, "Ad unit of interstitials");
  cli.add_option("--ads-rewarded-unit", s.rewardedUnit, "Ad unit of rewarded ads");
  cli.add_option("--ads-video-placement", s.videoPlacement,
                 "Second ad network: placement of full-screen videos");
  cli.add_option("--ads-rewarded-placement", s.rewardedVideoPlacement,
                 "Second ad network: placement of rewarded videos");
  cli.add_option("--ads-interstitial-seconds", s.interstitialSeconds,
                 "Seconds an interstitial plays")
      ->check(CLI::Range(0.0f, 600.0f));
  cli.add_option("--ads-rewarded-seconds", s.rewardedSeconds, "Seconds a rewarded video plays")
      ->check(CLI::Range(0.0f, 600.0f));
}

}  // namespace engine::adsdk
