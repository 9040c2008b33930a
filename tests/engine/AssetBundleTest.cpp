/*
 * Writes small bundles, loads them back from memory and checks lookup, unloading, async requests
 * and the handling of malformed input. The fixture tests share one engine, whose frames complete
 * the async requests, and one bundle built from SampleBundle. The template tests write a bundle of
 * their own and compare the logged errors. The format tests mostly bypass the writer and join
 * header, table entry and payload by hand, so that a case can break one field and match the exact
 * reason.
 */
#include <gtest/gtest.h>

#include <limits>

#include <hotstart/core/JsonNesting.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/AssetBundleRequest.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// BindFields exposes the handle under the key "sprite", the same key PanelTree uses, so loading
// the template fills it with an asset of the bundle.
class SpriteHolder : public Component {
 public:
  Handle<Sprite> sprite;
  void BindFields(FieldVisitor& f) override { f.Ref("sprite", sprite); }
};
// Templates name their components by string, so without this registration Panel.prefab would be
// refused like the "NoSuchType" template further down.
HOTSTART_REGISTER_COMPONENT(SpriteHolder);

// A UTF-8 byte order mark, a zero byte and a CR LF pair, which mark stripping, zero-terminated
// copying or newline conversion would each damage.
const Bytes kRawText = {0xEF, 0xBB, 0xBF, 'h', 'i', 0x00, '\r', '\n'};

// The reference says "icon" while the asset is added as "icon.png", so it also relies on lookup
// without the extension.
nlohmann::json PanelTree() {
  return {{"name", "Panel"},
          {"components", {{{"type", "SpriteHolder"}, {"fields", {{"sprite", {{"asset", "icon"}}}}}}}},
          {"children", {{{"name", "Child"}}}}};
}

// Holds five assets, two of them texts. LookUpByNameAndType counts on both numbers, so an asset
// added here changes its expectations.
Bytes SampleBundle() {
  AssetBundleWriter w;
  EXPECT_TRUE(w.AddText("notes.txt", kRawText));
  EXPECT_TRUE(w.AddSprite("icon.png", 64, 32));
  EXPECT_TRUE(w.AddBytes("blob.bin", ToBytes("\x01\x02\x03")));
  EXPECT_TRUE(w.AddTemplate("Panel.prefab", PanelTree()));
  EXPECT_TRUE(w.AddText("a.b.txt", std::string_view("two dots")));
  return w.Finish();
}

class AssetBundleTest : public ::testing::Test {
 protected:
  // Members are built in this order: the engine takes the clock, so the clock has to come first.
  // Destruction runs backwards, so the fixture lets go of the bundle before its engine ends.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(SampleBundle(), "sample");
};

TEST_F(AssetBundleTest, EveryKindOfAssetLoadsBackAsWritten) {
  // Loading reports failure by a null pointer, so the test has to stop here rather than
  // dereference it.
  ASSERT_TRUE(bundle);
  auto text = bundle->LoadAsset<TextAsset>("notes.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetBytes(), kRawText);
  // The view is given its length because the zero byte at index 5 would otherwise end it right
  // after "hi".
  EXPECT_EQ(text->Text(), std::string_view(reinterpret_cast<const char*>(kRawText.data()), kRawText.size()));
  EXPECT_EQ(text->Name(), "notes");

  auto sprite = bundle->LoadAsset<Sprite>("icon");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->Name(), "icon");
  EXPECT_EQ(sprite->Width(), 64u);
  EXPECT_EQ(sprite->Height(), 32u);

  auto blob = bundle->LoadAsset<BinaryAsset>("blob");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->GetBytes(), ToBytes("\x01\x02\x03"));

  auto panel = bundle->LoadAsset<SceneObject>("Panel.prefab");
  ASSERT_TRUE(panel);
  // What the bundle hands out is the template itself, which is not part of the scene.
  EXPECT_FALSE(panel->InScene());
  EXPECT_EQ(panel->ChildCount(), 1);
  auto* holder = panel->GetComponent<SpriteHolder>();
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->sprite == sprite) << "the template references the bundle's own sprite";
}

TEST_F(AssetBundleTest, LookUpByNameAndType) {
  ASSERT_TRUE(bundle);
  // The short and the full name lead to one object, because a loaded asset is kept and handed out
  // again rather than built twice.
  EXPECT_TRUE(bundle->LoadAsset("notes") == bundle->LoadAsset<TextAsset>("notes.txt")) << "same object twice";
  EXPECT_FALSE(bundle->LoadAsset<Sprite>("notes")) << "wrong type";
  EXPECT_FALSE(bundle->LoadAsset("missing"));
  EXPECT_FALSE(bundle->LoadAsset("Notes")) << "names are case-sensitive";
  // "a.b.txt" is found as "a.b" but not as "a", so a name with dots in it stays unambiguous.
  EXPECT_TRUE(bundle->LoadAsset<TextAsset>("a.b")) << "only the last extension is dropped";
  EXPECT_FALSE(bundle->LoadAsset("a"));
  EXPECT_EQ(bundle->LoadAllAssets<TextAsset>().size(), 2u);
  EXPECT_EQ(bundle->LoadAllAssets().size(), 5u);
}

TEST_F(AssetBundleTest, UnloadWithAssetsEndsEveryLoadedAsset) {
  ASSERT_TRUE(bundle);
  Handle<AssetBundle> handle(bundle);
  auto text = bundle->LoadAsset<TextAsset>("notes");
  auto panel = bundle->LoadAsset<SceneObject>("Panel");
  // The child is never loaded by name; its handle shows that unloading ends the whole template
  // tree and not just the root.
  Handle<SceneObject> child(panel->Child(0));
  bundle->Unload(true);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(text);
  EXPECT_FALSE(panel);
  EXPECT_FALSE(child);
  EXPECT_FALSE(bundle->LoadAsset("notes"));
}

TEST_F(AssetBundleTest, UnloadWithoutAssetsKeepsLoadedOnesAlive) {
  ASSERT_TRUE(bundle);
  auto text = bundle->LoadAsset<TextAsset>("notes");
  bundle->Unload(false);
  // The fixture still owns the bundle object, yet a handle made from it is empty: a handle follows
  // the unloading, not the lifetime of the memory.
  EXPECT_FALSE(Handle<AssetBundle>(bundle));
  EXPECT_TRUE(text);
  EXPECT_FALSE(bundle->LoadAsset("blob")) << "an unloaded bundle loads nothing";
}

TEST_F(AssetBundleTest, AsyncLoadCompletesOnALaterFrame) {
  ASSERT_TRUE(bundle);
  // A frame has already run when the request is made, so its completion can only come from the
  // RunFrame below.
  engine.RunFrame();
  auto request = bundle->LoadAssetAsync("icon", AssetType::Sprite);
  bool called = false;
  request->OnComplete([&] { called = true; });
  EXPECT_FALSE(request->IsDone());
  engine.RunFrame();
  ASSERT_TRUE(request->IsDone());
  EXPECT_TRUE(called);
  EXPECT_TRUE(request->Asset() == bundle->LoadAsset("icon"));
}

TEST_F(AssetBundleTest, AsyncLoadMadeInsideAFrameWaitsForTheNext) {
  ASSERT_TRUE(bundle);
  std::shared_ptr<AssetBundleRequest> request;
  // AddComponent with a C++ type needs no registered name, so a local struct will do here.
  struct Starter : Component {
    std::function<void()> onStart;
    void Start() override { onStart(); }
  };
  // Start waits for the frame, which leaves time to set onStart after AddComponent returns.
  // Calling an empty std::function would throw.
  engine.CreateObject("starter")->AddComponent<Starter>()->onStart = [&] { request = bundle->LoadAssetAsync("notes"); };
  engine.RunFrameFor(0.01);
  ASSERT_TRUE(request);
  // The frame in which a request is made does not complete it, so code in Start can still attach
  // its callbacks before the asset arrives.
  EXPECT_FALSE(request->IsDone());
  engine.RunFrame();
  EXPECT_TRUE(request->IsDone());
  EXPECT_TRUE(HandleCast<TextAsset>(request->Asset()));
}

TEST_F(AssetBundleTest, AsyncLoadOfAnUnloadedOrMissingAssetGivesNothing) {
  ASSERT_TRUE(bundle);
  auto missing = bundle->LoadAssetAsync("missing");
  // "notes" exists when it is requested, but the bundle is unloaded before the frame that
  // completes the request, so the result is empty all the same.
  auto unloaded = bundle->LoadAssetAsync("notes");
  auto dropped = bundle->LoadAssetAsync("blob");
  dropped.reset();  // cancels without a trace
  bundle->Unload(true);
  engine.RunFrame();
  // A request that finds nothing still becomes done, so whoever waits for it is not held up and
  // has to test Asset() afterwards.
  EXPECT_TRUE(missing->IsDone());
  EXPECT_FALSE(missing->Asset());
  EXPECT_TRUE(unloaded->IsDone());
  EXPECT_FALSE(unloaded->Asset());
}

TEST_F(AssetBundleTest, BrokenTemplatesAreLoggedAndGiveNothing) {
  AssetBundleWriter w;
  // Add takes raw bytes, which lets text that is not JSON into the bundle under the template type;
  // AddTemplate takes a JSON value and could not carry it.
  ASSERT_TRUE(w.Add("bad.prefab", AssetType::Template, ToBytes("{not json")));
  ASSERT_TRUE(w.AddTemplate(
      "loop.prefab",
      {{"name", "loop"}, {"components", {{{"type", "SpriteHolder"}, {"fields", {{"sprite", {{"asset", "loop"}}}}}}}}}));
  // The writer accepts an unknown component type; it is refused only when the template is loaded.
  ASSERT_TRUE(w.AddTemplate("alien.prefab", {{"name", "alien"}, {"components", {{{"type", "NoSuchType"}}}}}));
  auto broken = AssetBundle::LoadFromMemory(w.Finish(), "broken");
  ASSERT_TRUE(broken);
  test::LogCapture log;
  EXPECT_FALSE(broken->LoadAsset("bad"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot load template 'bad.prefab' from bundle 'broken': not JSON"));
  // A self-reference costs only the one field: the error is logged but the template still loads,
  // unlike the two other broken ones.
  EXPECT_TRUE(broken->LoadAsset("loop")) << "a reference to itself is left empty";
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "cannot load template 'loop.prefab' from bundle 'broken': it references itself"));
  EXPECT_FALSE(broken->LoadAsset("alien"));
  EXPECT_TRUE(log.ContainsSubstring("cannot load template 'alien.prefab' from bundle 'broken': "));
}

// A downloaded bundle's template nested far deeper than any tree is refused before it is
// read; reading it overflowed the stack. As deep as the bound, it still loads.
TEST_F(AssetBundleTest, TemplatesNestedPastTheBoundAreRefusedByName) {
  // The fixed text opens four levels: the root object, the components array, the component and its
  // fields. With levels = 3 the total depth is 7. The key "other" is not bound by SpriteHolder, so
  // its nested value does not stop the template from loading.
  auto nested = [](int levels) {
    std::string fields = R"({"name":"deep","components":[{"type":"SpriteHolder","fields":{"other":)";
    for (int i = 0; i < levels; ++i) fields += "[";
    fields += "1";
    for (int i = 0; i < levels; ++i) fields += "]";
    return fields + "}}]}";
  };
  AssetBundleWriter w;
  ASSERT_TRUE(w.Add("deep.prefab", AssetType::Template, ToBytes(nested(100000))));
  // The four levels of the fixed text plus kMaxJsonNesting - 4 arrays come to exactly
  // kMaxJsonNesting, the deepest template that is still accepted.
  ASSERT_TRUE(w.Add("bound.prefab", AssetType::Template, ToBytes(nested(kMaxJsonNesting - 4))));
  // This local hides the fixture's bundle of the same name for the rest of the test.
  auto bundle = AssetBundle::LoadFromMemory(w.Finish(), "deep");
  ASSERT_TRUE(bundle);
  test::LogCapture log;
  EXPECT_FALSE(bundle->LoadAsset("deep"));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "cannot load template 'deep.prefab' from bundle 'deep': arrays and "
                           "objects nested deeper than " +
                               std::to_string(kMaxJsonNesting) + " levels"));
  EXPECT_TRUE(bundle->LoadAsset("bound"));
}

TEST(AssetBundleWriter, RefusesBadNames) {
  test::LogCapture log;
  AssetBundleWriter w;
  EXPECT_TRUE(w.AddText("a.txt", std::string_view("x")));
  EXPECT_FALSE(w.AddText("a.txt", std::string_view("y")));
  EXPECT_FALSE(w.AddText("", std::string_view("y")));
  // The length 3 keeps the zero byte inside the name; built from the literal alone, the string
  // would be the valid name "n".
  EXPECT_FALSE(w.AddText(std::string("n\0l", 3), std::string_view("y")));
  // The name is fine here; the refusal is for the value, because a template has to be a JSON
  // object.
  EXPECT_FALSE(w.AddTemplate("t.prefab", nlohmann::json::array()));
  // Refused additions leave nothing behind, so only the first "a.txt" counts.
  EXPECT_EQ(w.Count(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot add asset 'a.txt' to the bundle: the name is taken"));
}

// --- reading bytes that are no bundle

Bytes Header(std::uint32_t version, std::uint32_t count) {
  // A header is the 4-byte magic, then version and asset count as 32-bit numbers, 12 bytes in all.
  // The table starts right after it.
  Bytes b(AssetBundleFormat::kMagic.begin(), AssetBundleFormat::kMagic.end());
  AssetBundleFormat::AppendU32(b, version);
  AssetBundleFormat::AppendU32(b, count);
  return b;
}

// An entry takes 11 bytes plus the name: 2 for the name length, the name, 1 for the type and 4
// each for offset and length. For "x" that is 12, so with the header the table ends at 24. Offsets
// count from the start of the bundle.
void Entry(Bytes& b, std::string_view name, std::uint8_t type, std::uint32_t offset, std::uint32_t length) {
  AssetBundleFormat::AppendU16(b, static_cast<std::uint16_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(type);
  AssetBundleFormat::AppendU32(b, offset);
  AssetBundleFormat::AppendU32(b, length);
}

// One entry "x" (table end 24) followed by `tail` payload bytes.
Bytes OneEntry(std::uint8_t type, std::uint32_t offset, std::uint32_t length, std::size_t tail = 8,
               std::string_view name = "x") {
  Bytes b = Header(1, 1);
  Entry(b, name, type, offset, length);
  // With the default tail the bundle is 24 + 8 = 32 bytes long, and the payload may use the bytes
  // from 24 up to 31.
  b.resize(b.size() + tail, 0);
  return b;
}

TEST(AssetBundleFormat, BytesThatAreNoBundleFailWithTheReason) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  Bytes twoSame = Header(1, 2);
  Entry(twoSame, "x", 1, 0, 0);
  Entry(twoSame, "x", 1, 0, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string reason;
  };
  // The payload cases work on 32 bytes: 24 + 9 = 33 is one too many. The two overflow cases would
  // wrap in 32-bit arithmetic, to 5 for the offset and 23 for the length, and so seem to fit; they
  // must be refused as past the end.
  const std::vector<Case> cases = {
      {"empty", {}, "not a bundle"},
      {"short header", Bytes{'H', 'S', 'A', 'B', 1, 0}, "not a bundle"},
      {"other magic", ToBytes("PK\x03\x04xxxxxxxxxxxxxx"), "not a bundle"},
      {"version", Header(2, 0), "unsupported bundle version 2"},
      {"huge count", Header(1, kMax), "asset count 4294967295 does not fit the bundle"},
      {"cut entry",
       [] {
         // The name takes 5 of the 10 bytes that follow its length, and the 5 left are too few for
         // the 9 bytes of type, offset and length.
         Bytes b = Header(1, 1);
         AssetBundleFormat::AppendU16(b, 5);
         b.resize(b.size() + 10, 'a');
         return b;
       }(),
       "asset 0: table cut short"},
      {"name past end",
       [] {
         // Here the name length itself lies: it claims 60000 bytes where 20 follow.
         Bytes b = Header(1, 1);
         AssetBundleFormat::AppendU16(b, 60000);
         b.resize(b.size() + 20, 'a');
         return b;
       }(),
       "asset 0: table cut short"},
      {"empty name", OneEntry(1, 24, 0, 8, ""), "asset 0: invalid name"},
      {"control char", OneEntry(1, 24, 0, 8, "\x07"), "asset 0: invalid name"},
      {"unknown type", OneEntry(9, 24, 0), "asset 0: unknown type"},
      {"duplicate", twoSame, "asset 1: duplicate name 'x'"},
      {"payload in table", OneEntry(1, 10, 4), "asset 'x': payload inside the header or table"},
      {"payload past end", OneEntry(1, 24, 9), "asset 'x': payload past the end"},
      {"offset overflow", OneEntry(1, kMax - 2, 8), "asset 'x': payload past the end"},
      {"length overflow", OneEntry(1, 24, kMax), "asset 'x': payload past the end"},
      {"sprite size", OneEntry(3, 24, 7), "asset 'x': sprite payload is not 8 bytes"},
  };
  for (const auto& c : cases) {
    // Each case goes through both entry points: TryLoadFromMemory returns the reason,
    // LoadFromMemory only a null pointer.
    auto bundle = AssetBundle::TryLoadFromMemory(c.bytes, "b");
    EXPECT_FALSE(bundle) << c.what;
    EXPECT_EQ(bundle.Error(), c.reason) << c.what;
    EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes), nullptr) << c.what;
  }
  // Offset 24 and length 8 end exactly at byte 32. That this loads shows the cases above fail for
  // their one changed value and not for the way OneEntry builds them.
  EXPECT_TRUE(AssetBundle::LoadFromMemory(OneEntry(1, 24, 8))) << "the valid neighbour of these cases";
}

TEST(AssetBundleFormat, EveryTruncationOfABundleIsRefused) {
  const Bytes whole = SampleBundle();
  // Starts with no bytes at all and stops one short of the whole, so even a bundle that lacks only
  // its last byte has to be refused.
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(AssetBundle::LoadFromMemory(std::span(whole).first(n))) << "cut at " << n;
}

}  // namespace
}  // namespace hotstart
