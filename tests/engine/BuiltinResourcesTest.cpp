/*
 * Loads texts, bytes and object templates by name from a temporary folder, and checks when a
 * fallback template is used instead. Files are written first and the folder is set afterwards.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/SceneObject.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestComponents.h"

namespace hotstart {
namespace {

TEST(BuiltinResources, LoadsByNameWithoutExtension) {
  test::TempDir dir;
  dir.Write("Version.txt", "\xEF\xBB\xBFversion:1.0.0|packagename:com.demo");
  // The explicit length is needed because the first byte is zero; the literal alone would give an
  // empty string.
  dir.Write("ABMD5.bytes", std::string("\x00\x01\x02", 3));
  dir.Write("ui/CommonConfirm.json", R"({"name": "CommonConfirm", "components": [{"type": "Recorder"}]})");
  dir.Write("broken.json", "{not json");
  BuiltinResources resources;
  resources.SetFolder(dir.Path());

  // LoadText drops the byte order mark written above.
  EXPECT_EQ(resources.LoadText("Version"), "version:1.0.0|packagename:com.demo");
  EXPECT_EQ(resources.LoadBytes("ABMD5"), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(resources.LoadBytes("missing"), std::nullopt);
  // The refusal is an empty result, the same as for a missing file.
  EXPECT_EQ(resources.LoadBytes("../Version"), std::nullopt) << "no way out of the folder";

  SceneObject* tpl = resources.LoadTemplate("ui/CommonConfirm");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(tpl->Name(), "CommonConfirm");
  EXPECT_NE(tpl->GetComponent<test::Recorder>(), nullptr);
  EXPECT_EQ(resources.LoadTemplate("ui/CommonConfirm"), tpl) << "built once, then kept";

  test::LogCapture log;
  EXPECT_EQ(resources.LoadTemplate("broken"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read built-in template 'broken': not JSON"));
}

TEST(BuiltinResources, AFallbackTemplateStandsInOnlyWhereTheFolderHasNone) {
  test::TempDir dir;
  dir.Write("Dialog.json", R"({"name": "FromFolder"})");
  BuiltinResources resources;
  // "Dialog" exists in both places and "Other" only as a fallback. Both are set before SetFolder,
  // which must not discard them.
  resources.SetFallbackTemplate("Dialog", {{"name", "Fallback"}});
  resources.SetFallbackTemplate("Other", {{"name", "Fallback"}});
  resources.SetFolder(dir.Path());
  EXPECT_EQ(resources.LoadTemplate("Dialog")->Name(), "FromFolder");
  // Stops the test before the next line dereferences a missing template.
  ASSERT_NE(resources.LoadTemplate("Other"), nullptr);
  EXPECT_EQ(resources.LoadTemplate("Other")->Name(), "Fallback");
  EXPECT_EQ(resources.LoadTemplate("None"), nullptr);
}

}  // namespace
}  // namespace hotstart
