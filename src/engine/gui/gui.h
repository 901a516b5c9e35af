// The immediate-mode GUI (on Dear ImGui), for behaviours' onGui: labels, buttons that return
// whether they were pressed, and textures, each in a pixel rectangle with the origin at the
// top-left of the screen. Every call of a pass is recorded (kind, rectangle, text, style) so
// tests can check what was drawn where; drawing goes through the renderer's overlay when there
// is one.
//
//   void onGui() override {
//     engine::gui::label({10, 10, 300, 40}, "Score: 12", {.fontSize = 28});
//     if (engine::gui::button({10, 60, 200, 50}, "Retry")) Retry();
//   }
//
// Sections: styles; immediate calls; text and draw lists (shared with the retained UI);
// GuiSystem.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/subsystem.h"
#include "engine/render/texture.h"

struct ImDrawList;
struct ImDrawListSharedData;
struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

namespace engine {
class Application;
class Engine;
}  // namespace engine

namespace engine::gui {

// [pixels], origin top-left, y down.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool operator==(const Rect&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------------------------
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

struct GuiStyle {
  float fontSize = 16;  // [pixels]
  Color textColor = Color::white();
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wordWrap = false;
  Color background = Color::clear();  // filled behind the content when not clear
};

// The button look: centred text on a dark box.
GuiStyle buttonStyle();

// ---------------------------------------------------------------------------------------------
// Immediate calls (valid during the GUI pass; outside it they are ignored with a log line)
// ---------------------------------------------------------------------------------------------
void label(const Rect& r, std::string_view text, const GuiStyle& style = {});
// True in the frame a press that began on the button is released over it.
bool button(const Rect& r, std::string_view text, const GuiStyle& style = buttonStyle());
// A texture stretched over the rectangle; nullptr draws the missing texture.
void drawTexture(const Rect& r, const render::TextureRef& texture, Color tint = Color::white());

// What a pass drew, in call order.
struct Record {
  enum class Kind { Label, Button, Texture } kind;
  Rect rect;
  std::string text;
  GuiStyle style;
  const render::Texture* texture = nullptr;
  bool pressed = false;  // buttons: returned true
};

// ---------------------------------------------------------------------------------------------
// Text and draw lists (used by the retained UI too)
// ---------------------------------------------------------------------------------------------
// Size of `text` laid out at this size [pixels]; wrapWidth > 0 wraps at word boundaries.
Vec2 measureText(std::string_view text, float fontSize, bool bold = false, float wrapWidth = 0);

// Triangles for the overlay: rectangles, images and text, clipped to a rectangle stack.
class DrawList {
 public:
  DrawList();
  ~DrawList();
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;

  void clear();  // also sets the screen size for the full-screen clip
  void pushClip(const Rect& r);
  void popClip();
  void rect(const Rect& r, Color c);
  void rectOutline(const Rect& r, Color c, float thickness = 1);
  // uv0/uv1: texture coordinates of the top-left and bottom-right corners (v down).
  void image(const Rect& r, const render::Texture* t, Color c, Vec2 uv0 = {0, 0},
             Vec2 uv1 = {1, 1});
  // A convex polygon (pixels) with texture coordinates.
  void polygon(const std::vector<Vec2>& points, const std::vector<Vec2>& uvs,
               const render::Texture* t, Color c);
  void text(const Rect& r, std::string_view text, const GuiStyle& style);
  // Sends the triangles to the renderer's overlay (nothing without one).
  void submit();
  size_t vertexCount() const;

 private:
  ImDrawList* list();  // nullptr without a GUI
  std::unique_ptr<ImDrawList> list_;
};

// ---------------------------------------------------------------------------------------------
// GuiSystem: the ImGui context, its fonts, and the pass
// ---------------------------------------------------------------------------------------------
class GuiSystem : public Subsystem {
 public:
  // Its fonts are those installed with `app`'s program, else the system's.
  explicit GuiSystem(const Application& app);
  ~GuiSystem() override;
  const char* name() const override { return "gui"; }
  int order() const override { return 200; }  // its pass draws over everything
  void onGuiBegin() override;
  void onGuiEnd() override;

  // The calls of the last pass (or of the running one, during it).
  const std::vector<Record>& records() const { return inPass_ ? current_ : last_; }
  bool inPass() const { return inPass_; }

  // Internal: the pass's calls.
  void record(Record r) { current_.push_back(std::move(r)); }
  ImFont* font(bool bold) const;
  const render::Texture* fontTexture() const;
  ImDrawListSharedData* sharedData() const;
  float fontBaseSize() const { return baseSize_; }

 private:
  void buildFonts(ImFontAtlas& atlas);
  void fonts() const;
  ImGuiContext* context_ = nullptr;
  std::array<std::string, 2> fontPaths_;
  mutable std::thread fontBuild_;
  std::shared_ptr<render::Texture> atlas_;
  mutable std::unique_ptr<ImDrawListSharedData> shared_;
  ImFont* regular_ = nullptr;
  ImFont* bold_ = nullptr;
  float baseSize_ = 32;
  bool inPass_ = false;
  std::vector<Record> current_, last_;
};

// Adds the GUI (once) and returns it.
GuiSystem& install(Engine& engine);
// The GUI of the engine in use, or nullptr.
GuiSystem* system();
// The calls of the last pass (empty without a GUI).
const std::vector<Record>& records();

}  // namespace engine::gui
