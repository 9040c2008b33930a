#pragma once
// The recording step of template preparation: a template that carries a recorded-state
// component (OfflineData or a variant) gets its recording filled in before it is packed,
// so that every clone arrives with it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <hotstart/core/Result.h>

namespace hotstart::pack {

struct RecordedTemplate {
  nlohmann::json tree;
  bool recorded = false;  // false: the template carries no recorded-state component
};

// `tree` with every recorded-state component's recording made (BindData) and the
// rectangle-layout nodes the UI variant adds. Everything else of the tree stays as it was,
// component types this tool does not know included. A failure says why the tree cannot be
// built.
[[nodiscard]] Result<RecordedTemplate> RecordTemplate(const nlohmann::json& tree);

// "<type>: <n> points" for the first recorded-state component of `tree` in depth-first
// order, or nullopt when it carries none.
[[nodiscard]] std::optional<std::string> DescribeRecording(const nlohmann::json& tree);

}  // namespace hotstart::pack
