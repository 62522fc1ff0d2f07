// The rule texts the rules screen shows, in every language of the app.
#pragma once

#include <string>
#include <vector>

namespace lumbrel {

// The rule texts in one language; the server sends them as the member reads them.
struct RuleTexts {
    std::vector<std::string> platformPoints;
    std::vector<std::string> socialPoints;
    std::string platformAccept;
    std::string privacyAccept;
    std::string socialAccept;
};

// Worded in `lang` ("ta", "ta-IN", …); English for a language the server has no words for.
const RuleTexts &ruleTexts(const std::string &lang);

} // namespace lumbrel
