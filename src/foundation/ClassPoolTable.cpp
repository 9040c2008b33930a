#include <hotstart/foundation/ClassPoolTable.h>

#include <unordered_map>

namespace hotstart {
namespace {

// Constant-initialised, so an installation made while the library loads is never overwritten.
ClassPoolTable& (*g_accessor)() = nullptr;

class LocalTable final : public ClassPoolTable {
 protected:
  std::shared_ptr<void>& PoolSlot(std::type_index type) override { return pools_[type]; }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> pools_;
};

}  // namespace

ClassPoolTable& ClassPoolTable::Shared() {
  if (g_accessor) return g_accessor();
  static LocalTable* local = new LocalTable();  // lives until the process ends, like the installed one
  return *local;
}

void ClassPoolTable::Install(ClassPoolTable& (*accessor)()) { g_accessor = accessor; }

}  // namespace hotstart
