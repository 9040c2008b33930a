#include "resources/ResouceObj.h"

#include "resources/ResouceItem.h"

namespace hotstart {

void ResouceObj::Reset() { *this = ResouceObj(); }

}  // namespace hotstart
