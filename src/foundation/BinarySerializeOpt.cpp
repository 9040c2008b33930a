#include <hotstart/foundation/BinarySerializeOpt.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <hotstart/core/Log.h>
#include <hotstart/core/UniqueFd.h>
#include <hotstart/foundation/FileTool.h>

namespace hotstart {
namespace {

// Document type declarations are kept as nodes only so that they can be refused: the
// documents come from servers, and none of ours has one. pugixml never loads external
// entities and expands only the predefined ones.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;

// What pugixml allocates per node and per attribute on a 64-bit system (its node and attribute
// records), in pages of its own.
constexpr std::size_t kNodeBytes = 8 * sizeof(void*);
constexpr std::size_t kAttributeBytes = 5 * sizeof(void*);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// An upper estimate of the tree of `text` under kParseOptions: every "<" may open a node, every
// run of text with something other than blanks between two tags is one, and every "=" may
// belong to an attribute (a "<" never stands inside a value of a well-formed document). A text that is not UTF-8 is
// converted into a buffer of its own first.
void BinarySerializeOpt::EstimateTree(std::string_view text, XmlLoad& load) {
  std::size_t opens = 0, equals = 0, textRuns = 0;
  bool inTag = false, runHasText = false;
  for (const char c : text) {
    if (c == '<') {
      ++opens;
      if (runHasText) ++textRuns;
      runHasText = false;
      inTag = true;
      continue;
    }
    if (c == '=') ++equals;  // counted everywhere: a ">" inside a quoted value ends no tag
    if (c == '>') {
      inTag = false;
    } else if (!inTag && !IsBlank(c)) {
      runHasText = true;
    }
  }
  if (runHasText) ++textRuns;
  load.elements = opens;
  load.attributes = equals;
  const std::size_t records = (opens + textRuns + 1) * kNodeBytes + equals * kAttributeBytes;
  // The tree's pages, their headers and the document's own parts: a sixteenth more at most.
  load.treeBytes = records + records / 16 + 8192;
  const bool utf8 = text.size() < 2 || (text[0] != '\0' && text[1] != '\0' && !text.starts_with("\xFE\xFF") &&
                                        !text.starts_with("\xFF\xFE"));
  if (!utf8) load.treeBytes += 2 * text.size();
}

std::string BinarySerializeOpt::DocumentText(const pugi::xml_document& doc) {
  pugi::xml_document out;
  auto decl = out.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  for (auto child : doc.children()) out.append_copy(child);
  std::ostringstream text;
  out.save(text, "  ", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
  return text.str();
}

bool BinarySerializeOpt::SaveXml(const std::string& path, const std::string& text, std::string_view typeName) {
  const auto saved = FileTool::ReplaceFile(path, ToBytes(text));
  if (saved) return true;
  Log::Error("此类无法转换成xml " + std::string(typeName) + "," + saved.Error());
  return false;
}

Result<BinarySerializeOpt::XmlLoad> BinarySerializeOpt::LoadXml(const std::string& path, pugi::xml_document& doc,
                                                                XmlBudget* budget) {
  using R = Result<XmlLoad>;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0) return R::Failure("cannot open '" + path + "': " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return R::Failure("'" + path + "' is no file");
  XmlLoad load;
  load.fileBytes = static_cast<std::size_t>(info.st_size);
  // The text is read into one buffer of its size that the document takes over and parses in
  // place: the only copy of the text while it is read.
  const std::size_t capacity = std::max<std::size_t>(load.fileBytes, 1);
  void* buffer = pugi::get_memory_allocation_function()(capacity);
  if (!buffer) return R::Failure("cannot read '" + path + "': out of memory");
  std::size_t filled = 0;
  while (filled < load.fileBytes) {
    const ssize_t n = ::read(fd.Get(), static_cast<char*>(buffer) + filled, load.fileBytes - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n < 0 ? std::strerror(errno) : "it became shorter while it was read";
      pugi::get_memory_deallocation_function()(buffer);
      return R::Failure("cannot read '" + path + "': " + why);
    }
    filled += static_cast<std::size_t>(n);
  }
  const std::string_view text(static_cast<const char*>(buffer), filled);
  EstimateTree(text, load);
  if (budget) {
    if (auto fits = CheckBudget(path, load, 0, *budget); !fits) {
      pugi::get_memory_deallocation_function()(buffer);
      budget->overBudget = true;
      return R::Failure(fits.Error());
    }
  }
  const auto result = doc.load_buffer_inplace_own(buffer, filled, kParseOptions, pugi::encoding_auto);
  if (!result || !doc.document_element()) return R::Failure("'" + path + "' is not a well-formed XML document");
  for (auto node : doc.children())
    if (node.type() == pugi::node_doctype)
      return R::Failure("'" + path + "': a document type declaration is not accepted");
  return load;
}

Result<void> BinarySerializeOpt::CheckBudget(const std::string& path, const XmlLoad& load, std::size_t recordBytes,
                                             const XmlBudget& budget) {
  const double maxFactor = budget.maxFactor;
  // A small document may cost more than the factor: its fixed parts are no danger.
  constexpr double kAllowanceBytes = 64 * 1024;
  const double needed = static_cast<double>(load.fileBytes + load.treeBytes + recordBytes + budget.heldBytes);
  if (maxFactor <= 0 || needed <= maxFactor * static_cast<double>(load.fileBytes) + kAllowanceBytes) return {};
  char held[64] = "";
  if (budget.heldBytes > 0)
    std::snprintf(held, sizeof held, " with the %.0f MiB held already",
                  static_cast<double>(budget.heldBytes) / 1048576.0);
  char text[320];
  std::snprintf(
      text, sizeof text,
      "%.1f MiB, %zu elements and %zu attributes, would take about %.0f MiB to read%s, more than %g times its "
      "size; refused",
      static_cast<double>(load.fileBytes) / 1048576.0, load.elements, load.attributes, needed / 1048576.0, held,
      maxFactor);
  return Result<void>::Failure("'" + path + "' (" + text + ")");
}

std::string BinarySerializeOpt::ParseXml(std::string_view text, pugi::xml_document& doc) {
  auto result = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  if (!result || !doc.document_element()) return "not a well-formed XML document";
  for (auto node : doc.children())
    if (node.type() == pugi::node_doctype) return "a document type declaration is not accepted";
  return {};
}

bool BinarySerializeOpt::SaveBinary(const std::string& path, const Bytes& bytes, std::string_view typeName) {
  const auto saved = FileTool::ReplaceFile(path, bytes);
  return saved || LogBinaryFailure(typeName, saved.Error());
}

bool BinarySerializeOpt::LogBinaryFailure(std::string_view typeName, const std::string& error) {
  Log::Error("此类无法转换成二进制 " + std::string(typeName) + "," + error);
  return false;
}

bool BinarySerializeOpt::ProtoSerialize(const std::string& path, const google::protobuf::MessageLite& obj) {
  auto bytes = ProtoSerialize(obj);
  if (!bytes) return false;
  const auto saved = FileTool::ReplaceFile(path, *bytes);
  if (saved) return true;
  Log::Error(saved.Error());
  return false;
}

std::optional<Bytes> BinarySerializeOpt::ProtoSerialize(const google::protobuf::MessageLite& obj) {
  Bytes bytes(obj.ByteSizeLong());
  if (!obj.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()))) {
    Log::Error("cannot encode " + obj.GetTypeName() + ": a required field is missing or it is too large");
    return std::nullopt;
  }
  return bytes;
}

std::optional<Bytes> BinarySerializeOpt::ReadForProto(const std::string& path) {
  auto bytes = FileTool::ReadFile(path);
  if (!bytes) {
    Log::Error(bytes.Error());
    return std::nullopt;
  }
  return std::move(bytes).Value();
}

}  // namespace hotstart
