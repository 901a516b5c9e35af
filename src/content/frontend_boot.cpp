// The scenes passed through: consent panel, splash, loading screen, the panel flow's splash;
// and the pieces every screen shares (store warning, settings window).
#include <string>

#include "ads/RewardScripts.h"
#include "content/frontend_screens.h"
#include "content/frontend_ui.h"
#include "frontend/Boot.h"
#include "frontend/Common.h"
#include "frontend/Links.h"
#include "frontend/Settings.h"

namespace content {

using namespace fui;
namespace ui = engine::ui;
using engine::Object;

namespace {

// Starts a screen with its picture already in place, so whatever the caller adds comes after the
// backdrop. `variant` selects the picture.
Object* backdropCanvas(const std::string& name, int variant) {
  Object* c = canvas(name);
  backdropImage(c, variant);
  return c;
}

// Writes the same words twice: a dark copy 4 units right and 4 down, then the gold one over it.
// The order matters, since the later label covers the earlier. The box is 1.4 times the letter
// size, so a size of 110 gets a height of 154.
Object* gameTitle(Object* parent, float y, float size) {
  Object* t = rect("GameTitle", parent, centre(0, y, 900, size * 1.4f));
  label("Shadow", t, centre(4, -4, 900, size * 1.4f), "DINO HUNT", size,
        ui::TextAnchor::MiddleCenter, Color(0, 0, 0, 0.7f), true);
  label("Text", t, centre(0, 0, 900, size * 1.4f), "DINO HUNT", size, ui::TextAnchor::MiddleCenter,
        colors::kGold, true);
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------------------------
void addStoreWarning(Object* canvasObj, float x, float width, float y, float height) {
  // Anchored to the bottom centre of the canvas, so x shifts it from the middle and y lifts it
  // from the lower edge.
  Object* strip = rect("StoreWarning", canvasObj, at(0.5f, 0, x, y, width, height));
  image(strip, Color::rgb8(150, 30, 24, 235));
  // The component sits on the canvas and not on the strip, so hiding the strip does not switch off
  // the object that decides when to show it.
  auto* w = canvasObj->addComponent<frontend::StoreWarning>();
  w->strip = strip;
  w->message = label("Text", strip, centre(0, 0, width - 20, height), "", 17,
                     ui::TextAnchor::MiddleCenter, colors::kText, true);
  strip->setActive(false);
}

void offerNoVideo(Object* canvasObj) {
  Object* panel = shade("NoVideo", canvasObj);
  // On the canvas, which stays active: the free-coins step finds it there to show the panel.
  canvasObj->addComponent<No_Video_Available>()->no_Video_Panel = panel;
  Object* win = window("Window", panel, centre(0, 0, 640, 300));
  label("Text", win, at(0.5f, 1, 0, -24, 580, 150),
        "NO VIDEO RIGHT NOW\nFree coins come with a video, and none can be shown at the moment. "
        "Win missions to earn coins.",
        26, ui::TextAnchor::MiddleCenter, colors::kText, true);
  // The press goes to the canvas because `No_Video_Available`, which holds the panel, was added
  // there and not to the panel.
  button("Ok", win, at(0.5f, 0, 0, 30, 240, 70),
         {"OK", canvasObj, "cancel", {}, "", colors::kPrimary, 30});
  panel->setActive(false);
}

namespace {
// The settings window's controller page: over the key rows, opened by its tab.
void addControllerPage(Object* root, Object* body, frontend::SettingsPanel& panel) {
  // Covers the body from 128 to 520 units below its top. Key row i ends at 130 + 40*i + 38, so
  // rows 0 to 8 lie wholly beneath it; keep the two layouts in step when either changes.
  Object* page = rect("ControllerPage", body, at(1, 1, -12, -128, 358, 392));
  image(page, Color::rgb8(20, 32, 26));  // the window's own colour: the key rows beneath vanish
  panel.controllerPage = page;
  ui::Slider* stick = statBar("StickSpeed", page, at(0, 1, 10, -8, 280, 40), "STICK SPEED");
  // The bar comes from the same helper as the weapon screen's power bars, which only display; this
  // turns it into a control the player can drag.
  stick->interactable = true;
  stick->minValue = 0.2f;
  stick->maxValue = 3;
  stick->handleColor = colors::kText;
  panel.stickSlider = stick;
  auto* readout = stick->object().addComponent<frontend::SliderReadout>();
  readout->slider = stick;
  readout->text = label("Value", page, at(0, 1, 300, -8, 60, 40), "", 20,
                        ui::TextAnchor::MiddleLeft, colors::kGold, true);
  readout->decimals = 1;
  readout->unit = "x";
  // Running offset of the next row from the page's top. The two switches sit at -56 and -102,
  // which leaves y at -148 and puts the bindings text at -150.
  float y = -56;
  // Adds a title and a button on the current row, then moves y down. It returns the label lying on
  // the button, which the settings panel keeps so it can write the current state there.
  auto toggle = [&](const char* name, const char* text, const char* op) {
    label(std::string(name) + "Title", page, at(0, 1, 10, y, 195, 40), text, 19,
          ui::TextAnchor::MiddleLeft, colors::kMuted, true);
    ui::Button* b = button(name, page, at(0, 1, 200, y, 148, 40),
                           {"", root, op, {}, "", colors::kSecondary, 20});
    y -= 46;
    return engine::Ref<ui::Text>(label("Text", &b->object(), centre(0, 0, 148, 40), "", 20,
                                       ui::TextAnchor::MiddleCenter, colors::kText, true));
  };
  panel.invertStickText = toggle("InvertStick", "INVERT STICK", "ToggleInvertStick");
  panel.touchText = toggle("Touch", "TOUCH CONTROLS", "ToggleTouchControls");
  // 200 units high from -150, so it ends at -350. The line for connected controllers starts at
  // -358, 8 units lower, so taller text here would run into it.
  panel.controllerBindingsText = label("Buttons", page, at(0, 1, 10, y - 2, 350, 200), "", 17,
                                       ui::TextAnchor::UpperLeft, colors::kText);
  panel.controllersText = label("Connected", page, at(0, 0, 10, 4, 350, 30), "", 15,
                                ui::TextAnchor::MiddleLeft, colors::kMuted, true);
  // Starts hidden, so the key rows are the page seen first.
  page->setActive(false);
}
}  // namespace

// Builds the whole window under one full-screen shade and returns it switched off; the caller
// keeps the result to open it. `SettingsPanel` sits on the root, which is why the buttons here
// name `root` as their target. The controls handed to the panel's fields are its only link to the
// layout, so a new setting needs both a row here and a field there.
Object* addSettingsPanel(Object* canvasObj) {
  Object* root = fill("SettingsPanel", canvasObj);
  image(root, colors::kShade);
  auto* panel = root->addComponent<frontend::SettingsPanel>();
  Object* win = window("Window", root, centre(0, 0, 900, 640));
  // The rows go into the window's "Body" child when there is one, otherwise straight into the
  // window.
  Object* body = win->transform().find("Body") ? &win->transform().find("Body")->object() : win;
  label("Heading", body, at(0.5f, 1, 0, -14, 600, 56), "SETTINGS", 38, ui::TextAnchor::MiddleCenter,
        colors::kGold, true);

  // Left column: sliders and switches.
  float y = -90;
  // Each slider row shows its value on its right: value x scale, with decimals and a unit.
  auto slider = [&](const char* name, const char* text, float lo, float hi, float scale = 1,
                    int decimals = 0, const char* unit = "") {
    // Places the bar at the shared offset y, which the end of the lambda lowers by 48. Six calls
    // therefore fill -90 to -330 and leave y at -378 for the switches.
    ui::Slider* s = statBar(name, body, at(0, 1, 30, y, 400, 40), text);
    s->interactable = true;
    s->minValue = lo;
    s->maxValue = hi;
    s->handleColor = colors::kText;
    auto* readout = s->object().addComponent<frontend::SliderReadout>();
    readout->slider = s;
    readout->text = label("Value", body, at(0, 1, 452, y, 90, 40), "", 22,
                          ui::TextAnchor::MiddleLeft, colors::kGold, true);
    readout->scale = scale;
    readout->decimals = decimals;
    readout->unit = unit;
    y -= 48;
    return engine::Ref<ui::Slider>(s);
  };
  // The range limits are raw setting values, and only the readout is scaled. Look speed 0.25 shows
  // as 0.25, while scope look 0.45 is multiplied by 100 and shows as 45%.
  panel->sensitivitySlider = slider("Sensitivity", "LOOK SPEED", 0.02f, 0.5f, 1, 2);
  panel->scopeSlider = slider("ScopeLook", "SCOPE LOOK", 0.1f, 1, 100, 0, "%");
  panel->fovSlider = slider("FieldOfView", "FIELD OF VIEW", 50, 100, 1, 0, "\u00b0");
  panel->masterSlider = slider("Master", "MASTER", 0, 1, 100, 0, "%");
  panel->musicSlider = slider("Music", "MUSIC", 0, 1, 100, 0, "%");
  panel->effectsSlider = slider("Effects", "EFFECTS", 0, 1, 100, 0, "%");
  // Continues the same column below the sliders, at -378, -428 and -478. The returned label is the
  // one on the button, for the panel to write the state into.
  auto toggle = [&](const char* name, const char* text, const char* op) {
    label(std::string(name) + "Title", body, at(0, 1, 30, y, 160, 44), text, 20,
          ui::TextAnchor::MiddleLeft, colors::kMuted, true);
    ui::Button* b = button(name, body, at(0, 1, 200, y, 150, 44),
                           {"", root, op, {}, "", colors::kSecondary, 22});
    y -= 50;
    return engine::Ref<ui::Text>(label("Text", &b->object(), centre(0, 0, 150, 44), "", 22,
                                       ui::TextAnchor::MiddleCenter, colors::kText, true));
  };
  panel->invertText = toggle("InvertY", "INVERT Y", "ToggleInvertY");
  panel->frameRateText = toggle("FrameRate", "FPS CAP", "ToggleFrameRate");
  panel->qualityText = toggle("Quality", "QUALITY", "ToggleQuality");
  // By now y has moved 50 past the quality row, so y + 54 is 4 units above that row's top. The
  // text starts at 360, just right of the button, which ends at 350.
  panel->qualityDetailText = label("QualityDetail", body, at(0, 1, 360, y + 54, 175, 44), "", 14,
                                   ui::TextAnchor::MiddleLeft, colors::kMuted, true);

  // Right column: key bindings for the desktop, or (its second page) the controller and touch.
  button("KeysTab", body, at(1, 1, -210, -88, 150, 38),
         {"KEYS", root, "ShowKeysPage", {}, "", colors::kSecondary, 20});
  button("ControllerTab", body, at(1, 1, -30, -88, 170, 38),
         {"CONTROLLER", root, "ShowControllerPage", {}, "", colors::kSecondary, 20});
  // One row for each entry of `kActions`, 40 units apart: action 3 sits at -250. The index is both
  // the argument of "Rebind" and the slot in `keyTexts`, so the table's order ties the button to
  // its text, and `keyTexts` needs a slot for every action.
  for (size_t i = 0; i < frontend::GameSettings::kActions.size(); ++i) {
    float ky = -130 - float(i) * 40;
    label(std::string("KeyTitle") + std::to_string(i), body, at(1, 1, -200, ky, 120, 38),
          frontend::GameSettings::kActions[i].label, 20, ui::TextAnchor::MiddleLeft, colors::kText);
    ui::Button* b = button(std::string("Key") + std::to_string(i), body, at(1, 1, -30, ky, 170, 38),
                           {"", root, "Rebind", int(i), "", colors::kSecondary, 20});
    panel->keyTexts[i] = label("Text", &b->object(), centre(0, 0, 170, 38), "", 18,
                               ui::TextAnchor::MiddleCenter, colors::kText, true);
  }
  // Must come after the key rows, because the page hides them by being drawn on top.
  addControllerPage(root, body, *panel);
  panel->messageText = label("Message", body, at(0.5f, 0, 0, 24, 380, 56), "", 16,
                             ui::TextAnchor::MiddleCenter, colors::kGold, true);
  button("Defaults", body, at(0, 0, 30, 24, 220, 56),
         {"DEFAULTS", root, "ResetDefaults", {}, "", colors::kSecondary, 22});
  cancelButton(button("Close", body, at(1, 0, -30, 24, 220, 56),
                      {"DONE", root, "Close", {}, "", colors::kPrimary, 24}));
  // Switched off only once everything is attached, so callers get a complete but closed window.
  root->setActive(false);
  return root;
}

// ---------------------------------------------------------------------------------------------
// Consent
// ---------------------------------------------------------------------------------------------
void buildConsent() {
  // Builds the consent screen. The buttons act on the panel object, since
  // `PrivacyPolicyController` sits there and not on the canvas.
  Object* c = backdropCanvas("Canvas", 0);
  c->addComponent<frontend::ApplySettings>();
  gameTitle(c, 250, 72);
  Object* panelObj = window("ConsentPanel", c, centre(0, -40, 820, 430));
  auto* ctl = panelObj->addComponent<PrivacyPolicyController>();
  // The link is copied from the link settings while the scene is built, so a later change to them
  // does not reach this controller.
  ctl->PrivacyPolicyLink = frontend::LinkSettings::current().privacyPolicy;
  Object* body = &panelObj->transform().find("Body")->object();
  label("Heading", body, at(0.5f, 1, 0, -18, 700, 50), "BEFORE YOU HUNT", 34,
        ui::TextAnchor::MiddleCenter, colors::kGold, true);
  label("Message", body, at(0.5f, 1, 0, -84, 700, 170),
        "This game stores your settings and progress on this device and shows ads, which may "
        "use data about your device. Please read our privacy policy. By continuing you accept "
        "it.",
        23, ui::TextAnchor::UpperCenter, colors::kText);
  // Operations are named by plain strings, so the compiler will not notice a mismatch; renaming
  // one on the controller means changing it here too.
  button("Privacy", panelObj, at(0.5f, 0, 0, 120, 360, 54),
         {"READ PRIVACY POLICY", panelObj, "OnClickPrivayButton", {}, "", colors::kSecondary, 22});
  button("Quit", panelObj, at(0, 0, 40, 30, 220, 64),
         {"QUIT", panelObj, "OnClickQuitButton", {}, "", colors::kDanger, 26});
  button("Continue", panelObj, at(1, 0, -40, 30, 400, 64),
         {"ACCEPT AND CONTINUE", panelObj, "OnClickContinueButton", {}, "", colors::kPrimary, 26});
  addStoreWarning(c);
}

// ---------------------------------------------------------------------------------------------
// Splash
// ---------------------------------------------------------------------------------------------
void buildSplash() {
  // Builds the opening splash. The labels are fixed text; what happens over time is left to the
  // components on the canvas.
  Object* c = backdropCanvas("Canvas", 2);
  c->addComponent<SplashController>();
  c->addComponent<frontend::ApplySettings>();  // starts after the splash: the player's cap wins
  gameTitle(c, 60, 110);
  label("Tagline", c, centre(0, -50, 900, 50), "TRACK THEM. HUNT THEM. SURVIVE.", 30,
        ui::TextAnchor::MiddleCenter, colors::kText, true);
  label("Hint", c, at(0.5f, 0, 0, 70, 600, 40), "Loading the valley...", 22,
        ui::TextAnchor::MiddleCenter, colors::kMuted);
  addStoreWarning(c);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------
Object* loadingPanel(Object* parent) {
  // Fills whatever parent it is given, so it can serve as a whole screen, as in `buildLoading`, or
  // lie over another one.
  Object* p = fill("LoadingPanel", parent);
  image(p, colors::kBackdrop);
  backdropImage(p, 4);
  // A dark band across the whole width keeps the text readable over any backdrop.
  Object* band = fill("Band", p);
  // Both anchors lie at half height and span the full width. The size is therefore relative in x,
  // where 0 means as wide as the parent, and absolute in y. Centred at -5 and 230 high, the band
  // runs from +110 to -120, around the two texts, which run from +85 to -90.
  auto* brt = band->getComponent<ui::RectTransform>();
  brt->anchorMin = {0, 0.5f};
  brt->anchorMax = {1, 0.5f};
  brt->sizeDelta = {0, 230};
  brt->anchoredPosition = {0, -5};
  image(band, Color(0, 0, 0, 0.55f));
  label("Text", p, centre(0, 40, 800, 90), "LOADING...", 64, ui::TextAnchor::MiddleCenter,
        colors::kGold, true);
  label("Tip", p, centre(0, -50, 900, 80),
        "TIP: aim for the head and keep your distance - wounded dinosaurs charge.", 24,
        ui::TextAnchor::MiddleCenter, colors::kText);
  return p;
}

// Uses a plain canvas, since the panel brings its own backdrop.
void buildLoading() {
  Object* c = canvas("Canvas");
  loadingPanel(c);
  c->addComponent<Loading>();
  c->addComponent<frontend::ApplySettings>();
}

// ---------------------------------------------------------------------------------------------
// Panel flow's splash
// ---------------------------------------------------------------------------------------------
void buildPanelSplash() {
  // Unlike the first splash, this one adds no `ApplySettings`, so it does not itself put the
  // player's settings into effect.
  Object* c = backdropCanvas("Canvas", 3);
  c->addComponent<SplashScreen>();
  gameTitle(c, 40, 100);
  label("Tagline", c, centre(0, -60, 900, 50), "SAFARI MODE", 30, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
}

}  // namespace content
