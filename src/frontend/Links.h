// The addresses the screens open (settings): the developer page, the privacy policy, the store
// page of this game and the cross-promotion pages. The screens take them from here when the
// scene does not give its own; every address goes through engine::Application::openUrl, which
// passes on only http, https and store links.
#pragma once

#include <string>

namespace frontend {

struct LinkSettings {
  std::string developerPage = "https://play.google.com/store/apps/developer?id=Dino+Hunt+Games";
  std::string privacyPolicy = "https://dinohunt.games/privacy-policy";
  std::string moreGames = "https://play.google.com/store/apps/developer?id=Dino+Hunt+Games";
  std::string crossPromotion = "https://play.google.com/store/apps/details?id=com.dinohunt.safari";

  // The store's details page of the application `packageId`.
  static std::string storePage(const std::string& packageId) {
    return "market://details?id=" + packageId;
  }
  // The values in use for this process (set-up may change them).
  static LinkSettings& current() {
    static LinkSettings settings;
    return settings;
  }
};

}  // namespace frontend
