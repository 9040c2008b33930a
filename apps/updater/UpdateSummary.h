#pragma once
// The closing lines of a hotstart-update run: what it did, said truly, and its exit status.

#include <string>
#include <vector>

namespace hotstart {

class UpdateRoad;

struct UpdateSummary {
  int status = 1;                   // ExitStatus(road)
  std::vector<std::string> errors;  // "error: ..." lines, one per fault, for standard error
  std::string result;               // what the run did; "" when an error line says it all
};

// `unreachable` is the reachability check's reason when the network was unreachable;
// `hotUrl` the address the server document was fetched from.
[[nodiscard]] UpdateSummary Summarise(const UpdateRoad& road, const std::string& unreachable,
                                      const std::string& hotUrl);

}  // namespace hotstart
