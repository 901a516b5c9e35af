// Sections: layout; widgets; pictures; sounds.
#include "content/frontend_ui.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "content/level_table.h"
#include "engine/audio/audio.h"
#include "engine/audio/generate.h"
#include "frontend/Common.h"

namespace content::fui {

namespace ui = engine::ui;
using engine::render::Texture;
using engine::render::TextureRef;

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------
Object* rect(const std::string& name, Object* parent, const Place& p) {
  Object* o = engine::createObject(name, parent);
  auto* rt = o->addComponent<ui::RectTransform>();
  rt->anchorMin = p.anchor;
  // A negative x stands for "not given" in both optional fields, so anchorMax falls back to the
  // anchor point and the pivot to the anchor. For at(1, 0.5, ...) the pivot becomes (1, 0.5): the
  // rectangle hangs inward from its parent's right edge.
  rt->anchorMax = p.anchorMax.x < 0 ? p.anchor : p.anchorMax;
  rt->pivot = p.pivot.x < 0 ? p.anchor : p.pivot;
  rt->anchoredPosition = p.pos;
  rt->sizeDelta = p.size;
  return o;
}

Object* fill(const std::string& name, Object* parent, float margin) {
  Object* o = engine::createObject(name, parent);
  auto* rt = o->addComponent<ui::RectTransform>();
  rt->stretch();
  // The size of a stretched rectangle is relative to its parent, so a margin is taken off twice
  // per axis: margin 3 gives -6 in width and in height.
  rt->sizeDelta = {-2 * margin, -2 * margin};
  return o;
}

Object* canvas(const std::string& name, int sortingOrder) {
  Object* o = engine::createObject(name);
  auto* c = o->addComponent<ui::Canvas>();
  c->referenceResolution = {1280, 720};
  c->matchWidthOrHeight = 0.5f;
  c->sortingOrder = sortingOrder;
  o->addComponent<ui::RectTransform>()->stretch();
  o->addComponent<frontend::FreeCursor>();
  return o;
}

// ---------------------------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------------------------
ui::Image* image(Object* o, Color c, TextureRef tex) {
  auto* img = o->addComponent<ui::Image>();
  img->color = c;
  img->texture = std::move(tex);
  return img;
}

// The frame is the outer rectangle in the edge colour, of which the inset Body leaves a ring of 3
// units showing. The outer object is returned, so what a caller places under it becomes a sibling
// of Body and is measured from the outer edge.
Object* window(const std::string& name, Object* parent, const Place& p, Color c) {
  Object* edge = rect(name, parent, p);
  image(edge, colors::kPanelEdge);
  image(fill("Body", edge, 3), c);
  return edge;
}

Object* backdropImage(Object* parent, int variant) {
  Object* o = rect("Backdrop", parent, centre(0, 0, 1280, 720));
  // Not a raycast target, unlike the layer made by shade(): presses on the scenery are not caught
  // by it.
  image(o, Color::white(), backdrop(variant))->raycastTarget = false;
  o->addComponent<frontend::KeepAspect>()->mode = frontend::KeepAspect::Mode::Cover;
  return o;
}

Object* shade(const std::string& name, Object* parent) {
  Object* o = fill(name, parent);
  image(o, colors::kShade);  // raycast target: blocks presses on what lies below
  return o;
}

ui::Text* label(const std::string& name, Object* parent, const Place& p, const std::string& text,
                float fontSize, ui::TextAnchor align, Color c, bool bold) {
  Object* o = rect(name, parent, p);
  auto* t = o->addComponent<ui::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = align;
  t->color = c;
  t->bold = bold;
  return t;
}

ui::Button* button(const std::string& name, Object* parent, const Place& p,
                   const ButtonLook& look) {
  Object* o = rect(name, parent, p);
  image(o, look.color);
  auto* b = o->addComponent<ui::Button>();
  // Without a target neither operation is bound, whatever names the look holds. The click
  // operation is added ahead of the main one, which gives the order the header promises.
  if (look.target) {
    if (!look.clickOp.empty()) b->onClick.addBinding(look.target, look.clickOp);
    if (!look.operation.empty()) b->onClick.addBinding(look.target, look.operation, look.argument);
  }
  // An empty caption makes no "Text" child, and caption() then returns null for this button. The
  // child's name is the link between the two functions, so change it in both or in neither.
  if (!look.caption.empty()) {
    ui::Text* t = label("Text", o, {{0.5f, 0.5f}, {0, 0}, p.size}, look.caption, look.fontSize,
                        ui::TextAnchor::MiddleCenter, look.textColor, true);
    // The label starts with the button's own size, but for a button placed between two anchors
    // that size is just the excess beyond their span. Stretching ties the caption to the button's
    // real rectangle.
    auto* rt = t->getComponent<ui::RectTransform>();
    rt->stretch();
  }
  return b;
}

ui::Text* caption(ui::Button* b) {
  // Null is passed through at both steps: a null button and a button without a caption child each
  // give a null label, which callers have to expect.
  engine::Transform* t = b ? b->transform().find("Text") : nullptr;
  return t ? t->object().getComponent<ui::Text>() : nullptr;
}

ui::Slider* statBar(const std::string& name, Object* parent, const Place& p,
                    const std::string& titleText) {
  Object* row = rect(name, parent, p);
  // The title takes 150 units at the left and the bar the rest less a gap of 10: in a row 400 wide
  // the title spans 0 to 150 and the bar 160 to 400. A row has to be wider than 160 for a bar to
  // remain.
  label("Title", row, at(0, 0.5f, 0, 0, 150, p.size.y), titleText, 20, ui::TextAnchor::MiddleLeft,
        colors::kMuted, true);
  Object* barObj = rect("Bar", row, at(1, 0.5f, 0, 0, p.size.x - 160, p.size.y * 0.55f));
  auto* s = barObj->addComponent<ui::Slider>();
  s->interactable = false;
  s->fillColor = colors::kPrimary;
  s->trackColor = Color::rgb8(40, 52, 46, 230);
  s->handleColor = Color::clear();
  s->disabledColor = Color::white();  // a read-out, not a greyed-out control
  return s;
}

ui::Text* coinCounter(Object* parent, const Place& p, const std::string& name) {
  Object* box = rect(name, parent, p);
  image(box, Color::rgb8(0, 0, 0, 140));
  // Coin and number are laid out from the box height. In a box of 160 x 40 the coin is 28 square
  // and spans 8 to 36, and the number spans 42 to 150, which leaves 10 units free at the right.
  Object* coin = rect("Coin", box, at(0, 0.5f, 8, 0, p.size.y - 12, p.size.y - 12));
  image(coin, Color::white(), coinPicture());
  return label("Value", box, at(0, 0.5f, p.size.y + 2, 0, p.size.x - p.size.y - 12, p.size.y), "0",
               p.size.y * 0.55f, ui::TextAnchor::MiddleLeft, colors::kGold, true);
}

ui::Text* title(Object* parent, const std::string& text) {
  Object* strip = rect("Title", parent, at(0.5f, 1, 0, -8, 620, 76));
  image(strip, Color::rgb8(0, 0, 0, 120));
  return label("Text", strip, centre(0, 0, 620, 76), text, 44, ui::TextAnchor::MiddleCenter,
               colors::kGold, true);
}

// ---------------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------------
namespace {

// Pictures are painted once a process: every engine (a test makes many) gets its own copy of
// the painted pixels, so no device copy is shared between them.
TextureRef cached(const std::string& name, const std::function<std::shared_ptr<Texture>()>& make) {
  auto& res = engine::resources();
  // First level of the cache: this engine already has its copy, so neither the lock nor the
  // process-wide store is touched. The name alone selects the picture, so it must carry everything
  // that changes the pixels, such as the level index or the variant.
  if (res.has<Texture>(name)) return res.load<Texture>(name);
  struct Painted {
    int w, h;
    std::vector<uint8_t> rgba;
  };
  static std::mutex lock;
  static std::map<std::string, Painted> painted;
  std::shared_ptr<Texture> t;
  {
    // The lock stays held while make() paints, so a second thread asking for the same picture
    // waits and then copies it instead of painting it again. The mutex is not recursive: a make()
    // that called cached() itself would deadlock.
    std::lock_guard<std::mutex> hold(lock);
    auto it = painted.find(name);
    if (it != painted.end()) {
      t = std::make_shared<Texture>(it->second.w, it->second.h, it->second.rgba);
    } else {
      t = make();
      painted[name] = {t->width(), t->height(), t->pixels()};
    }
  }
  // The store keeps just size and pixels, so these settings are applied after both branches.
  // Otherwise a copy would differ from the first painting.
  t->name = name;
  t->wrapMode = engine::render::WrapMode::Clamp;
  t->mipmaps = false;
  res.add<Texture>(name, std::shared_ptr<const Texture>(t));
  return t;
}

// A repeatable pseudo-random value in [0, 1] for an integer and a seed. The arithmetic is
// unsigned, so it wraps without undefined behaviour and negative x works too. The pictures depend
// on it: another constant here moves every ridge, tree and creature.
float hash1(int x, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(seed) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float(h & 0xffffu) / 65535.0f;
}

// Smooth 1-D value noise.
float noise1(float x, int seed) {
  // Floor, not truncation, keeps f in [0, 1) for negative x as well. The cubic weight is flat at
  // both ends, so neighbouring cells join without a kink. For x = 2.5, f and u are both 0.5 and
  // the result is the mean of the hashes of 2 and 3.
  int i = int(std::floor(x));
  float f = x - float(i);
  float u = f * f * (3 - 2 * f);
  return hash1(i, seed) * (1 - u) + hash1(i + 1, seed) * u;
}

// The colours and layout of one landscape. The sun's position is in fractions of the picture's
// width and height with y up; far and near colour the two ridges, and ground is what the near one
// fades to at the bottom.
struct Scene {
  Color skyTop, skyLow, sun, far, near, ground;
  float sunX, sunY;
  int creature;  // 0 long neck, 1 horned, 2 raptor, 3 flyer, 4 the jeep
};

// A creature silhouette over the picture at (cx, base) with height h [pixels].
bool inCreature(int kind, float x, float y, float cx, float base, float h) {
  // Both axes are divided by the height, so a silhouette keeps its proportions at every size. All
  // shapes below are in these units, and a point belongs to the creature if it lies in one of
  // them.
  float u = (x - cx) / h, v = (y - base) / h;  // v up from the feet
  auto ell = [&](float ex, float ey, float rx, float ry) {
    float dx = (u - ex) / rx, dy = (v - ey) / ry;
    return dx * dx + dy * dy <= 1;
  };
  auto leg = [&](float lx) { return std::fabs(u - lx) < 0.05f && v >= 0 && v < 0.32f; };
  switch (kind) {
    case 0:  // long neck
      // Neck and tail are bands around slanted lines. The neck's centre climbs from v = 0.5 at u =
      // 0.2 to 0.94 at u = 0.6, where the head's ellipse takes over. The tail's half thickness
      // shrinks from 0.07 at the body to 0.028 at its tip.
      return ell(0, 0.45f, 0.42f, 0.2f) || leg(-0.25f) || leg(-0.1f) || leg(0.12f) || leg(0.27f) ||
             (u > 0.2f && u < 0.62f && std::fabs(v - (0.5f + (u - 0.2f) * 1.1f)) < 0.06f) ||
             ell(0.66f, 0.98f, 0.09f, 0.05f) ||
             (u < -0.35f && u > -0.95f &&
              std::fabs(v - (0.45f + (u + 0.35f) * 0.45f)) < 0.07f * (1 + (u + 0.35f)));
    case 1:  // horned
      return ell(0, 0.4f, 0.38f, 0.2f) || leg(-0.22f) || leg(0.2f) ||
             ell(0.42f, 0.42f, 0.14f, 0.12f) || ell(0.5f, 0.58f, 0.12f, 0.16f) ||
             (u > 0.5f && u < 0.7f && std::fabs(v - (0.48f + (u - 0.5f) * 0.9f)) < 0.02f) ||
             (u < -0.3f && u > -0.6f && std::fabs(v - 0.4f) < 0.06f * (1 + (u + 0.3f) * 2));
    case 2:  // raptor
      // The legs are written out because they reach up to v = 0.5; leg() stops at 0.32, which
      // would leave a gap below this higher body.
      return ell(0, 0.55f, 0.3f, 0.13f) || ell(0.36f, 0.78f, 0.12f, 0.07f) ||
             (u > 0.15f && u < 0.32f && std::fabs(v - (0.6f + (u - 0.15f) * 1.0f)) < 0.05f) ||
             (std::fabs(u + 0.05f) < 0.05f && v >= 0 && v < 0.5f) ||
             (std::fabs(u - 0.1f) < 0.05f && v >= 0 && v < 0.5f) ||
             (u < -0.25f && u > -0.85f &&
              std::fabs(v - (0.58f + (u + 0.25f) * 0.15f)) < 0.04f * (1 + (u + 0.25f)));
    case 4: {  // the jeep, facing right: wheels, body, soft top, windscreen, spare wheel
      auto box = [&](float u0, float u1, float v0, float v1) {
        return u >= u0 && u <= u1 && v >= v0 && v <= v1;
      };
      // The wheels' centres lie one radius above v = 0, so they stand on the base line. The soft
      // top is a box cut by an ellipse, which rounds its corners.
      return ell(-0.48f, 0.13f, 0.13f, 0.13f) || ell(0.5f, 0.13f, 0.13f, 0.13f) ||
             box(-0.78f, 0.8f, 0.14f, 0.33f) || box(0.75f, 0.86f, 0.08f, 0.14f) ||
             (box(-0.72f, 0.02f, 0.33f, 0.6f) && ell(-0.35f, 0.33f, 0.42f, 0.3f)) ||
             (v >= 0.33f && v <= 0.58f && std::fabs(u - (0.14f - (v - 0.33f) * 0.25f)) < 0.02f) ||
             ell(-0.84f, 0.3f, 0.06f, 0.12f);
    }
    default:  // flyer
      // The wings form a shallow V that thins towards the tips. The body is centred on v = 0, so
      // part of it lies below the base line.
      return ell(0, 0, 0.12f, 0.05f) ||
             (std::fabs(u) < 0.75f &&
              std::fabs(v - (std::fabs(u) * 0.35f)) < 0.05f * (1 - std::fabs(u)));
  }
}

// How much of a pixel lies inside an edge, given the signed distance to it (positive inside)
// in pixels: edges are smoothed over one pixel, so a scaled-up picture shows no steps.
float cover(float insidePixels) {
  // On the edge itself (0) the result is 0.5; a quarter pixel inside gives 0.75, and from half a
  // pixel inside it is 1.
  return std::clamp(insidePixels + 0.5f, 0.0f, 1.0f);
}

std::shared_ptr<Texture> paintLandscape(int w, int h, const Scene& s, int seed, bool beast) {
  auto t = std::make_shared<Texture>(w, h);
  float fw = float(w), fh = float(h);
  // What depends on the column only: the ridges and the trees.
  struct Column {
    float fx, far, near, treeTop, treeWidth;  // treeWidth: coverage across the crown's centre
    bool tree;
  };
  std::vector<Column> cols(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    Column& c = cols[size_t(x)];
    c.fx = (float(x) + 0.5f) / fw;
    // The noise is within [0, 1], so the far ridge lies between 0.42 and 0.59 of the height and
    // the near one between 0.26 and 0.36. The ranges do not overlap, so the near ridge stays in
    // front and below.
    c.far = 0.42f + 0.12f * noise1(c.fx * 5, seed) + 0.05f * noise1(c.fx * 17, seed + 1);
    c.near = 0.26f + 0.1f * noise1(c.fx * 3 + 9, seed + 2);
    // The width is divided into 24 tree slots. A slot's hash decides both whether a tree stands
    // there (above 0.45) and how tall it is; treeWidth runs from 0 at the slot's centre to 0.5 at
    // its borders.
    float col = c.fx * 24;
    int ti = int(std::floor(col));
    float th = hash1(ti, seed + 3);
    c.tree = th > 0.45f;
    c.treeTop = c.near + 0.08f + 0.16f * th;
    c.treeWidth = std::fabs(col - float(ti) - 0.5f);
  }
  std::vector<Color> sky(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    sky[size_t(y)] = Color::lerp(s.skyLow, s.skyTop, std::pow((float(y) + 0.5f) / fh, 0.8f));
  // Rows are independent: a few threads paint bands of them (a screen-sized picture is painted
  // while the first screen waits).
  auto paintRows = [&](int yFrom, int yTo) {
    // Each pixel is painted from back to front: sky, sun, far ridge, trees, near ground. The
    // threads share the column and sky tables, which are complete before they start and are just
    // read here, and each one writes its own rows.
    for (int y = yFrom; y < yTo; ++y) {
      float fy = (float(y) + 0.5f) / fh;
      for (int x = 0; x < w; ++x) {
        const Column& k = cols[size_t(x)];
        Color c = sky[size_t(y)];
        // The vertical distance is converted to picture widths, so the sun is round in a picture
        // that is not square. At 1280 x 720, 0.1 of the height counts as 0.05625.
        float dx = k.fx - s.sunX, dy = (fy - s.sunY) * fh / fw;
        float d2 = dx * dx + dy * dy;  // [picture widths ^ 2]
        if (d2 < 0.16f * 0.16f) {
          float d = std::sqrt(d2);
          // The glow rises from 0 at radius 0.16 to 0.35 at radius 0.06, where the solid disc
          // painted next begins.
          c = Color::lerp(c, s.sun, (0.16f - d) / 0.1f * 0.35f);
          c = Color::lerp(c, s.sun, cover((0.06f - d) * fw));
        }
        // A quarter of what lies behind is mixed into the far ridge, so sky and sun shine through
        // it a little.
        c = Color::lerp(c, Color::lerp(s.far, c, 0.25f), cover((k.far - fy) * fh));
        // Trees: narrow crowns on the near ridge.
        if (k.tree && fy < k.treeTop + 1 / fh && fy > k.near - 0.01f - 1 / fh) {
          // The crown's half width in slots falls from 0.42 at the ridge to 0 at the top. Dividing
          // by 24 and multiplying by the picture width turns slots into pixels, which cover()
          // needs. The extra pixel in the condition above leaves room for the smoothed edges.
          float half = 0.42f * (1 - (fy - k.near) / (k.treeTop - k.near));
          float tree = cover((half - k.treeWidth) * fw / 24) * cover((k.treeTop - fy) * fh) *
                       cover((fy - k.near + 0.01f) * fh);
          c = Color::lerp(c, s.near, tree);
        }
        // Painted after the trees, so the ground hides their feet, which reach 0.01 below the
        // ridge. The clamp in the colour matters on the smoothed edge, where a pixel slightly
        // above the ridge would give a negative share.
        float ground = cover((k.near - fy) * fh);
        if (ground > 0)
          c = Color::lerp(c, Color::lerp(s.near, s.ground, std::clamp(1 - fy / k.near, 0.0f, 1.0f)),
                          ground);
        t->setPixel(x, y, c);
      }
    }
  };
  // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound. The band
  // limits meet without gap or overlap even if the height does not divide evenly: 10 rows in 4
  // bands start at 0, 2, 5 and 7. The calling thread paints the first band itself.
  const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  std::vector<std::thread> painters;
  for (int b = 1; b < bands; ++b)
    painters.emplace_back(paintRows, h * b / bands, h * (b + 1) / bands);
  paintRows(0, h / bands);
  // All bands must be done before the creature is blended over them, because that step reads the
  // pixels back. The threads also refer to locals of this function.
  for (auto& p : painters) p.join();
  if (beast) {
    float cx = fw * (0.3f + 0.4f * hash1(seed, 77));
    // The feet are put at 0.2 of the height, below the lowest near ridge (0.26), so walking
    // creatures stand on the ground. The flyer is smaller and sits at 0.72, above the highest
    // ridge and treetop.
    float base = fh * 0.2f, bh = fh * (s.creature == 3 ? 0.2f : 0.42f);
    if (s.creature == 3) base = fh * 0.72f;
    Color dark = Color::lerp(s.near, Color::black(), 0.45f);
    // Only the box around the creature, four samples a pixel.
    int x0 = std::max(0, int(cx - bh * 1.1f)), x1 = std::min(w, int(cx + bh * 1.1f) + 1);
    // A shape reaching past 1.1 heights sideways, 0.3 below the base or 1.2 above it would be cut
    // off here, so check this box when changing inCreature().
    int y0 = std::max(0, int(base - bh * 0.3f)), y1 = std::min(h, int(base + bh * 1.2f) + 1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        int in = 0;
        for (float sy : {0.25f, 0.75f})
          for (float sx : {0.25f, 0.75f})
            in += inCreature(s.creature, float(x) + sx, float(y) + sy, cx, base, bh) ? 1 : 0;
        if (in > 0) t->setPixel(x, y, Color::lerp(t->getPixel(x, y), dark, float(in) / 4));
      }
  }
  t->apply();
  return t;
}

// The order matters: appIcon() takes row 1, and backdrop() leaves the beast out of the last row. A
// row added at the end becomes the one without a beast, and a new count changes which scene each
// higher level index gets.
const Scene kScenes[] = {
    {Color::rgb8(90, 160, 220), Color::rgb8(210, 230, 220), Color::rgb8(255, 250, 210),
     Color::rgb8(110, 150, 130), Color::rgb8(40, 90, 50), Color::rgb8(70, 120, 50), 0.75f, 0.8f, 0},
    {Color::rgb8(250, 150, 80), Color::rgb8(255, 220, 150), Color::rgb8(255, 245, 200),
     Color::rgb8(170, 110, 90), Color::rgb8(80, 50, 40), Color::rgb8(130, 90, 50), 0.3f, 0.55f, 1},
    {Color::rgb8(40, 60, 110), Color::rgb8(120, 150, 170), Color::rgb8(235, 240, 255),
     Color::rgb8(70, 90, 100), Color::rgb8(25, 45, 40), Color::rgb8(40, 70, 50), 0.8f, 0.75f, 2},
    {Color::rgb8(150, 190, 170), Color::rgb8(220, 225, 200), Color::rgb8(255, 255, 230),
     Color::rgb8(120, 140, 110), Color::rgb8(60, 80, 40), Color::rgb8(110, 120, 60), 0.2f, 0.85f,
     3},
    {Color::rgb8(200, 90, 60), Color::rgb8(250, 180, 100), Color::rgb8(255, 230, 150),
     Color::rgb8(120, 60, 50), Color::rgb8(60, 30, 25), Color::rgb8(100, 60, 40), 0.55f, 0.5f, 0},
    // Golden evening over the hunters' camp (the weapon screens).
    {Color::rgb8(120, 90, 120), Color::rgb8(250, 200, 130), Color::rgb8(255, 236, 180),
     Color::rgb8(140, 110, 100), Color::rgb8(50, 45, 35), Color::rgb8(95, 80, 50), 0.5f, 0.46f, 0},
};

}  // namespace

TextureRef levelPicture(int index) {
  return cached("LevelPicture" + std::to_string(index), [index] {
    Scene s = kScenes[size_t(index) % std::size(kScenes)];
    const bool jeep = index >= 0 && size_t(index) < kLevels.size() && kLevels[size_t(index)].jeep;
    // Scenes repeat every 6 levels and creatures every 4, so level 6 has scene 0 again but with
    // creature 2. A level flagged as jeep in the level table gets the jeep instead.
    s.creature = jeep ? 4 : index % 4;
    s.sunX = 0.15f + 0.7f * hash1(index, 5);
    // The painter uses seed to seed + 3 for its noise, so steps of 7 keep neighbouring levels from
    // sharing any: level 0 uses 3 to 6, level 1 uses 10 to 13.
    return paintLandscape(kLevelPictureWidth, kLevelPictureHeight, s, index * 7 + 3, true);
  });
}

TextureRef backdrop(int variant) {
  return cached("Backdrop" + std::to_string(variant), [variant] {
    Scene s = kScenes[size_t(variant) % std::size(kScenes)];
    // Darker than the level pictures, so text over it stays readable.
    auto dim = [](Color c) { return Color::lerp(c, Color::rgb8(8, 14, 12), 0.45f); };
    // s is a copy, so the shared table keeps its colours. Each colour moves 45 percent towards a
    // near-black green: a red value of 200 becomes about 114.
    s.skyTop = dim(s.skyTop);
    s.skyLow = dim(s.skyLow);
    s.far = dim(s.far);
    s.near = dim(s.near);
    s.ground = dim(s.ground);
    s.sun = dim(s.sun);
    s.creature = 0;
    // A wide screen crops the top and bottom ninth: the sun stays below that.
    s.sunY = std::min(s.sunY, 0.72f);
    // The weapon screens' camp (the last variant) has no beast in sight.
    bool beast = size_t(variant) % std::size(kScenes) != std::size(kScenes) - 1;
    auto t = paintLandscape(kBackdropWidth, kBackdropHeight, s, 11 + variant, beast);
    // Drawn to cover the screen, never much smaller than painted: no smaller copies needed.
    t->mipmaps = false;
    return t;
  });
}

TextureRef coinPicture() {
  return cached("Coin", [] {
    auto t = std::make_shared<Texture>(64, 64, Color::clear());
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The middle of pixel indices 0 to 63 is 31.5, which keeps the coin symmetric. Radii 26 to
        // 31 are the darker rim, and the bar in the middle covers columns 28 to 35.
        float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d > 31) continue;
        Color c = d > 26 ? Color::rgb8(200, 140, 20) : Color::rgb8(255, 200, 50);
        if (d < 18 && std::fabs(dx) < 4) c = Color::rgb8(215, 150, 25);
        t->setPixel(x, y, c);
      }
    t->apply();
    return t;
  });
}

TextureRef lockPicture() {
  return cached("Lock", [] {
    auto t = std::make_shared<Texture>(64, 64, Color::clear());
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        float dx = float(x) - 31.5f;
        bool body = x >= 12 && x <= 51 && y >= 6 && y <= 34;
        float sy = float(y) - 34;
        // The shackle is the upper half of a ring, 12 to 18 pixels in radius, centred on the top
        // row of the body so that the two join. The keyhole is left clear and shows what lies
        // behind the picture.
        float r = std::sqrt(dx * dx + sy * sy);
        bool shackle = y > 34 && r >= 12 && r <= 18;
        bool hole = std::fabs(dx) < 3 && y >= 14 && y <= 26;
        if ((body && !hole) || shackle) t->setPixel(x, y, Color::rgb8(235, 235, 225));
      }
    t->apply();
    return t;
  });
}

namespace {
// Whether (u, v) [fractions of the icon, v up] lies in the icon's raptor: a running profile made
// of tapered strokes (tail, body, neck, head, arm, two legs), facing right; false in its eye.
bool inIconRaptor(float u, float v) {
  // A stroke runs from a to b with its radius changing from ra to rb. The two ends must differ,
  // since the squared length is a divisor below.
  struct Stroke {
    float ax, ay, bx, by, ra, rb;
  };
  static constexpr Stroke kStrokes[] = {
      {0.37f, 0.51f, 0.63f, 0.53f, 0.085f, 0.07f},   // body
      {0.38f, 0.53f, 0.05f, 0.66f, 0.06f, 0.01f},    // tail
      {0.61f, 0.54f, 0.70f, 0.67f, 0.05f, 0.036f},   // neck
      {0.68f, 0.69f, 0.86f, 0.66f, 0.048f, 0.022f},  // head and snout
      {0.61f, 0.49f, 0.68f, 0.43f, 0.02f, 0.012f},   // arm
      {0.51f, 0.50f, 0.57f, 0.36f, 0.065f, 0.035f},  // near thigh
      {0.57f, 0.36f, 0.52f, 0.20f, 0.03f, 0.02f},    // near shin
      {0.52f, 0.19f, 0.63f, 0.17f, 0.022f, 0.014f},  // near foot
      {0.45f, 0.50f, 0.40f, 0.37f, 0.055f, 0.03f},   // far thigh
      {0.40f, 0.37f, 0.30f, 0.24f, 0.026f, 0.018f},  // far shin
      {0.30f, 0.23f, 0.38f, 0.19f, 0.02f, 0.013f},   // far foot
  };
  const float ex = u - 0.725f, ey = v - 0.695f;
  // Tested before the strokes, because the eye lies inside the head's stroke and would otherwise
  // count as body.
  if (ex * ex + ey * ey < 0.012f * 0.012f) return false;
  for (const Stroke& s : kStrokes) {
    const float dx = s.bx - s.ax, dy = s.by - s.ay;
    // The position of the nearest point along the stroke, clamped so the ends are round. For (0.5,
    // 0.58) and the body, t is about 0.52, the distance about 0.06 and the radius there about
    // 0.077, so the point is inside.
    const float t =
        std::clamp(((u - s.ax) * dx + (v - s.ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = s.ax + dx * t - u, py = s.ay + dy * t - v;
    const float r = s.ra + (s.rb - s.ra) * t;
    if (px * px + py * py <= r * r) return true;
  }
  return false;
}
}  // namespace

std::shared_ptr<Texture> appIcon(int size) {
  // A request below 8 pixels gives an icon of 8, so the texture can be larger than asked for.
  size = std::max(size, 8);
  // The sunset of the second level picture, without its small creature.
  Scene sc = kScenes[1];
  sc.sunX = 0.7f;
  sc.sunY = 0.62f;
  auto t = paintLandscape(size, size, sc, 21, false);
  const float n = float(size);
  const float radius = n * 0.18f, inset = n * 0.03f;
  const Color ink = Color::rgb8(28, 16, 12), rim = Color::rgb8(255, 200, 50);
  // 4 x 4 samples a pixel: the silhouette and the corners stay smooth at every size.
  constexpr int kSub = 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int inside = 0, beast = 0, edge = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const float px = float(x) + (float(sx) + 0.5f) / kSub;
          const float py = float(y) + (float(sy) + 0.5f) / kSub;
          // Distance outside the rounded square (negative inside).
          const float qx = std::max(std::fabs(px - n * 0.5f) - (n * 0.5f - inset - radius), 0.0f);
          const float qy = std::max(std::fabs(py - n * 0.5f) - (n * 0.5f - inset - radius), 0.0f);
          // The distance is measured from an inner square that is smaller by inset and radius. At
          // size 100 that square reaches 29 from the centre, so a sample at px = 3 and mid-height
          // has qx = 18 and d = 0: exactly on the border.
          const float d = std::sqrt(qx * qx + qy * qy) - radius;
          if (d > 0) continue;
          ++inside;
          // The rim is 3.5 percent of the size but at least one pixel, so it does not vanish in
          // small icons: 3.5 pixels at size 100, 1 at size 16.
          if (d > -std::max(1.0f, n * 0.035f)) ++edge;
          if (inIconRaptor(px / n, py / n)) ++beast;
        }
      const float cover = float(inside) / (kSub * kSub);
      if (cover <= 0) {
        t->setPixel(x, y, Color::clear());
        continue;
      }
      Color c = t->getPixel(x, y);
      // Shares are taken of the samples inside the shape, not of all 16, because alpha already
      // carries the coverage. A corner pixel with 8 samples inside, all on the rim, gets the full
      // rim colour at alpha 0.5. The rim is blended last and so lies over the raptor.
      if (inside > 0) c = Color::lerp(c, ink, float(beast) / float(inside));
      if (inside > 0) c = Color::lerp(c, rim, float(edge) / float(inside));
      c.a = cover;
      t->setPixel(x, y, c);
    }
  t->name = "AppIcon" + std::to_string(size);
  t->apply();
  return t;
}

TextureRef dotPicture() {
  return cached("Dot", [] {
    auto t = std::make_shared<Texture>(32, 32, Color::clear());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
        // Alpha is 1 up to 15 pixels from the centre and falls to 0 at 16, which smooths the
        // disc's border.
        float a = std::clamp(16.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        if (a > 0) t->setPixel(x, y, Color(1, 1, 1, a));
      }
    t->apply();
    return t;
  });
}

// ---------------------------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------------------------
namespace {
engine::audio::AudioClipRef clickClip(const std::string& which) {
  auto& res = engine::resources();
  std::string name = "Clip" + which;
  if (res.has<engine::audio::AudioClip>(name)) return res.load<engine::audio::AudioClip>(name);
  namespace gen = engine::audio::gen;
  engine::audio::AudioClipRef clip;
  // A name other than the three tested here gets the falling sweep, so a misspelt name yields that
  // sound rather than an error, and it is registered under the misspelt name.
  if (which == "SoundClick")
    clip = gen::tone(name, 880, 0.07f, gen::Waveform::Triangle, 0.4f, {0.002f, 0.02f, 0.4f, 0.03f});
  else if (which == "ButtonClick")
    clip = gen::tone(name, 660, 0.05f, gen::Waveform::Square, 0.2f, {0.001f, 0.01f, 0.3f, 0.02f});
  else if (which == "SelectClick")
    clip = gen::sweep(name, 500, 1100, 0.09f, gen::Waveform::Triangle, 0.35f);
  else
    clip = gen::sweep(name, 900, 400, 0.08f, gen::Waveform::Sine, 0.35f);
  res.add<engine::audio::AudioClip>(name, clip);
  return clip;
}
}  // namespace

engine::TemplateRef clickTemplate(const std::string& which) {
  auto& res = engine::resources();
  std::string name = which;
  if (res.has<engine::Template>(name)) return res.load<engine::Template>(name);
  // The name is captured by value, so the builder does not depend on the caller's string. The clip
  // is fetched by name each time the builder runs, and is generated just on the first request in
  // an engine.
  return res.addTemplate(name, [which](Object& root) {
    auto* src = root.addComponent<engine::audio::AudioSource>();
    src->clip = clickClip(which);
    src->playOnAwake = true;
    src->group = engine::audio::AudioGroup::Effects;
    root.addComponent<frontend::OneShotSound>();
  });
}

Object* music(const std::string& name, Object* parent, int tune) {
  Object* o = engine::createObject(name, parent);
  auto& res = engine::resources();
  std::string clipName = "MenuMusic" + std::to_string(tune);
  engine::audio::AudioClipRef clip;
  if (res.has<engine::audio::AudioClip>(clipName)) {
    clip = res.load<engine::audio::AudioClip>(clipName);
  } else {
    namespace gen = engine::audio::gen;
    // Tunes 0 and 1 have their own root note; every other number shares 43 but still gets a clip
    // under its own name.
    int root = tune == 0 ? 45 : tune == 1 ? 48 : 43;
    gen::Track bass{{}, gen::Waveform::Triangle, 0.22f, {0.01f, 0.1f, 0.6f, 0.1f}};
    for (int step : {0, 0, 7, 5, 3, 3, 7, 10}) bass.notes.push_back({root + step, 1});
    gen::Track lead{{}, gen::Waveform::Square, 0.06f, {0.01f, 0.08f, 0.4f, 0.1f}};
    // A negative step is a marker and is passed on as -1, not shifted by the root. Sixteen entries
    // of 0.5 last as long as the bass's eight of 1, so both tracks end together when the clip
    // loops; keep the sums equal when changing notes.
    for (int step : {12, -1, 15, 17, 19, -1, 17, 15, 12, -1, 10, 12, 15, -1, -1, -1})
      lead.notes.push_back({step < 0 ? -1 : root + step, 0.5f});
    clip = gen::sequence(clipName, 96, 2, {bass, lead});
    res.add<engine::audio::AudioClip>(clipName, clip);
  }
  // The clip is shared by name within the engine, while each call adds a source of its own: two
  // music objects with the same tune play independently.
  auto* src = o->addComponent<engine::audio::AudioSource>();
  src->clip = clip;
  src->loop = true;
  src->playOnAwake = true;
  src->volume = 0.5f;
  src->group = engine::audio::AudioGroup::Music;
  return o;
}

}  // namespace content::fui
