#pragma once
// The scene and application that hotstart-update runs the road in: the folders and the
// platform of the application, the built-in resources, the settings object "VerInfo" with
// the hot-resource address and folder, the CDN-list host, and the object carrying the road.

#include <hotstart/core/Result.h>
#include "updater/UpdateOptions.h"

namespace hotstart {

class Engine;
class UpdateRoad;

class UpdateScene {
 public:
  // Places the application: folders (each made absolute against the working folder; the
  // persistent one made when missing), platform, built-in resources and the CDN-list host.
  // The error names a folder that cannot be made.
  [[nodiscard]] static Result<void> PlaceApplication(Engine& engine, const UpdateOptions& options);
  // Places the application, makes "VerInfo" and the road's object. Reachability is left to the
  // caller. nullptr (logged, naming the folder) when the persistent folder cannot be made.
  [[nodiscard]] static UpdateRoad* Build(Engine& engine, const UpdateOptions& options);
};

}  // namespace hotstart
