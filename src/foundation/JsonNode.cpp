#include <hotstart/foundation/JsonNode.h>

#include <charconv>
#include <nlohmann/json.hpp>

namespace hotstart {

// Builds the tree from the parser's events, with an explicit stack of open collections.
class JsonNodeBuilder : public nlohmann::json::json_sax_t {
 public:
  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(JsonNode::MakeBoolean(v)); }
  bool number_integer(number_integer_t v) override { return Put(JsonNode::MakeInteger(v)); }
  bool number_unsigned(number_unsigned_t v) override {
    auto node = std::make_shared<JsonNode>();
    node->kind_ = JsonNode::Kind::Number;
    node->value_ = static_cast<std::uint64_t>(v);
    return Put(std::move(node));
  }
  bool number_float(number_float_t v, const string_t&) override { return Put(JsonNode::MakeNumber(v)); }
  bool string(string_t& v) override { return Put(JsonNode::MakeString(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(JsonNode::Kind::Object); }
  bool key(string_t& v) override {
    key_ = std::move(v);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(JsonNode::Kind::Array); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& e) override {
    error_ = "not a JSON document: " + std::string(e.what()) + " (byte " + std::to_string(position) + ")";
    return false;
  }

  JsonNode::Ptr root;
  std::string error_;

 private:
  bool Put(JsonNode::Ptr node) {
    if (open_.empty()) {
      root = std::move(node);
      return true;
    }
    auto& parent = *open_.back();
    if (parent.kind_ == JsonNode::Kind::Array) return parent.Add(std::move(node));
    return parent.Set(key_, std::move(node));
  }
  bool Open(JsonNode::Kind kind) {
    if (open_.size() >= JsonNode::kMaxDepth) {
      error_ = "not a JSON document: nested deeper than " + std::to_string(JsonNode::kMaxDepth) + " levels";
      return false;
    }
    auto node = std::make_shared<JsonNode>();
    node->kind_ = kind;
    auto* raw = node.get();
    if (!Put(std::move(node))) return false;
    open_.push_back(raw);
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  std::vector<JsonNode*> open_;
  std::string key_;
};

Result<JsonNode::Ptr> JsonNode::Parse(std::string_view text) {
  JsonNodeBuilder builder;
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (!ok) return Result<Ptr>::Failure(builder.error_.empty() ? "not a JSON document" : builder.error_);
  return builder.root;
}

std::size_t JsonNode::Count() const { return kind_ == Kind::Array || kind_ == Kind::Object ? items_.size() : 0; }

bool JsonNode::HasKey(std::string_view key) const { return kind_ == Kind::Object && index_.contains(key); }

Result<JsonNode::Ptr> JsonNode::Item(std::string_view key) const {
  if (kind_ != Kind::Object) return Result<Ptr>::Failure("not an object, so no key '" + std::string(key) + "'");
  auto it = index_.find(key);
  if (it == index_.end()) return Result<Ptr>::Failure("no key '" + std::string(key) + "'");
  return items_[it->second];
}

Result<JsonNode::Ptr> JsonNode::Item(std::size_t index) const {
  if (kind_ != Kind::Array && kind_ != Kind::Object) return Result<Ptr>::Failure("not an array or object");
  if (index >= items_.size())
    return Result<Ptr>::Failure("no item " + std::to_string(index) + " of " + std::to_string(items_.size()));
  return items_[index];
}

std::string JsonNode::Text() const {
  switch (kind_) {
    case Kind::String: return std::get<std::string>(value_);
    case Kind::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Kind::Number: {
      if (const auto* i = std::get_if<std::int64_t>(&value_)) return std::to_string(*i);
      if (const auto* u = std::get_if<std::uint64_t>(&value_)) return std::to_string(*u);
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(value_));
      std::string text(buf, end);
      if (auto e = text.find('e'); e != std::string::npos) text[e] = 'E';
      return text;
    }
    case Kind::Object: return "[object]";
    case Kind::Array: return "[array]";
    case Kind::None: break;
  }
  return "";
}

bool JsonNode::Add(Ptr item) {
  if (kind_ == Kind::None) kind_ = Kind::Array;
  if (kind_ != Kind::Array) return false;
  items_.push_back(std::move(item));
  return true;
}

bool JsonNode::Set(std::string_view key, Ptr value) {
  if (kind_ == Kind::None) kind_ = Kind::Object;
  if (kind_ != Kind::Object) return false;
  if (auto it = index_.find(key); it != index_.end()) {
    items_[it->second] = std::move(value);
    return true;
  }
  index_.emplace(std::string(key), items_.size());
  items_.push_back(std::move(value));
  return true;
}

template <class T>
JsonNode::Ptr JsonNode::MakeScalar(Kind kind, T value) {
  auto node = std::make_shared<JsonNode>();
  node->kind_ = kind;
  node->value_ = std::move(value);
  return node;
}

JsonNode::Ptr JsonNode::MakeString(std::string text) { return MakeScalar(Kind::String, std::move(text)); }
JsonNode::Ptr JsonNode::MakeNumber(double value) { return MakeScalar(Kind::Number, value); }
JsonNode::Ptr JsonNode::MakeInteger(std::int64_t value) { return MakeScalar(Kind::Number, value); }
JsonNode::Ptr JsonNode::MakeBoolean(bool value) { return MakeScalar(Kind::Boolean, value); }

}  // namespace hotstart
