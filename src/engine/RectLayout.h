#pragma once
// Makes its object a rectangle-layout node, as user-interface objects are: a rectangle
// anchored between two points of the parent's rectangle. Add one to an object to turn a
// plain node into a rectangle-layout node (at most one per object is meaningful; the first
// is the one that counts). The stand-in keeps the layout values and computes no layout: the
// node's local placement and these values are independent.

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Vector2.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

class RectLayout final : public Component {
 public:
  // Lower and upper anchors, as fractions of the parent's rectangle.
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  // The point of the rectangle that its position refers to, as fractions of its size.
  Vector2 pivot{0.5f, 0.5f};
  // Size relative to the distance between the anchors.
  Vector2 sizeDelta{100, 100};
  // Position of the pivot relative to the anchors, with depth.
  Vector3 anchoredPosition3D{};

  void BindFields(FieldVisitor& fields) override;
};

}  // namespace hotstart
