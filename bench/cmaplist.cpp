// The least-recently-used list CMapList against the textbook peer (std::list plus
// std::unordered_map of iterators) at 10^3 to 10^6 items: refresh of a random item, remove
// and re-insert of a random item, and a look at the back. Targets: time per operation flat
// across the sizes (printed as the ratio to 10^3), and no allocation once warm (printed per
// operation). Run with --benchmark_repetitions=5 on a quiet machine; the summary uses the
// medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <hotstart/foundation/CMapList.h>
#include "AllocCount.h"
#include "BenchRatio.h"

namespace {

using hotstart::bench::Allocations;

struct Item {
  int id = 0;
};

constexpr std::size_t kPicks = 1 << 16;
const std::vector<long> kSizes = {1000, 10000, 100000, 1000000};

// Allocations per operation of the last run of each benchmark.
std::map<std::string, double> g_allocationsPerOp;

// Random item indices, the same sequence for every list.
std::vector<std::size_t> Picks(std::size_t n) {
  std::mt19937_64 rng(7);
  std::vector<std::size_t> picks(kPicks);
  for (auto& p : picks) p = rng() % n;
  return picks;
}

// The peer: a list in recency order and an index of iterators.
class PeerLru {
 public:
  void InsertToHead(Item* t) {
    if (Reflesh(t)) return;
    order_.push_front(t);
    index_.emplace(t, order_.begin());
  }
  void Remove(Item* t) {
    auto it = index_.find(t);
    if (it == index_.end()) return;
    order_.erase(it->second);
    index_.erase(it);
  }
  bool Reflesh(Item* t) {
    auto it = index_.find(t);
    if (it == index_.end()) return false;
    order_.splice(order_.begin(), order_, it->second);
    return true;
  }
  [[nodiscard]] Item* Back() const { return order_.empty() ? nullptr : order_.back(); }

 private:
  std::list<Item*> order_;
  std::unordered_map<Item*, std::list<Item*>::iterator> index_;
};

enum class Op { Refresh, RemoveInsert, Back };
const char* OpName(Op op) {
  switch (op) {
    case Op::Refresh: return "refresh";
    case Op::RemoveInsert: return "remove+insert";
    default: return "back";
  }
}

template <class List>
void Run(benchmark::State& state, const std::string& name, std::size_t n, Op op) {
  std::vector<Item> items(n);
  List list;
  for (auto& item : items) list.InsertToHead(&item);
  const auto picks = Picks(n);
  std::size_t i = 0;
  // One untimed round warms the pools and the index.
  for (std::size_t k = 0; k < kPicks; ++k) {
    Item* t = &items[picks[k]];
    list.Remove(t);
    list.InsertToHead(t);
  }
  const auto before = Allocations();
  for (auto _ : state) {
    Item* t = &items[picks[i++ & (kPicks - 1)]];
    switch (op) {
      case Op::Refresh: benchmark::DoNotOptimize(list.Reflesh(t)); break;
      case Op::RemoveInsert:
        list.Remove(t);
        list.InsertToHead(t);
        break;
      case Op::Back: benchmark::DoNotOptimize(list.Back()); break;
    }
  }
  const int opsPerIteration = op == Op::RemoveInsert ? 2 : 1;
  state.SetItemsProcessed(state.iterations() * opsPerIteration);
  g_allocationsPerOp[name] =
      static_cast<double>(Allocations() - before) / static_cast<double>(state.iterations() * opsPerIteration);
}

std::string Name(const char* list, Op op, long n) {
  return std::string(list) + "/" + OpName(op) + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Op ops[] = {Op::Refresh, Op::RemoveInsert, Op::Back};
  for (Op op : ops)
    for (long n : kSizes) {
      for (const char* list : {"CMapList", "peer"}) {
        const std::string name = Name(list, op, n);
        if (std::string(list) == "CMapList")
          benchmark::RegisterBenchmark(name.c_str(), [name, n, op](benchmark::State& s) {
            Run<hotstart::CMapList<Item>>(s, name, static_cast<std::size_t>(n), op);
          });
        else
          benchmark::RegisterBenchmark(name.c_str(), [name, n, op](benchmark::State& s) {
            Run<PeerLru>(s, name, static_cast<std::size_t>(n), op);
          });
      }
    }
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  for (Op op : ops) {
    std::printf("%s (ns per operation; ratio to 10^3; allocations per operation; peer/ours):\n", OpName(op));
    const double ours1k = reporter.Seconds(Name("CMapList", op, 1000));
    for (long n : kSizes) {
      const double ours = reporter.Seconds(Name("CMapList", op, n));
      const double peer = reporter.Seconds(Name("peer", op, n));
      if (ours <= 0 || peer <= 0 || ours1k <= 0) continue;
      const int perIteration = op == Op::RemoveInsert ? 2 : 1;
      std::printf(
          "  %8ld items: CMapList %6.1f ns (x%.2f of 10^3), %.4f allocs; peer %6.1f ns, %.4f allocs; peer/ours %.2f\n",
          n, ours * 1e9 / perIteration, ours / ours1k, g_allocationsPerOp[Name("CMapList", op, n)],
          peer * 1e9 / perIteration, g_allocationsPerOp[Name("peer", op, n)], peer / ours);
    }
  }
  benchmark::Shutdown();
  return 0;
}
