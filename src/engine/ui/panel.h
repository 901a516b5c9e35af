#pragma once

#include "engine/ui/image.h"

namespace engine::ui {

// A backdrop: an image with the panel's default colour.
class Panel : public Image {
 public:
  Panel() { color = Color(1, 1, 1, 0.39f); }
};

}  // namespace engine::ui
