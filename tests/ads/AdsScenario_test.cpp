// A headless run of a scene that asks for ads, played by the automation script with the
// game's command line: the ads show up on the overlay and in the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ads/AdvixManager.h"
#include "engine/adsdk/ad_services.h"
#include "engine/runner/runner.h"

namespace {

// A loading screen: asks for the ad manager as soon as it exists.
class AdLoadingScreen : public engine::Behaviour {
 public:
  // Creates the manager at scene start, so that its set-up and requests are made before the
  // script's first calls at 4 s.
  void onCreate() override { AdvixManager::Instance()->LogEvent("LoadingScreen"); }
};

struct RunResult {
  int code;
  std::string out, err, log;
  std::string overlayAtEnd;
};

// Plays one script through a whole runner and gathers the exit code, output, log and last overlay
// text. The option and set-up hooks are registered before main() parses the arguments; both hold
// the same settings object, which is how the parsed values reach install().
RunResult play(const std::string& script, std::vector<std::string> extraArgs) {
  // The process id keeps test processes running side by side from sharing a script file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("ads_scenario_" + std::to_string(::getpid()) + ".script");
  // The temporary stream closes at the end of this statement, so the script is written out before
  // the runner opens it.
  std::ofstream(path) << script;
  std::ostringstream out, err;
  engine::runner::Runner runner(out, err);
  auto settings = std::make_shared<engine::adsdk::AdSettings>();
  runner.addOptions(
      [settings](CLI::App& cli) { engine::adsdk::addCommandLineOptions(cli, *settings); });
  RunResult r;
  runner.onSetup([settings, &r](engine::Engine& e, const engine::runner::Options&) {
    auto& ads = engine::adsdk::install(e, *settings);
    // Each call overwrites the text, so after the run it holds what the last one described.
    ads.overlay().setDrawHook(
        [&r](const engine::adsdk::AdOverlay& o) { r.overlayAtEnd = o.describe(); });
    e.scenes().registerScene(
        "Loading", [] { engine::createObject("Loading")->addComponent<AdLoadingScreen>(); });
    return true;
  });
  std::vector<std::string> args{"dinohunt",    "--headless", "--script",
                                path.string(), "--seconds",  "20"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // These pointers refer into the strings of args, which must not change until main() returns.
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  engine::LogCapture log;
  r.code = runner.main(int(argv.size()), argv.data());
  r.out = out.str();
  r.err = err.str();
  r.log = log.text();
  std::filesystem::remove(path);
  return r;
}

}  // namespace

// The interstitial opens at 4 s and lasts 5.0 s, so it is gone by the check at 10 s.
// HideAdvixBanner takes the rectangle down with the banner, and only the banner is shown again at
// 11 s, which leaves it alone on the overlay at the end.
TEST(AdsScenario, AHeadlessRunShowsTheRequestedAdsAndLogsHowLongTheyStayed) {
  const std::string script = R"script(
@4s   invoke AdvixManager ShowAdvixBanner
@4s   invoke AdvixManager ShowAdvixRectangle
@4s   invoke AdvixManager ShowInterstitial
@5s   expect "Event: LoadingScreen"
@5s   expect "Ad shown: banner top-left"
@5s   expect "Ad shown: medium rectangle bottom-left"
@5s   expect "Ad shown: interstitial (5.0 s)"
@5s   expect "HandleAdOpened event received"
@10s  expect "Ad closed: interstitial after 5.0 s"
@10s  expect "HandleAdClosed event received"
@10s  invoke AdvixManager HideAdvixBanner
@11s  expect "Ad hidden: banner top-left after"
@11s  invoke AdvixManager ShowAdvixBanner
@11.5s check dump AdvixManager "shown=\"banner top-left\""
@12s  quit
)script";
  RunResult r = play(script, {"--ads-test", "--ads-latency", "0.3"});
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  EXPECT_EQ(r.overlayAtEnd, "banner top-left");
  EXPECT_NE(r.log.find("Ad closed: interstitial after 5.0 s"), std::string::npos) << r.log;
}

// Passing --ads-test as well checks that off wins over test ads.
TEST(AdsScenario, WithAdsOffTheSameRunShowsNothing) {
  const std::string script = R"script(
@4s   invoke AdvixManager ShowAdvixBanner
@4s   invoke AdvixManager ShowInterstitial
@6s   reject "Ad shown"
@6s   expect "HandleRewardedAdFailedToLoad event received with message: No fill"
@6s   quit
)script";
  RunResult r = play(script, {"--ads", "off", "--ads-test"});
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  EXPECT_EQ(r.overlayAtEnd, "");
}

// One unknown mode, one rate above 1 and one negative latency; each must end with the
// bad-arguments exit code.
TEST(AdsScenario, BadAdOptionsAreRefused) {
  for (std::vector<std::string> bad : {std::vector<std::string>{"--ads", "loud"},
                                       std::vector<std::string>{"--ads-fill-rate", "1.5"},
                                       std::vector<std::string>{"--ads-latency", "-1"}}) {
    RunResult r = play("@0 quit\n", bad);
    EXPECT_EQ(r.code, engine::runner::kExitBadArguments) << bad[0];
  }
}
