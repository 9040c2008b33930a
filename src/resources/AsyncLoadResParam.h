#pragma once
// The records of the asynchronous resource loader: the load priorities, one waiting caller
// (AsyncCallBack) and one queued asset with every caller waiting for it (AsyncLoadResParam).
// Both come from, and go back to, the pools of ResourceManager after Reset(); they own
// nothing but their callback list.

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include <hotstart/resources/ResouceObj.h>

namespace hotstart {

// The three queues of asynchronous loads; RES_NUM is their number, no priority of its own.
enum class LoadResPriority : std::int32_t {
  RES_HIGHT = 0,
  RES_MIDDLE = 1,
  RES_SLOW = 2,
  RES_NUM = 3,
};

class AsyncCallBack {
 public:
  // The record form: the object record's callback and the record.
  OnAsyncFinsih m_DealFinish;
  ResouceObj* m_ResObj = nullptr;
  // The callback form: the caller's callback and its three values.
  OnAsyncObjFinish m_DealObjFinish;
  std::any m_Param1;
  std::any m_Param2;
  std::any m_Param3;

  // Every field empty.
  void Reset();
};

class AsyncLoadResParam {
 public:
  // The callers waiting for this asset, in order of request.
  std::vector<AsyncCallBack*> m_CallBackList;
  // Asset key.
  std::uint32_t m_Crc = 0;
  // The path as the first request gave it.
  std::string m_Path;
  // Load the asset as a sprite.
  bool m_Sprite = false;
  // The queue that holds the record.
  LoadResPriority m_Priority = LoadResPriority::RES_SLOW;

  // Empty list, key 0, empty path, no sprite, RES_SLOW. The list keeps its capacity.
  void Reset();
};

}  // namespace hotstart
