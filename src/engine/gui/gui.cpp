// Sections: GuiSystem; immediate calls; text layout; DrawList; install.
#include "engine/gui/gui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"

namespace engine::gui {
namespace {

// The fonts installed with the program (fonts/ in its installed folder), else the system's
// copies.
const char* kFontNames[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
std::string fontPath(const Application& app, int i) {
  if (auto p = app.installedFile(std::string("fonts/") + kFontNames[i])) return p->string();
  return std::string("/usr/share/fonts/truetype/dejavu/") + kFontNames[i];
}

// Packs red into the lowest byte and alpha into the highest, so opaque red becomes 0xFF0000FF.
// Each channel is clamped, then rounded: 0.5 gives 128. The clamp also stops a brightened channel
// above 1 from spilling into its neighbour.
ImU32 toImColor(Color c) {
  auto b = [](float v) { return ImU32(mathf::clamp01(v) * 255.0f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

GuiSystem* gSystem = nullptr;

}  // namespace

GuiStyle buttonStyle() {
  GuiStyle s;
  s.fontSize = 18;
  s.alignment = TextAnchor::MiddleCenter;
  s.background = Color(0.16f, 0.18f, 0.22f, 0.92f);
  return s;
}

// ---------------------------------------------------------------------------------------------
// GuiSystem
// ---------------------------------------------------------------------------------------------
GuiSystem::GuiSystem(const Application& app) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Promises that the renderer adds each command's VtxOffset, which lets a list hold more than
  // 65,536 vertices with 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::GetStyle().WindowPadding = {0, 0};
  ImGui::GetStyle().WindowBorderSize = 0;
  if (!gSystem) gSystem = this;
  // Rasterising the fonts takes milliseconds: it runs on a thread of its own while the rest of
  // the game is set up, and whatever needs the fonts first waits for it (fonts()). Until then
  // nothing else touches this context.
  fontPaths_ = {fontPath(app, 0), fontPath(app, 1)};
  // The paths must be stored before the thread starts, since buildFonts reads them without a lock.
  // Starting it in the constructor's body matters too: fontBuild_ is declared before the atlas and
  // font members the thread writes, and here those are already initialised.
  fontBuild_ = std::thread([this, atlas = io.Fonts] { buildFonts(*atlas); });
}

// On the font thread: the regular and bold faces and the atlas texture's pixels.
void GuiSystem::buildFonts(ImFontAtlas& atlas) {
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;  // text runs sideways: vertical oversampling adds little to its look
  for (int i = 0; i < 2; ++i) {
    ImFont* f = nullptr;
    const std::string& path = fontPaths_[size_t(i)];
    // Existence is tested first because ImGui can assert on a font file it fails to open.
    if (std::filesystem::exists(path)) f = atlas.AddFontFromFileTTF(path.c_str(), baseSize_, &cfg);
    if (f && i == 0) log::info("GUI: text in {}", path);
    if (!f) {
      if (i == 0) log::warn("GUI: font {} not found; using the built-in font", path);
      ImFontConfig def;
      def.SizePixels = 13;
      f = atlas.AddFontDefault(&def);
    }
    (i == 0 ? regular_ : bold_) = f;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Packs and rasterises the atlas, which is the slow step. The pixels stay the atlas's property,
  // so they are copied into the texture at 4 bytes each.
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  atlas_ = std::make_shared<render::Texture>(
      w, h, std::vector<uint8_t>(pixels, pixels + size_t(w) * size_t(h) * 4));
  atlas_->name = "font atlas";
  atlas_->mipmaps = false;
  atlas_->wrapMode = render::WrapMode::Clamp;
  // The texture's address serves as ImGui's texture id; onGuiEnd and submit cast it back. The
  // pointer is not owning, so atlas_ has to outlive the draw data.
  atlas.SetTexID(static_cast<ImTextureID>(const_cast<render::Texture*>(atlas_.get())));
}

// Waits for the font thread (once) and makes what is built on the fonts.
void GuiSystem::fonts() const {
  // The thread is joinable only until the first join, so later calls return at once. Joining also
  // makes the thread's writes to the fonts and atlas visible here. There is no lock, so calls must
  // not overlap on several threads.
  if (!fontBuild_.joinable()) return;
  fontBuild_.join();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Shared data for draw lists built outside the pass (the retained UI draws in onRender).
  shared_ = std::make_unique<ImDrawListSharedData>();
  shared_->Font = regular_;
  shared_->FontSize = baseSize_;
  // Solid shapes sample this white texel of the atlas, and its place is known only once the atlas
  // is built.
  shared_->TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
  shared_->TexUvLines = io.Fonts->TexUvLines;
  shared_->SetCircleTessellationMaxError(ImGui::GetStyle().CircleTessellationMaxError);
  shared_->InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
}

GuiSystem::~GuiSystem() {
  // The font thread writes to this object and to the context's atlas, so it must finish before
  // either goes. Destroying a std::thread that is still joinable would also terminate the program.
  fonts();
  if (gSystem == this) gSystem = nullptr;
  ImGui::DestroyContext(context_);
}

ImFont* GuiSystem::font(bool bold) const {
  fonts();
  return bold ? bold_ : regular_;
}

const render::Texture* GuiSystem::fontTexture() const {
  fonts();
  return atlas_.get();
}

ImDrawListSharedData* GuiSystem::sharedData() const {
  fonts();
  return shared_.get();
}

void GuiSystem::onGuiBegin() {
  fonts();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  Application& app = engine::app();
  float w = float(std::max(app.screenWidth(), 1)), h = float(std::max(app.screenHeight(), 1));
  io.DisplaySize = {w, h};
  // ImGui needs a positive time step, so a zero one becomes 0.0001 s.
  io.DeltaTime = std::max(engine::time().unscaledDeltaTime, 1e-4f);
  // The pointer: the mouse, or the first touch.
  const Input& in = engine::input();
  Vec2 p = in.mousePosition();
  bool down = in.getMouseButton(0);
  // A touch overrides the mouse. In its Ended phase it keeps its position but counts as released,
  // which lets a button see the release over itself.
  if (!in.touches().empty()) {
    const Touch& t = in.touches().front();
    p = t.position;
    down = t.phase != Touch::Phase::Ended;
  }
  // A press that begins and ends between two passes still counts: hold it for this pass.
  for (const auto& pr : in.presses())
    if (pr.down) {
      p = pr.position;
      down = true;
    }
  // The input measures y up from the bottom and ImGui down from the top: with h = 1080, a pointer
  // at y = 1000 lands at 80.
  io.MousePos = {p.x, h - p.y};
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({w, h});
  // One undecorated window covers the screen, so the immediate calls share its draw list and use
  // screen pixels directly. The End in onGuiEnd pairs with this Begin.
  ImGui::Begin("##screen", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  current_.clear();
  inPass_ = true;
}

void GuiSystem::onGuiEnd() {
  fonts();
  ImGui::SetCurrentContext(context_);
  ImGui::End();
  ImGui::Render();
  inPass_ = false;
  // Done before the early return below, so records() has the finished pass even without a
  // renderer. Swapping rather than copying lets both vectors reuse their storage.
  last_.swap(current_);
  current_.clear();
  render::RenderSystem* r = render::renderer();
  ImDrawData* dd = ImGui::GetDrawData();
  if (!r || !dd) return;
  // The vertex buffer is handed over by reinterpret_cast further down, so the two layouts have to
  // match; this catches a difference in size.
  static_assert(sizeof(ImDrawVert) == sizeof(render::OverlayVertex), "overlay vertex layout");
  static_assert(sizeof(ImDrawIdx) == 2, "16-bit ImGui indices");
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList* list = dd->CmdLists[l];
    std::vector<render::OverlayCommand> cmds;
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback) continue;
      cmds.push_back({{c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w},
                      static_cast<const render::Texture*>(c.TextureId),
                      c.IdxOffset,
                      c.ElemCount,
                      c.VtxOffset});
    }
    r->drawOverlay({reinterpret_cast<const render::OverlayVertex*>(list->VtxBuffer.Data),
                    size_t(list->VtxBuffer.Size)},
                   {list->IdxBuffer.Data, size_t(list->IdxBuffer.Size)}, cmds);
  }
}

// ---------------------------------------------------------------------------------------------
// Immediate calls
// ---------------------------------------------------------------------------------------------
static GuiSystem* passOrLog(const char* what) {
  GuiSystem* g = system();
  if (!g || !g->inPass()) {
    log::error("GUI: {} called outside the GUI pass; ignored", what);
    return nullptr;
  }
  return g;
}

static void layoutText(ImDrawList* dl, GuiSystem& g, const Rect& r, std::string_view text,
                       const GuiStyle& s);

void label(const Rect& r, std::string_view text, const GuiStyle& style) {
  GuiSystem* g = passOrLog("label");
  if (!g) return;
  // The record takes its own copy of the text, so the caller's view need not outlive the call.
  g->record({Record::Kind::Label, r, std::string(text), style, nullptr, false});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (style.background.a > 0)
    dl->AddRectFilled({r.x, r.y}, {r.x + r.width, r.y + r.height}, toImColor(style.background));
  layoutText(dl, *g, r, text, style);
}

bool button(const Rect& r, std::string_view text, const GuiStyle& style) {
  GuiSystem* g = passOrLog("button");
  if (!g) return false;
  ImGui::SetCursorScreenPos({r.x, r.y});
  // Identified by its text and place, so a press still finds it when the calls before it
  // change between the press and the release.
  ImGui::PushID(text.data(), text.data() + text.size());
  // The bits of the coordinates are hashed, so two "Buy" buttons at different places get different
  // ids while each keeps its own from frame to frame. A button that moves during a press gets a
  // new id and loses that press.
  uint32_t bx = 0, by = 0;
  std::memcpy(&bx, &r.x, 4);
  std::memcpy(&by, &r.y, 4);
  ImGui::PushID(int((bx * 73856093u) ^ (by * 19349663u)));
  // ImGui does not accept a zero-sized invisible button, hence the minimum of one pixel. The drawn
  // box below keeps the real size.
  bool pressed = ImGui::InvisibleButton("##b", {std::max(r.width, 1.0f), std::max(r.height, 1.0f)});
  bool held = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Color bg = style.background;
  // Darkens while held and brightens under the pointer: a red of 0.16 becomes 0.112 or 0.2. Alpha
  // is left alone.
  float k = held ? 0.7f : (hovered ? 1.25f : 1.0f);
  bg = {bg.r * k, bg.g * k, bg.b * k, bg.a};
  if (bg.a > 0) dl->AddRectFilled({r.x, r.y}, {r.x + r.width, r.y + r.height}, toImColor(bg), 4.0f);
  layoutText(dl, *g, r, text, style);
  // Recorded last, because the record includes whether the button was pressed.
  g->record({Record::Kind::Button, r, std::string(text), style, nullptr, pressed});
  return pressed;
}

void drawTexture(const Rect& r, const render::TextureRef& texture, Color tint) {
  GuiSystem* g = passOrLog("drawTexture");
  if (!g) return;
  const render::Texture* t = texture ? texture.get() : render::Texture::missingTexture().get();
  // The record and the draw command hold only the raw pointer, so the texture must stay alive
  // until the pass has been submitted, and longer if a record's texture is to be used.
  g->record({Record::Kind::Texture, r, {}, {}, t, false});
  ImGui::GetWindowDrawList()->AddImage(static_cast<ImTextureID>(const_cast<render::Texture*>(t)),
                                       {r.x, r.y}, {r.x + r.width, r.y + r.height}, {0, 0}, {1, 1},
                                       toImColor(tint));
}

// ---------------------------------------------------------------------------------------------
// Text layout: lines broken at '\n' (and at words when wrapping), each placed by the anchor.
// ---------------------------------------------------------------------------------------------
namespace {
// Points into the caller's text, so a line is valid only as long as that text is.
struct Line {
  const char* begin;
  const char* end;
  float width;
};

// The outer loop splits at newlines and the inner one wraps each piece; a wrap of 0 or less turns
// wrapping off. Because the outer test is s <= end, a trailing newline adds an empty last line:
// "ab\n" gives "ab" and "".
std::vector<Line> breakLines(ImFont* font, float size, std::string_view text, float wrap) {
  std::vector<Line> out;
  const char* s = text.data();
  const char* end = s + text.size();
  // The wrap call takes a scale relative to the baked size, so 16-pixel text from a 32-pixel font
  // uses 0.5.
  float scale = size / font->FontSize;
  while (s <= end) {
    const char* nl = static_cast<const char*>(std::memchr(s, '\n', size_t(end - s)));
    const char* lineEnd = nl ? nl : end;
    const char* p = s;
    // The body runs at least once, so an empty line still gets an entry and keeps its height.
    do {
      const char* cut = lineEnd;
      if (wrap > 0) {
        cut = font->CalcWordWrapPositionA(scale, p, lineEnd, wrap);
        // When the width is too small for even one character, cut could stay at p and the loop
        // would never end.
        if (cut == p && p < lineEnd) ++cut;  // at least one character a line
      }
      float w = font->CalcTextSizeA(size, FLT_MAX, 0, p, cut).x;
      out.push_back({p, cut, w});
      // Spaces at the break are skipped next, so a wrapped line does not start with a gap that
      // would shift its alignment.
      p = cut;
      while (wrap > 0 && p < lineEnd && *p == ' ') ++p;
    } while (p < lineEnd);
    if (!nl) break;
    s = nl + 1;
  }
  return out;
}
}  // namespace

static void layoutText(ImDrawList* dl, GuiSystem& g, const Rect& r, std::string_view text,
                       const GuiStyle& s) {
  if (text.empty() || s.fontSize <= 0) return;
  ImFont* font = g.font(s.bold);
  auto lines = breakLines(font, s.fontSize, text, s.wordWrap ? r.width : 0);
  float lineH = s.fontSize * 1.15f;
  float total = lineH * float(lines.size());
  // TextAnchor lists its values row by row, three to a row: MiddleRight is 5, giving column 2 and
  // row 1. Reordering the enum would break this.
  int a = int(s.alignment);
  int col = a % 3, row = a / 3;
  // The block of lines is placed first, then each line's spare height is split above and below its
  // glyphs. One 20-pixel line in a 40-pixel box has a line height of 23, so y is 8.5 + 1.5 = 10
  // from the top.
  float y = r.y + (row == 0 ? 0 : (row == 1 ? (r.height - total) * 0.5f : r.height - total));
  y += (lineH - s.fontSize) * 0.5f;
  ImU32 c = toImColor(s.textColor);
  // Text that overflows is cut at the rectangle; with middle alignment, a block that is too tall
  // loses both its top and its bottom.
  dl->PushClipRect({r.x, r.y}, {r.x + r.width, r.y + r.height}, true);
  for (const Line& l : lines) {
    float x = r.x + (col == 0 ? 0 : (col == 1 ? (r.width - l.width) * 0.5f : r.width - l.width));
    // Whole-pixel positions keep the glyphs from blurring.
    dl->AddText(font, s.fontSize, {std::floor(x), std::floor(y)}, c, l.begin, l.end);
    y += lineH;
  }
  dl->PopClipRect();
}

// Shares breakLines and the 1.15 line height with layoutText, and the two must stay in step or
// measured boxes will not fit the drawn text. Two lines at size 20 measure 46 high. It works
// outside the pass, but waits for the fonts.
Vec2 measureText(std::string_view text, float fontSize, bool bold, float wrapWidth) {
  GuiSystem* g = system();
  if (!g || text.empty()) return {};
  auto lines = breakLines(g->font(bold), fontSize, text, wrapWidth);
  float w = 0;
  for (const Line& l : lines) w = std::max(w, l.width);
  return {w, fontSize * 1.15f * float(lines.size())};
}

// ---------------------------------------------------------------------------------------------
// DrawList
// ---------------------------------------------------------------------------------------------
DrawList::DrawList() = default;
DrawList::~DrawList() = default;

// Made at first use rather than with the list: its shared data waits for the fonts, which are
// still being rasterised while the modules that own draw lists are installed.
ImDrawList* DrawList::list() {
  if (!list_)
    if (GuiSystem* g = system()) list_ = std::make_unique<ImDrawList>(g->sharedData());
  return list_.get();
}

// Call this before drawing each new set of shapes: it drops the old triangles and pushes the base
// clip and texture that the other calls build on.
void DrawList::clear() {
  GuiSystem* g = system();
  if (!g) return;
  ImDrawList* l = list();
  Application& app = engine::app();
  // PushClipRectFullScreen reads this value, so it has to be set first.
  g->sharedData()->ClipRectFullscreen = {0, 0, float(app.screenWidth()), float(app.screenHeight())};
  l->_ResetForNewFrame();
  l->PushClipRectFullScreen();
  // Text and plain rectangles both sample the font atlas, so they can share a draw command without
  // a texture change.
  l->PushTextureID(static_cast<ImTextureID>(const_cast<render::Texture*>(g->fontTexture())));
}

void DrawList::pushClip(const Rect& r) {
  // The last argument intersects with the current clip, so a nested clip can only shrink the
  // visible area.
  if (ImDrawList* l = list()) l->PushClipRect({r.x, r.y}, {r.x + r.width, r.y + r.height}, true);
}
void DrawList::popClip() {
  if (ImDrawList* l = list()) l->PopClipRect();
}

void DrawList::rect(const Rect& r, Color c) {
  ImDrawList* l = list();
  if (l && c.a > 0) l->AddRectFilled({r.x, r.y}, {r.x + r.width, r.y + r.height}, toImColor(c));
}

void DrawList::rectOutline(const Rect& r, Color c, float thickness) {
  ImDrawList* l = list();
  if (l && c.a > 0)
    l->AddRect({r.x, r.y}, {r.x + r.width, r.y + r.height}, toImColor(c), 0, 0, thickness);
}

void DrawList::image(const Rect& r, const render::Texture* t, Color c, Vec2 uv0, Vec2 uv1) {
  ImDrawList* l = list();
  if (!l || c.a <= 0) return;
  // White multiplied by the tint gives a plain box of colour c.
  if (!t) t = render::Texture::whiteTexture().get();
  l->AddImage(static_cast<ImTextureID>(const_cast<render::Texture*>(t)), {r.x, r.y},
              {r.x + r.width, r.y + r.height}, {uv0.x, uv0.y}, {uv1.x, uv1.y}, toImColor(c));
}

void DrawList::polygon(const std::vector<Vec2>& points, const std::vector<Vec2>& uvs,
                       const render::Texture* t, Color c) {
  ImDrawList* l = list();
  if (!l || points.size() < 3 || uvs.size() != points.size() || c.a <= 0) return;
  if (!t) t = render::Texture::whiteTexture().get();
  l->PushTextureID(static_cast<ImTextureID>(const_cast<render::Texture*>(t)));
  int n = int(points.size());
  // The reserved counts must match what is written below: n vertices, and three indices for each
  // of n - 2 triangles.
  l->PrimReserve((n - 2) * 3, n);
  ImU32 col = toImColor(c);
  // Read before the vertices are written, since PrimWriteVtx advances the current index.
  ImDrawIdx base = ImDrawIdx(l->_VtxCurrentIdx);
  for (int i = 0; i < n; ++i)
    l->PrimWriteVtx({points[size_t(i)].x, points[size_t(i)].y},
                    {uvs[size_t(i)].x, uvs[size_t(i)].y}, col);
  // A fan around the first point: five points give (0,1,2), (0,2,3) and (0,3,4). This fills the
  // outline correctly only when it is convex.
  for (int i = 1; i + 1 < n; ++i) {
    l->PrimWriteIdx(base);
    l->PrimWriteIdx(ImDrawIdx(base + i));
    l->PrimWriteIdx(ImDrawIdx(base + i + 1));
  }
  l->PopTextureID();
}

void DrawList::text(const Rect& r, std::string_view text, const GuiStyle& style) {
  GuiSystem* g = system();
  if (ImDrawList* l = g ? list() : nullptr) layoutText(l, *g, r, text, style);
}

void DrawList::submit() {
  render::RenderSystem* r = render::renderer();
  // Tests list_ rather than calling list(), so a list that was never drawn to is not created here.
  // The triangles are kept afterwards and can be submitted again until clear().
  if (!list_ || !r || list_->IdxBuffer.Size == 0) return;
  std::vector<render::OverlayCommand> cmds;
  for (const ImDrawCmd& c : list_->CmdBuffer)
    if (!c.UserCallback && c.ElemCount)
      cmds.push_back({{c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w},
                      static_cast<const render::Texture*>(c.TextureId),
                      c.IdxOffset,
                      c.ElemCount,
                      c.VtxOffset});
  r->drawOverlay({reinterpret_cast<const render::OverlayVertex*>(list_->VtxBuffer.Data),
                  size_t(list_->VtxBuffer.Size)},
                 {list_->IdxBuffer.Data, size_t(list_->IdxBuffer.Size)}, cmds);
}

size_t DrawList::vertexCount() const {
  return list_ ? size_t(list_->VtxBuffer.Size) : 0;
}

// ---------------------------------------------------------------------------------------------
// install
// ---------------------------------------------------------------------------------------------
GuiSystem& install(Engine& engine) {
  if (auto* g = engine.subsystem<GuiSystem>()) return *g;
  auto* g = engine.addSubsystem(std::make_unique<GuiSystem>(engine.app()));
  // Replaces whatever the constructor left there, so system() returns the GUI just added.
  gSystem = g;
  return *g;
}

GuiSystem* system() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  if (gSystem) return gSystem;
  return e->subsystem<GuiSystem>();
}

const std::vector<Record>& records() {
  // Gives the returned reference something lasting to point at when there is no GUI.
  static const std::vector<Record> none;
  GuiSystem* g = system();
  return g ? g->records() : none;
}

}  // namespace engine::gui
