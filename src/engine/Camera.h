#pragma once
// A camera; the UI camera draws orthographically. Stored: "orthographicSize". The stand-in
// draws nothing.

#include <hotstart/engine/Component.h>

namespace hotstart {

class Camera : public Component {
 public:
  // Half the height of the view, in world units.
  float orthographicSize = 5;

  void BindFields(FieldVisitor& fields) override;
};

}  // namespace hotstart
