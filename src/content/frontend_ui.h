// Building blocks of the front end's screens, as a scene editor would place them: canvases,
// anchored rectangles, panels, labels and buttons bound to named operations, the shared look
// (colours, sizes), generated pictures and the click sounds and music of the menus.
//
// Layout is in canvas units of a 1280 x 720 reference that matches width and height halfway,
// so a 16:9 desktop and a 19.5:9 phone both fit; anchors keep corner items in their corners.
//
// Sections: look; layout; widgets; pictures; sounds.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

namespace content::fui {

using engine::Color;
using engine::Object;
using engine::Vec2;

// ---------------------------------------------------------------------------------------------
// Look
// ---------------------------------------------------------------------------------------------
namespace colors {
inline constexpr Color kBackdrop = Color::rgb8(16, 28, 22);
inline constexpr Color kPanel = Color::rgb8(20, 32, 26, 235);
inline constexpr Color kPanelEdge = Color::rgb8(232, 176, 58);
inline constexpr Color kPrimary = Color::rgb8(222, 124, 32);  // play, buy, continue
inline constexpr Color kSecondary = Color::rgb8(52, 84, 66);  // the other buttons
inline constexpr Color kDanger = Color::rgb8(168, 48, 40);
inline constexpr Color kText = Color::rgb8(246, 240, 222);
inline constexpr Color kMuted = Color::rgb8(190, 200, 180);
inline constexpr Color kGold = Color::rgb8(255, 204, 64);
inline constexpr Color kShade = Color(0, 0, 0, 0.62f);
}  // namespace colors

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------
// Where a rectangle sits in its parent: an anchor point (fractions of the parent), the pivot's
// offset from it [canvas units, y up] and the size. Stretched rectangles use `fill`, or
// `between` two anchors.
struct Place {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pos{0, 0};
  Vec2 size{100, 100};
  Vec2 pivot{-1, -1};      // default: the anchor
  Vec2 anchorMax{-1, -1};  // default: the anchor (a point, not a span)
};
inline Place at(float ax, float ay, float x, float y, float w, float h) {
  return {{ax, ay}, {x, y}, {w, h}};
}
inline Place centre(float x, float y, float w, float h) {
  return at(0.5f, 0.5f, x, y, w, h);
}
// Between two anchors, pivot at the centre: `pos` moves the centre from the anchors' and `size`
// is beyond their span.
inline Place between(Vec2 anchorMin, Vec2 anchorMax, Vec2 pos, Vec2 size) {
  return {anchorMin, pos, size, {0.5f, 0.5f}, anchorMax};
}
// At an anchor point, pivot at the centre.
inline Place around(float ax, float ay, float x, float y, float w, float h) {
  return {{ax, ay}, {x, y}, {w, h}, {0.5f, 0.5f}};
}
// The whole parent.
inline Place whole() {
  return between({0, 0}, {1, 1}, {0, 0}, {0, 0});
}

// An object with a RectTransform under `parent` placed as given.
Object* rect(const std::string& name, Object* parent, const Place& p);
// An object with a RectTransform filling `parent` (with margins [canvas units]).
Object* fill(const std::string& name, Object* parent, float margin = 0);
// A screen-filling canvas (root object).
Object* canvas(const std::string& name, int sortingOrder = 0);

// ---------------------------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------------------------
engine::ui::Image* image(Object* o, Color c, engine::render::TextureRef tex = nullptr);
// The full-screen backdrop picture `variant` under `parent`, kept in shape: it covers the
// parent and its overflow falls off the edges.
Object* backdropImage(Object* parent, int variant);
// A window: a framed panel.
Object* window(const std::string& name, Object* parent, const Place& p, Color c = colors::kPanel);
// A darkening layer over the whole parent that catches presses (for modal windows).
Object* shade(const std::string& name, Object* parent);
engine::ui::Text* label(const std::string& name, Object* parent, const Place& p,
                        const std::string& text, float fontSize,
                        engine::ui::TextAnchor align = engine::ui::TextAnchor::MiddleCenter,
                        Color c = colors::kText, bool bold = false);
// A button with a centred caption; each press runs `operation` (with `argument`) on `target`,
// after the optional click operation `clickOp` on the same target.
struct ButtonLook {
  std::string caption;
  Object* target = nullptr;
  std::string operation;
  engine::Value argument{};
  std::string clickOp;  // e.g. "ButtonClickSound"
  Color color = colors::kSecondary;
  float fontSize = 26;
  Color textColor = colors::kText;
};
engine::ui::Button* button(const std::string& name, Object* parent, const Place& p,
                           const ButtonLook& look);
// Marks a window's close, back or "no" button: the controller's B presses it.
inline engine::ui::Button* cancelButton(engine::ui::Button* b) {
  if (b) b->cancel = true;
  return b;
}
// The caption label of a button made by button().
engine::ui::Text* caption(engine::ui::Button* b);
// A horizontal bar (a non-interactable slider) with a title on its left.
engine::ui::Slider* statBar(const std::string& name, Object* parent, const Place& p,
                            const std::string& title);
// A coin counter: a coin picture and a label; returns the label.
engine::ui::Text* coinCounter(Object* parent, const Place& p, const std::string& name = "Coins");
// The title strip at the top of a screen.
engine::ui::Text* title(Object* parent, const std::string& text);

// ---------------------------------------------------------------------------------------------
// Pictures (made in code, registered once by name)
// ---------------------------------------------------------------------------------------------
// Sizes of the painted pictures [pixels]: enough that a phone screen shows no pixel steps.
inline constexpr int kLevelPictureWidth = 416, kLevelPictureHeight = 240;
inline constexpr int kBackdropWidth = 1280, kBackdropHeight = 720;
// A landscape picture for level `index` (sky, hills, trees, and a creature's silhouette).
engine::render::TextureRef levelPicture(int index);
// A full-screen backdrop: a dusky jungle with a long-necked silhouette.
engine::render::TextureRef backdrop(int variant);
engine::render::TextureRef coinPicture();
engine::render::TextureRef lockPicture();
// A white disc on a clear ground (tinted by its image's colour).
engine::render::TextureRef dotPicture();
// The application's icon at size x size pixels (drawn at that size, not scaled): a raptor
// against a sunset in a rounded square on a clear ground. Not cached.
std::shared_ptr<engine::render::Texture> appIcon(int size);

// ---------------------------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------------------------
// The click-sound templates of the menus ("SoundClick", "ButtonClick", "SelectClick",
// "SwapClick"): one-shot sound objects.
engine::TemplateRef clickTemplate(const std::string& which);
// A looping music object under `parent` (music group), active as the scene leaves it.
Object* music(const std::string& name, Object* parent, int tune);

}  // namespace content::fui
