// Reading a server document within a memory budget: the estimate made before the tree is
// built is never below what the tree takes, so a document is refused before it costs more.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

// pugixml's allocations counted while it lives: the peak of what was held at once.
class CountedTree {
 public:
  // pugixml's memory functions are global, so no document may be alive at this point: a block from
  // plain malloc has no size header, and Free would step back in front of it.
  CountedTree() {
    live_ = peak_ = 0;
    pugi::set_memory_management_functions(&Allocate, &Free);
  }
  // Trees must be gone by now, since std::free cannot take a pointer that lies behind the header.
  ~CountedTree() { pugi::set_memory_management_functions(&std::malloc, &std::free); }
  // A copy's destructor would bring back malloc and free while the first object is still counting.
  CountedTree(const CountedTree&) = delete;
  CountedTree& operator=(const CountedTree&) = delete;
  [[nodiscard]] static std::size_t Peak() { return peak_; }
  // The new peak starts from what is held now, not from zero, so blocks still alive are counted in
  // it.
  static void ResetPeak() { peak_ = live_; }

 private:
  // The size needs fewer bytes, but a header of 16 keeps the pointer handed out as aligned as
  // malloc's own on common 64-bit platforms.
  static constexpr std::size_t kHeader = 16;
  static void* Allocate(std::size_t size) {
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    live_ += size;
    peak_ = std::max(peak_, live_);
    return block + kHeader;
  }
  static void Free(void* pointer) {
    if (!pointer) return;
    // Steps back to the start of the real block, where Allocate stored the size. For a request of
    // 100 bytes, 116 were allocated and 100 are taken off here.
    char* block = static_cast<char*>(pointer) - kHeader;
    live_ -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
  }
  // Static, because pugixml takes plain function pointers that carry no object.
  static inline std::size_t live_ = 0;
  static inline std::size_t peak_ = 0;
};

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The piece lands inside one patch set of one version, so the document stays a valid ServerInfo
// and its cost comes almost entirely from the repeated piece.
std::string Wrapped(const std::string& inner) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><GameVersion Version=\"1.0.0\">";
  text += "<Patches Version=\"1\">";
  text += inner;
  text += "</Patches></GameVersion></ServerInfo>";
  return text;
}

std::string Numbered(const char* stem, int i, const char* suffix) {
  std::string name = stem;
  name += std::to_string(i);
  name += suffix;
  return name;
}

TEST(ServerInfoBudgetTest, TheEstimateIsNeverBelowTheTree) {
  std::vector<Patch> files;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = Numbered("bundle", i, ".ab");
    files.push_back(test::PatchOf(name, name, Numbered("1/bundle", i, ".ab")));
  }
  const struct {
    const char* name;
    std::string text;
  } docs[] = {
      {"entries", test::ServerInfoXml("1.0.0", 1, files)},
      {"empty elements", Wrapped(Repeated("<x/>", 50000))},
      {"text between tags", Wrapped(Repeated("<a>t</a>", 30000))},
      {"attributes", Wrapped(Repeated("<x a=\"\" b=\"\" c=\"\" d=\"\"/>", 10000))},
      {"quoted tag ends", Wrapped(Repeated("<x a=\">\" b=\"\" c=\"\"/>", 10000))},
      {"comments and data", Wrapped(Repeated("<!-- > --><![CDATA[d]]>", 10000))},
  };
  test::TempDir dir;
  CountedTree counted;
  for (const auto& doc : docs) {
    const auto path = dir.Write(std::string(doc.name) + ".xml", doc.text);
    // Without this, a costly document would leave its peak behind for the cheaper ones after it.
    CountedTree::ResetPeak();
    BinarySerializeOpt::XmlBudget unlimited;
    const auto whole = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(path.string(), unlimited);
    // An example: a text of 100000 bytes with a peak of 865536 gives (865536 - 65536) / 100000 =
    // 8. The budget below is then 7.992 times the size, slightly less than was really used, so an
    // estimate that let it pass would be too low.
    ASSERT_TRUE(whole) << doc.name << ": " << whole.Error();
    // The text and the tree took Peak(); just below that as a budget (less the allowance for
    // small documents), the estimate refuses.
    const double factor = (static_cast<double>(CountedTree::Peak()) - 64 * 1024) / static_cast<double>(doc.text.size());
    BinarySerializeOpt::XmlBudget below{.maxFactor = factor * 0.999};
    const auto refused = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(path.string(), below);
    EXPECT_FALSE(refused) << doc.name << " took " << factor << " times its size";
    EXPECT_TRUE(below.overBudget) << doc.name;
  }
}

TEST(ServerInfoBudgetTest, ADocumentOfEntriesIsReadAndOneOfTinyElementsRefused) {
  std::vector<Patch> files;
  for (int i = 0; i < 500; ++i) files.push_back(test::PatchOf(Numbered("f", i, ""), "x", Numbered("1/f", i, "")));
  test::TempDir dir;
  const std::string text = test::ServerInfoXml("1.0.0", 1, files);
  const auto entries = dir.Write("entries.xml", text);
  // The flag starts as true to show that a successful read clears it.
  BinarySerializeOpt::XmlBudget budget{.maxFactor = 8, .overBudget = true};
  const auto read = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(entries.string(), budget);
  ASSERT_TRUE(read) << read.Error();
  EXPECT_FALSE(budget.overBudget);
  EXPECT_GT(budget.recordBytes, 500 * sizeof(Patch));
  // The budget only decides whether the document is read; the result equals that of the plain
  // reader.
  EXPECT_EQ(read.Value(), BinarySerializeOpt::XmlFromText<ServerInfo>(text).Value());
  // What the caller holds already counts: the same document beside a copy of itself is refused.
  BinarySerializeOpt::XmlBudget beside{.maxFactor = 8, .heldBytes = 8 * text.size()};
  EXPECT_FALSE(BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(entries.string(), beside));
  EXPECT_TRUE(beside.overBudget);

  // Each element is 8 characters long, so a factor of 8 leaves about 64 bytes for its text, its
  // tree node and its record together. At 100000 elements the allowance for small documents no
  // longer helps.
  const auto tiny = dir.Write("tiny.xml", Wrapped(Repeated("<Files/>", 100000)));
  const auto refused = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(tiny.string(), budget);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(budget.overBudget);
  // The error has to give both the limit and the file name, so that a refusal can be understood
  // from the message alone.
  EXPECT_NE(refused.Error().find("more than 8 times its size; refused"), std::string::npos) << refused.Error();
  EXPECT_NE(refused.Error().find("tiny.xml"), std::string::npos) << refused.Error();

  // Small documents cost more than 8 times their size, and are read all the same.
  EXPECT_TRUE(
      BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(dir.Write("empty.xml", "<ServerInfo/>").string(), budget));
  const auto broken = dir.Write("broken.xml", "<ServerInfo><GameVersion>");
  EXPECT_FALSE(BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(broken.string(), budget));
  EXPECT_FALSE(budget.overBudget) << "a malformed document is no refusal for its size";
}

}  // namespace
}  // namespace hotstart
