// What `qsx info --json` says of a loaded show: its container, prefix, tables,
// slides with their entries, figures, fonts and problems.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "document/show_document.h"

namespace qsx::cli {

// `path` is the name the description gives the file. The document's prefix is
// the show's afterwards, as after the load.
nlohmann::ordered_json DescribeShow(ShowDocument& document, const std::string& path);

}  // namespace qsx::cli
