/*
 * Resets a record by assigning a newly constructed one over it.
 */
#include <hotstart/resources/ResouceObj.h>

#include <hotstart/resources/ResouceItem.h>

namespace hotstart {

void ResouceObj::Reset() { *this = ResouceObj(); }

}  // namespace hotstart
