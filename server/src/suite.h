// What the suite services and their web pages share: help topics, the
// catalogued apps and the release on offer.
#pragma once

#include "http.h"

#include <vector>

namespace lumbrel {

constexpr int64_t kAppBuild = 491518;         // the client release this server was built against
constexpr int64_t kDemoReleaseBuild = 493000; // the newer release the catalogue offers

struct SuiteApp {
    const char *id;
    const char *name;
    const char *emoji;
    const char *section;
    const char *about;
    const char *aboutHi;
};
const std::vector<SuiteApp> &suiteApps();

// Help topics of the "lumbrel" app, in the shape the help centre reads,
// worded in `lang` ("ta", "ta-IN", …); English for a language the server has
// no words for.
const Json &helpTopics(const std::string &lang = "en");

} // namespace lumbrel
