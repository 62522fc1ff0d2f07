#pragma once

// Shared by the resource script and the code that loads the icon.
#define LUMBREL_ICON 101
