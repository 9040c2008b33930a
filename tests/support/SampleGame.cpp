/*
 * Copies the sample's application and server folders into temporary places, so tests can change
 * them without touching the sample. The member dir is declared before nginx, whose folder lies
 * inside it.
 */
#include "support/SampleGame.h"

namespace hotstart::test {

namespace fs = std::filesystem;

SampleGame::SampleGame() {
  fs::copy(fs::path(HOTSTART_SAMPLE_DIR) / "app", dir.Path() / "app", fs::copy_options::recursive);
  fs::copy(fs::path(HOTSTART_SAMPLE_DIR) / "server", nginx.Root(), fs::copy_options::recursive);
  // Written at run time because it names this server; both copies get the same text.
  const std::string cdn = R"({"web":[")" + nginx.HostPort() + R"("]})";
  nginx.Write("cdn.json", cdn);
  WriteFile(dir.Path() / "app/resources/cdn.json", cdn);
}

std::string SampleGame::App(const std::string& relative) const { return (dir.Path() / "app" / relative).string(); }

std::vector<std::string> SampleGame::Args() const {
  return {"--resources", App("resources"), "--packed",
          App("packed"), "--persistent",   (dir.Path() / "persistent").string(),
          "--hot-url",   nginx.HostPort()};
}

std::string SampleGame::TrustKey() { return (fs::path(HOTSTART_SAMPLE_DIR) / "sign.key.pub").string(); }

}  // namespace hotstart::test
