#pragma once
// Writes an NrbfGraph as an [MS-NRBF] stream the way the platform's binary formatter lays it
// out: header, the root first, every other class or array once at top level after the
// object that first refers to it, strings inline at first use and referenced after,
// libraries before first use, a full class record for the first instance of a class and
// ClassWithId after, MessageEnd. Objects the root does not reach are not written.

#include <cstdint>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/foundation/NrbfGraph.h>

namespace hotstart {

class NrbfWriter {
 public:
  // Fails when the graph is inconsistent (no root, a dangling reference, a value that does
  // not fit its declared type).
  [[nodiscard]] static Result<Bytes> Write(const NrbfGraph& graph);
};

}  // namespace hotstart
