#include "updater/UpdateSummary.h"

#include <cstdio>

#include "updater/UpdateRoad.h"

namespace hotstart {
namespace {

std::string Megabytes(double kilobytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fM", kilobytes / 1024.0);
  return text;
}

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + ";";
  return text;
}

}  // namespace

UpdateSummary Summarise(const UpdateRoad& road, const std::string& unreachable, const std::string& hotUrl) {
  const UpdateRoad::Counts& c = road.Count();
  UpdateSummary out;
  out.status = ExitStatus(road);
  if (!c.packedListError.empty())
    out.errors.push_back("error: " + c.packedListError + "; no packed bundle was checked or copied");
  if (!c.versionTextError.empty())
    out.errors.push_back("error: " + c.versionTextError + "; there was no game version to look up on the server");
  if (!c.copyFailed.empty())
    out.errors.push_back("error: " + std::to_string(c.copyFailed.size()) + " packed bundle" +
                         (c.copyFailed.size() == 1 ? "" : "s") + " could not be copied: " + Names(c.copyFailed));
  switch (road.Outcome()) {
    case UpdateOutcome::ServerInfoUnreadable:
      out.errors.push_back("error: the server document " + hotUrl + "ServerInfo.xml could not be read");
      return out;
    case UpdateOutcome::FilesFailed:
      out.errors.push_back("error: files still fail after the last round: " + road.FailedNames());
      return out;
    case UpdateOutcome::Unreachable:
      out.errors.push_back("error: the network is unreachable: " + unreachable);
      return out;
    case UpdateOutcome::FolderInUse:
      out.errors.push_back("error: " + road.FolderError() + "; nothing was checked or written");
      return out;
    case UpdateOutcome::Running: out.errors.push_back("error: the road stopped before its finish"); return out;
    case UpdateOutcome::Finished: break;
  }
  const std::string copied =
      c.unpackFinished == 0 ? "nothing copied"
      : c.copiedBytes == 0  ? "nothing copied of the listed packed bundles"
                            : "copied " + Megabytes(static_cast<double>(c.copiedBytes) / 1024.0) + " of packed bundles";
  if (!road.NetworkRes()) {
    out.result = "version check skipped (--network-res off): " + copied;
  } else if (c.noPatchSet && c.versionTextError.empty()) {
    out.result =
        "no patch set for game version " + c.gameVersion + " on the server: " + copied + ", nothing downloaded";
  } else {
    const std::string loaded = c.downloadFinished ? "downloaded " + std::to_string(c.downloadFiles) + " files (" +
                                                        Megabytes(static_cast<double>(c.downloadedBytes) / 1024.0) + ")"
                                                  : "nothing downloaded";
    out.result = (out.status == 0 ? "up to date: " : "finished with errors: ") + copied + ", " + loaded;
  }
  return out;
}

}  // namespace hotstart
