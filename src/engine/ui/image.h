#pragma once

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  render::TextureRef texture;  // nullptr: plain colour
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: from the left (else the right); vertical: from the bottom (else the top);
  // radial: from the top, clockwise (else counter-clockwise).
  bool fillOrigin = true;

  float fillAmount() const { return fillAmount_; }
  // Held in [0, 1] (NaN reads as 0).
  void setFillAmount(float v) { fillAmount_ = v == v ? mathf::clamp01(v) : 0.0f; }
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float fillAmount_ = 1;
};

}  // namespace engine::ui
