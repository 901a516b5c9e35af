// The minimap: map markers on scene objects, and a small map in a corner of the screen that
// shows the tracked transform (the player) in its centre, facing up, and every active marker
// within range around it, with a legend of what the marks stand for beneath it.
//
// Sections: MapMarker; Minimap.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace engine::minimap {

// ---------------------------------------------------------------------------------------------
// MapMarker: a point of its object shown on the map while the component is enabled, its object
// active and `active` set.
// ---------------------------------------------------------------------------------------------
class MapMarker : public Behaviour {
 public:
  bool active = true;  // shown on the map (switched off by scene scripts)
  Color color = Color(1, 0.85f, 0.1f, 1);
  float size = 8;      // [canvas units]
  std::string legend;  // what the mark stands for, in the map's legend ("" for none)

  bool shown() const { return active && isActiveAndEnabled(); }
  // Every marker that is enabled on an active object, in the order they were enabled (a marker
  // leaves the list when it is disabled, which it is before it is destroyed).
  static const std::vector<MapMarker*>& all();

  void onEnable() override;
  void onDisable() override;
  std::string summary() const override;
};

// ---------------------------------------------------------------------------------------------
// Minimap: a UI graphic (place it in a corner of a canvas). The map turns with the tracked
// transform's heading so its forward points up. It fills the top square of the graphic's
// rectangle; below it, one legend row for the player and one for each legend of the markers
// shown now (in the order the markers were enabled), as many as fit.
// ---------------------------------------------------------------------------------------------
class Minimap : public ui::Graphic {
 public:
  Minimap() {
    color = Color(0.05f, 0.12f, 0.05f, 0.88f);  // nearly opaque: the world must not show through
    raycastTarget = false;
  }
  Ref<Object> tracked;  // the player
  float range = 150;    // world units from the centre to the map's edge
  Color playerColor = Color(0.2f, 0.8f, 1, 1);
  std::string playerLegend = "YOU";
  float legendFontSize = 13;  // [canvas units]; a row is 1.4 times as high

  // Where a world position lands on the map, as a fraction of the half size from the centre
  // (x right, y up); |x|, |y| <= 1 is on the map. Needs the tracked object.
  bool mapPoint(Vec3 world, Vec2& out) const;
  // The markers drawn by the last draw call, and its legend rows.
  int markersDrawn() const { return drawn_; }
  const std::vector<std::string>& legendDrawn() const { return legendDrawn_; }

  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
  std::string summary() const override;

 private:
  int drawn_ = 0;
  std::vector<std::string> legendDrawn_;
};

}  // namespace engine::minimap
