#pragma once
// Objects to and from files in three encodings: XML (through XmlMapping), the binary object
// graph of [MS-NRBF] (through NrbfMapping) and protocol buffers. Every file routine opens and
// closes the file itself; writers replace the file whole, so a failed write leaves the old
// content and never a part of the new one.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <google/protobuf/message_lite.h>
#include <pugixml.hpp>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/foundation/SerializeMapping.h>
#include <hotstart/foundation/XmlDescription.h>

namespace hotstart {

class BinarySerializeOpt {
 public:
  BinarySerializeOpt() = default;

  // Writes `obj` as a UTF-8 document with a byte-order mark and the XML declaration, no
  // namespace declarations. On failure logs "此类无法转换成xml <type>,<error>" and returns false.
  template <typename T>
  static bool Xmlserialize(const std::string& path, const T& obj) {
    return SaveXml(path, XmlToText(obj), XmlMapping<T>::kTypeName);
  }

  // The document text that Xmlserialize writes, byte-order mark included.
  template <typename T>
  [[nodiscard]] static std::string XmlToText(const T& obj) {
    pugi::xml_document doc;
    XmlMapping<T>::Write(doc.append_child(std::string(XmlMapping<T>::kRoot).c_str()), obj);
    return DocumentText(doc);
  }

  // Reads one T from the whole file, opened for reading only. Nullopt, with nothing logged,
  // for a missing or unreadable file, a malformed document, one with a document type
  // declaration, another root element or a value that does not parse.
  template <typename T>
  [[nodiscard]] static std::optional<T> XmlDeserialize(const std::string& path) {
    pugi::xml_document doc;
    if (!LoadXml(path, doc)) return std::nullopt;
    return XmlFromDocument<T>(doc);
  }
  // The memory a document may take to read, for XmlDeserializeWithin.
  struct XmlBudget {
    double maxFactor = 0;         // times the file's size; 0: no limit
    std::size_t heldBytes = 0;    // memory already held that counts against it
    bool overBudget = false;      // out: the document was refused for its cost
    std::size_t recordBytes = 0;  // out: what the records read take (while they live)
  };
  // As XmlDeserialize, with the reason of a failure, and refusing a document whose reading
  // would take more than `budget.maxFactor` times the file's size in memory (the file's text,
  // the document tree and the records made from it, and what the caller already holds),
  // beyond an allowance of 64 KiB for the fixed parts of small documents. The tree and the
  // records are estimated before they are built, so a refused document never takes that
  // memory.
  template <typename T>
  [[nodiscard]] static Result<T> XmlDeserializeWithin(const std::string& path, XmlBudget& budget) {
    budget.overBudget = false;
    budget.recordBytes = 0;
    pugi::xml_document doc;
    const auto loaded = LoadXml(path, doc, budget);
    if (!loaded) return Result<T>::Failure(loaded.Error());
    const auto root = doc.document_element();
    if (std::string_view(root.name()) != XmlMapping<T>::kRoot)
      return Result<T>::Failure("the root element is '" + std::string(root.name()) + "', not '" +
                                std::string(XmlMapping<T>::kRoot) + "'");
    const std::size_t records = sizeof(T) + XmlDescription::RecordBytes<T>(root);
    if (auto fits = CheckBudget(path, loaded.Value(), records, budget); !fits) {
      budget.overBudget = true;
      return Result<T>::Failure(fits.Error());
    }
    budget.recordBytes = records;
    return XmlMapping<T>::Read(root);
  }
  // The same from a document text in memory, with the reason of a failure.
  template <typename T>
  [[nodiscard]] static Result<T> XmlFromText(std::string_view text) {
    pugi::xml_document doc;
    if (auto error = ParseXml(text, doc); !error.empty()) return Result<T>::Failure(std::move(error));
    auto root = doc.document_element();
    if (std::string_view(root.name()) != XmlMapping<T>::kRoot)
      return Result<T>::Failure("the root element is '" + std::string(root.name()) + "', not '" +
                                std::string(XmlMapping<T>::kRoot) + "'");
    return XmlMapping<T>::Read(root);
  }

  // Writes the [MS-NRBF] graph of `obj`. On failure logs "此类无法转换成二进制 <type>,<error>".
  template <typename T>
  static bool BinarySerilize(const std::string& path, const T& obj) {
    auto bytes = NrbfMapping<T>::Write(obj);
    if (!bytes) return LogBinaryFailure(NrbfMapping<T>::kTypeName, bytes.Error());
    return SaveBinary(path, bytes.Value(), NrbfMapping<T>::kTypeName);
  }

  // Protocol buffers. Input and output failures are logged at error level and give false,
  // nullopt or a default T; bytes that are no valid encoding of T give a failed Result
  // (not logged) for the caller to handle.
  static bool ProtoSerialize(const std::string& path, const google::protobuf::MessageLite& obj);
  [[nodiscard]] static std::optional<Bytes> ProtoSerialize(const google::protobuf::MessageLite& obj);
  template <typename T>
  [[nodiscard]] static Result<T> ProtoDeSerialize(const std::string& path) {
    T message;
    auto bytes = ReadForProto(path);
    if (!bytes) return message;
    return Decode<T>(*bytes);
  }
  template <typename T>
  [[nodiscard]] static Result<T> ProtoDeSerialize(std::span<const std::uint8_t> msg) {
    return Decode<T>(msg);
  }

 private:
  template <typename T>
  static std::optional<T> XmlFromDocument(const pugi::xml_document& doc) {
    auto root = doc.document_element();
    if (std::string_view(root.name()) != XmlMapping<T>::kRoot) return std::nullopt;
    auto value = XmlMapping<T>::Read(root);
    if (!value) return std::nullopt;
    return std::move(value).Value();
  }
  template <typename T>
  static Result<T> Decode(std::span<const std::uint8_t> bytes) {
    T message;
    if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
      return Result<T>::Failure("not a valid " + message.GetTypeName() + " encoding");
    return message;
  }

  static std::string DocumentText(const pugi::xml_document& doc);
  static bool SaveXml(const std::string& path, const std::string& text, std::string_view typeName);
  // What reading a document costs in memory: its text and its tree (an upper estimate).
  struct XmlLoad {
    std::size_t fileBytes = 0;
    std::size_t treeBytes = 0;
    std::size_t elements = 0;
    std::size_t attributes = 0;
  };
  // Reads and parses the file into `doc`. With a budget, refuses before parsing a document
  // whose text and tree would not fit it (setting its overBudget).
  static Result<XmlLoad> LoadXml(const std::string& path, pugi::xml_document& doc, XmlBudget* budget = nullptr);
  static Result<XmlLoad> LoadXml(const std::string& path, pugi::xml_document& doc, XmlBudget& budget) {
    return LoadXml(path, doc, &budget);
  }
  static void EstimateTree(std::string_view text, XmlLoad& load);
  // Fails when the text, the tree, `recordBytes` and what is held do not fit the budget.
  static Result<void> CheckBudget(const std::string& path, const XmlLoad& load, std::size_t recordBytes,
                                  const XmlBudget& budget);
  static std::string ParseXml(std::string_view text, pugi::xml_document& doc);  // the error, empty when parsed
  static bool SaveBinary(const std::string& path, const Bytes& bytes, std::string_view typeName);
  static bool LogBinaryFailure(std::string_view typeName, const std::string& error);
  static std::optional<Bytes> ReadForProto(const std::string& path);
};

}  // namespace hotstart
