/*
 * Returns callback and load-request records to their empty state, letting go of handlers and
 * parameters; a request falls back to RES_SLOW.
 */
#include <hotstart/resources/AsyncLoadResParam.h>

namespace hotstart {

void AsyncCallBack::Reset() {
  m_DealFinish = nullptr;
  m_ResObj = nullptr;
  m_DealObjFinish = nullptr;
  m_Param1.reset();
  m_Param2.reset();
  m_Param3.reset();
}

void AsyncLoadResParam::Reset() {
  m_CallBackList.clear();
  m_Crc = 0;
  m_Path.clear();
  m_Sprite = false;
  m_Priority = LoadResPriority::RES_SLOW;
}

}  // namespace hotstart
