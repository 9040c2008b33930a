#include <hotstart/foundation/BinarySerializeOpt.h>

#include <sstream>

#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/Log.h>

namespace hotstart {
namespace {

// Document type declarations are kept as nodes only so that they can be refused: the
// documents come from servers, and none of ours has one. pugixml never loads external
// entities and expands only the predefined ones.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;

}  // namespace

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

bool BinarySerializeOpt::LoadXml(const std::string& path, pugi::xml_document& doc) {
  auto bytes = FileTool::ReadFile(path);
  if (!bytes) return false;
  return ParseXml(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), doc).empty();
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
