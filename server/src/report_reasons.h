// The reasons a member may give when reporting something.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumbrel {

struct ReportReason {
    std::string key;
    std::string label;
};

// The reasons in display order, worded in `lang` ("hi", "hi-IN", …); English
// for a language the server has no words for.
const std::vector<ReportReason> &reportReasons(const std::string &lang);
bool isReportReason(const std::string &key);

} // namespace lumbrel
