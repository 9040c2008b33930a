/*
 * Keeps a reference count that may go below zero: the value is stored as given and reported, not
 * clamped.
 */
#include <hotstart/resources/ResouceItem.h>

#include <hotstart/core/Log.h>

namespace hotstart {

void ResouceItem::SetRefCount(int value) {
  m_RefCount = value;
  if (value < 0) ReportNegativeCount(value);
}

void ResouceItem::ReportNegativeCount(int value) const {
  const Object* obj = m_Obj.Get();
  Log::Error("refcount < 0" + std::to_string(value) + " ," + (obj ? obj->Name() : std::string("name is null")));
}

}  // namespace hotstart
