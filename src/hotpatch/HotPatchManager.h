#pragma once
// The hot-update engine: copies the packed bundles to the copy folder on first run, picks the
// fastest CDN host, reads the server information document, lists and downloads the patch
// files with MD5 verification and bounded re-download rounds, and tells the bundle loader
// where a downloaded bundle lies. One instance for the process (Singleton). The routines it
// starts itself run on the component handed to Init (the host); the two it hands back,
// ComputeUnPackFile's and StartDownLoadAB's first round, run where the caller starts them.
// Main thread only.
//
// Notifications: only the manager raises them; each accessor gives the sink through which a
// handler connects (`Connect` gives a Connection; hold it in a ScopedConnection).
//   ServerInfoError()      the server document could not be read; raised just before
//                          CheckVersion's callback gets false.
//   ItemError(names)       files still fail verification after the last round; `names` are
//                          their names, each followed by ";".
//   LoadOver()             every file of the download passed; raised after the callback.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Event.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Routine.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/hotpatch/ServerInfo.h>

namespace hotstart {

class Component;
class DownloadAssetBundle;
class HttpRequest;
class UniqueFd;
struct ABMD5Base;

class HotPatchManager : public Singleton<HotPatchManager> {
 public:
  using Action = std::function<void()>;
  using HotCallBack = std::function<void(bool hot)>;

  // Re-download rounds after the first one.
  static constexpr int DOWNLOADCOUNT = 4;
  // Default limits of the documents and files it fetches.
  static constexpr double kDocumentTimeoutSeconds = 30;
  static constexpr double kProbeTimeoutSeconds = 10;
  static constexpr double kCopyTimeoutSeconds = 30;
  // The whole CDN check, the list fetch and every probe, ends within this time: a probe gets
  // what is left of it when that is less than its own limit, and hosts it leaves no time for
  // are not probed.
  static constexpr double kCdnCheckSeconds = 60;
  // Copied bytes that take their names together, after one flush.
  static constexpr std::int64_t kCopyBatchBytes = 64 * 1024 * 1024;
  static constexpr double kPatchConnectSeconds = 30;
  static constexpr double kPatchNoProgressSeconds = 30;
  // A patch file must arrive at least this fast, averaged over each no-progress window.
  static constexpr double kPatchMinBytesPerSecond = 1024;
  // A download never takes the persistent folder's file system below this much free space: 64
  // MiB, or 5 % of a file system too small for that. A body that would is cut, and its file
  // fails.
  static constexpr std::int64_t kDiskReserveBytes = 64 * 1024 * 1024;
  static constexpr double kDiskReserveFraction = 0.05;
  static constexpr std::int64_t kMaxCdnListBytes = 64 * 1024;
  static constexpr std::int64_t kMaxServerInfoBytes = 16 * 1024 * 1024;
  // A server document (or its local copy) is read within this many times its size in memory,
  // or refused.
  static constexpr double kMaxServerInfoMemoryFactor = 8;
  // The folder of the manager's temporary files, below the persistent folder; emptied by the
  // first Init, so that what a killed run left there does not stay.
  static constexpr const char* kTempFolder = "HotPatchTemp";
  // One hot patch at a time holds a persistent folder: Init takes an exclusive lock on this
  // file in it and keeps it for the manager's life. The kernel drops the lock when the process
  // ends, however it ends, so a killed run never blocks the next one. The file holds the
  // holder's process id, by which a waiting run names it.
  static constexpr const char* kLockFile = "HotPatch.lock";
  // How long Init waits for another run to let the folder go.
  static constexpr double kFolderWaitSeconds = 5;

  // The settings in force: the limits, read when a request starts (tests shorten them), and
  // the CDN-list host.
  struct Settings {
    double documentTimeoutSeconds = kDocumentTimeoutSeconds;  // CDN list, server document
    double probeTimeoutSeconds = kProbeTimeoutSeconds;        // CDN host probes
    double cdnCheckSeconds = kCdnCheckSeconds;                // the whole CDN check
    double copyTimeoutSeconds = kCopyTimeoutSeconds;          // packed files
    std::int64_t copyBatchBytes = kCopyBatchBytes;
    double patchConnectSeconds = kPatchConnectSeconds;
    double patchNoProgressSeconds = kPatchNoProgressSeconds;
    double patchMinBytesPerSecond = kPatchMinBytesPerSecond;
    std::int64_t diskReserveBytes = kDiskReserveBytes;
    double diskReserveFraction = kDiskReserveFraction;
    double folderWaitSeconds = kFolderWaitSeconds;
    // Host (and optional port) of the CDN-list endpoint "http://" + cdnHost + "/cdn.json".
    std::string cdnHost = "127.0.0.1";
  };
  // The one settings object of the process, kept in the library.
  [[nodiscard]] static Settings& Config();

  // The body limit of a patch file listed with `sizeKilobytes`: the size rounded up to whole
  // kilobytes, with a margin for the rounding of single precision. Always above 0.
  [[nodiscard]] static std::int64_t PatchBodyLimit(float sizeKilobytes);

  // Format of the hot-resource address made from a CDN host entry; "http://{0}" at first.
  static std::string hotResUrl;
  // The settings' folder, as last read by HotResDir(); "/HotFix/" at first.
  static std::string hotResDir;
  // The hot-resource address and folder, as last made by HotUrl() or SetHotUrl(); until
  // then the package data path + "/../HotFix/".
  static std::string hotUrl;

  // Reads the folders from the running engine's application and the address from the scene
  // object "VerInfo". Without that object one error is logged and the address stays empty,
  // so later requests fail as connection errors. Public so that tests can make fresh ones;
  // the system uses Instance().
  HotPatchManager();
  ~HotPatchManager();
  HotPatchManager(const HotPatchManager&) = delete;
  HotPatchManager& operator=(const HotPatchManager&) = delete;

  // --- notifications and state the hot-update window reads every frame
  [[nodiscard]] EventSink<> ServerInfoError() { return m_ServerInfoError.Sink(); }
  [[nodiscard]] EventSink<const std::string&> ItemError() { return m_ItemError.Sink(); }
  [[nodiscard]] EventSink<> LoadOver() { return m_LoadOver.Sink(); }
  // The finished items of the current download round, in order.
  std::vector<PatchRef> m_AlreadyDownList;
  // Set while the downloads and their re-download rounds run.
  bool StartDownload = false;
  // Set from StartUnackFile until the copy routine has run its callback.
  bool StartUnPack = false;

  [[nodiscard]] int LoadFileCount() const { return m_LoadFileCount; }
  void SetLoadFileCount(int value) { m_LoadFileCount = value; }
  // Kilobytes.
  [[nodiscard]] float LoadSumSize() const { return m_LoadSumSize; }
  void SetLoadSumSize(float value) { m_LoadSumSize = value; }
  [[nodiscard]] float UnPackSumSize() const { return m_UnPackSumSize; }
  void SetUnPackSumSize(float value) { m_UnPackSumSize = value; }
  [[nodiscard]] float AlreadyUnPackSize() const { return m_AlreadyUnPackSize; }
  void SetAlreadyUnPackSize(float value) { m_AlreadyUnPackSize = value; }
  // What the last copy run wrote: the bytes of the copies it replaced, and the names it could
  // not copy (in list order). AlreadyUnPackSize counts every listed file, written or not.
  [[nodiscard]] std::int64_t UnPackWrittenBytes() const { return m_UnPackWrittenBytes; }
  [[nodiscard]] const std::vector<std::string>& UnPackFailed() const { return m_UnPackFailed; }
  // Why the packed MD5 list could not be read by the last Init ("" when it was read).
  [[nodiscard]] const std::string& PackedListError() const { return m_PackedListError; }
  // Why Init could not take the persistent folder ("" while it holds it, and before Init):
  // another run holds it (named by its process id) or the lock cannot be taken. Without the
  // folder the manager writes nothing in it: it has no host, so nothing is listed for copying
  // and the CDN and version checks report at once.
  [[nodiscard]] const std::string& FolderError() const { return m_FolderError; }
  // Why the version text could not be read by the last version check ("" when it was read).
  [[nodiscard]] const std::string& VersionTextError() const { return m_VersionTextError; }
  // Why the last version check read no server document ("" when it read one): a failed
  // fetch (no answer, or the body could not be written: the client's error), the HTTP status
  // of an answer that is no document, a body that is no XML or no server document, one too
  // costly to read, one the game cannot use, or a failure to save it. Set with every
  // ServerInfoError; a check that has no answer but goes on with the document of an earlier
  // check keeps the reason too.
  [[nodiscard]] const std::string& ServerInfoReadError() const { return m_ServerInfoReadError; }
  // The round of the running download, 1 for the first, up to 1 + DOWNLOADCOUNT; and the
  // kilobytes that round fetches in all.
  [[nodiscard]] int DownloadRound() const { return m_TryDownCount + 1; }
  [[nodiscard]] float RoundSumSize() const { return m_RoundSumSize; }
  // The body bytes that arrived in every round of the download since the last version check,
  // the files that failed included: what was fetched, whatever the document listed.
  [[nodiscard]] std::int64_t DownloadedBytes() const { return m_DownloadedBytes; }

  // --- folders and addresses
  // m_DownLoadPath + "/" + name when the current patch set lists `name` (exact case), else "".
  [[nodiscard]] std::string ComputeABPath(const std::string& name) const;
  // The packed bundle folder as a file address, ending with "/".
  [[nodiscard]] static std::string ABStreamPath();
  // Where the bundle `name` is read from: ComputeABPath(name) when the current patch set
  // lists it, else the copy folder with the name in ASCII lower case. The one rule for every
  // reader of bundles.
  [[nodiscard]] std::string BundleReadPath(const std::string& name) const;
  // The packed copy of `name` (lower case), read when the copy folder has none.
  [[nodiscard]] static std::string PackedBundlePath(const std::string& name);
  // The settings' hot-resource folder; stored in hotResDir. "" (logged) without "VerInfo".
  static std::string HotResDir();
  // The settings' address followed by its folder; stored in hotUrl. "" (logged) without "VerInfo".
  static std::string HotUrl();
  // Makes "http://" + `url` the settings' address and hotUrl, and returns it.
  static std::string SetHotUrl(const std::string& url);
  // The game version of the version text; empty until read.
  [[nodiscard]] const std::optional<std::string>& CurVersion() const { return m_CurVersion; }
  [[nodiscard]] PatchesRef CurrentPatches() const { return m_CurrentPatches; }

  // --- first-run copy
  // Takes the persistent folder (kLockFile; waits up to folderWaitSeconds for another run),
  // then keeps `mono` as the host of every step routine and reads the packed MD5 list. The
  // first call also removes the manager's temporary files that an earlier run left behind,
  // once the folder is held. Without the folder nothing of that happens (FolderError).
  void Init(Component* mono);
  // Lists the packed bundles whose copy is missing or differs; true when there is one. The
  // copies are hashed on the worker threads while this waits. False, listing nothing, when
  // Init could not take the folder.
  bool ComputeUnPackFile();
  // The same as a routine for the caller's host: the frames go on while the copies are
  // hashed; `callBack` then runs with the answer (unless the host stops first).
  [[nodiscard]] Routine ComputeUnPackFile(HotCallBack callBack);
  // Copies the listed bundles one at a time on the host; `callBack` runs once at the end.
  void StartUnackFile(Action callBack);
  // AlreadyUnPackSize / UnPackSumSize (not finite while the sum is 0).
  [[nodiscard]] float GetUnpackProgress() const;

  // --- CDN choice
  // Fetches the CDN list, probes each host in turn (an entry listed again is probed once),
  // within cdnCheckSeconds in all, and makes the fastest the hot-resource address. `callBack`
  // runs exactly once (at once without a host) unless the host stops.
  void CheckCdn(Action callBack);
  [[nodiscard]] Routine ReadCdnXml(Action callBack);
  [[nodiscard]] Routine TestCdnDelay(std::vector<std::string> vss, Action callBack);
  [[nodiscard]] Routine CoCdnTime(std::string url, bool last, Action callBack);

  // --- version check
  // Fetches and reads the server document and lists the files to download; `hotCallBack`
  // runs exactly once with whether something must be downloaded (false at once without a
  // host; after ServerInfoError when the document cannot be read).
  void CheckVersion(HotCallBack hotCallBack = nullptr);

  // --- download
  // The routine of one round over `allPatch` (the version check's list when absent). The
  // caller starts it; items and further rounds run on the host. Ends in `callBack` then
  // LoadOver, or in ItemError after the last round.
  [[nodiscard]] Routine StartDownLoadAB(Action callBack, std::optional<std::vector<PatchRef>> allPatch = std::nullopt);
  // Kilobytes of the current round fetched so far.
  [[nodiscard]] float GetLoadSize() const;
  // GetLoadSize() / LoadSumSize().
  [[nodiscard]] float GetProgress() const;

  // --- services for the game code
  // The decrypted bytes of a bundle from the download folder (when the current patch set
  // lists it) or the copy folder; nullopt when missing or unreadable.
  [[nodiscard]] std::optional<Bytes> AbData(const std::string& m_ABConfigABName) const;
  // First game version of the server document + "." + the matched version's last patch-set
  // number; "" before a successful check.
  [[nodiscard]] std::string ServerVersion() const;
  // Hands `command` to the Android activity; does nothing elsewhere.
  static void RuntimeExecAsync(const std::string& command);

 protected:
  // persistent + "/Origin/".
  [[nodiscard]] std::string ABLoadPath() const;

 private:
  friend class DownloadAssetBundle;

  // version text
  void ReadVersion();
  // packed MD5 list and copy
  void ReadMD5();
  [[nodiscard]] Routine UnPackToPersistentDataPath(Action callBack);
  // Takes the lock of the persistent folder, once per manager; false (FolderError) when it
  // cannot.
  [[nodiscard]] bool HoldFolder();
  // ComputeUnPackFile's steps: prepares the folder and the list and starts hashing the
  // copies; then lists, in `records`' order, those whose digest is not the packed one.
  [[nodiscard]] std::shared_ptr<MD5Manager::Batch> StartCopyDigests();
  bool ListCopies(const std::vector<std::shared_ptr<const ABMD5Base>>& records, MD5Manager::Batch& digests);
  // Empties the temporary folder (once per manager); logs what it removed.
  void RemoveLeftovers();
  // The temporary folder, made when missing; "" (logged) when it cannot be made.
  [[nodiscard]] std::string TempFolder();
  // Whether the packed file received into its temporary file may replace the copy; false
  // (logged) when it may not.
  [[nodiscard]] bool SaveCopy(const std::string& name, const HttpRequest& request);
  // A packed file copied into its temporary file, waiting for its name.
  struct PendingCopy {
    std::string name;
    std::int64_t bytes = 0;
    FileTool::PendingFile file;
  };
  // Gives the copied files of `pending` their names (FileTool::CommitFiles): counts what is
  // written, logs what fails and adds it to `failed`; empties the list.
  void CommitCopies(std::vector<PendingCopy>& pending, std::set<std::string>& failed);
  // CDN
  void DelayCallBack(const std::string& url, bool last, float time);
  // One probe of CoCdnTime with a request limit of `timeoutSeconds`.
  [[nodiscard]] Routine ProbeHost(std::string url, bool last, Action callBack, double timeoutSeconds);
  // version check
  [[nodiscard]] Routine ReadXml(Action callBack);
  // Saves the answered body (streamed to `savedTo`, or in memory when that is empty) as
  // ServerInfo.xml and reads it.
  void ReadServerBody(const HttpRequest& request, const std::string& savedTo);
  // The completion step: runs on the host after ReadXml, waiting while the copies are hashed.
  [[nodiscard]] Routine CompleteCheck(HotCallBack hotCallBack);
  [[nodiscard]] bool CheckLocalAndServerPatch();
  void GetHotAB();
  // Lists the files whose downloaded copy is missing or differs; the copies' MD5 texts are
  // computed on the workers while the routine waits.
  [[nodiscard]] Routine ComputeDownload();
  // Lists `patch` unless `md5`, its downloaded copy's MD5 text, is the listed one.
  void AddDownLoadList(const PatchRef& patch, const std::optional<std::string>& md5);
  void ReplaceLocalInfo();
  // download
  // Puts the files the round replaced on the disk; when that fails they count as failed.
  void SyncRound(const std::vector<std::shared_ptr<DownloadAssetBundle>>& downLoadAssets);
  void VerifyMD5(const std::vector<std::shared_ptr<DownloadAssetBundle>>& downLoadAssets, Action callBack);
  [[nodiscard]] PatchRef FindPatchByGamePath(const std::string& name) const;
  // The routine host while it is alive, else nullptr.
  [[nodiscard]] Component* Host() const;

  Event<> m_ServerInfoError;
  Event<const std::string&> m_ItemError;
  Event<> m_LoadOver;
  Handle<Component> m_Mono;
  std::string m_UnPackPath;
  std::string m_DownLoadPath;
  std::optional<std::string> m_CurVersion;
  std::optional<std::string> m_CurPackName;
  std::string m_ServerXmlPath;
  std::string m_LocalXmlPath;
  std::string m_CdnPath;
  std::string m_TempPath;
  std::string m_LockPath;
  std::unique_ptr<UniqueFd> m_FolderLock;  // the lock file while the folder is held
  std::string m_FolderError;
  bool m_LeftoversRemoved = false;
  ServerInfoRef m_ServerInfo;
  std::size_t m_ServerInfoBytes = 0;  // what the records of m_ServerInfo take
  ServerInfoRef m_LocalInfo;
  VersionInfoRef m_GameVersion;
  PatchesRef m_CurrentPatches;
  std::map<std::string, PatchRef> m_HotFixDic;
  std::vector<PatchRef> m_DownLoadList;
  std::map<std::string, PatchRef> m_DownLoadDic;
  std::map<std::string, std::string> m_DownLoadMD5Dic;
  std::vector<std::string> m_UnPackedList;
  // Packed records in the order they were added, and their index by name.
  std::vector<std::shared_ptr<const ABMD5Base>> m_PackedOrder;
  std::map<std::string, std::shared_ptr<const ABMD5Base>> m_PackedMd5;
  int m_TryDownCount = 0;
  std::shared_ptr<DownloadAssetBundle> m_CurDownload;
  int m_LoadFileCount = 0;
  float m_LoadSumSize = 0;
  float m_UnPackSumSize = 0;
  float m_AlreadyUnPackSize = 0;
  std::int64_t m_UnPackWrittenBytes = 0;
  std::vector<std::string> m_UnPackFailed;
  std::string m_PackedListError;
  std::string m_VersionTextError;
  std::string m_ServerInfoReadError;
  float m_RoundSumSize = 0;
  std::int64_t m_DownloadedBytes = 0;
  float lastDelay = 0;
  double m_CdnCheckEnd = -1;  // real time by which the running CDN check ends; -1 before its list
  std::string cdnUrl;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<HotPatchManager>;

}  // namespace hotstart
