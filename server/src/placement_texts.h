// The words of the demo placements, in every language of the app.
#pragma once

#include <string>

namespace lumbrel {

struct PlacementTexts {
    const char *welcomeTitle;
    const char *welcomeText;
    const char *welcomeLabel;
    const char *walkTitle;
    const char *walkAfter;
    const char *walkLabel;
    const char *contestTitle;
    const char *contestText;
    const char *contestLabel;
};

// Worded in `lang` ("ta", "ta-IN", …); English for a language the server has no words for.
const PlacementTexts &placementTexts(const std::string &lang);

} // namespace lumbrel
