#pragma once

// Process-wide settings that keep resident memory low; call once, before the
// first window is drawn.
void tuneProcessMemory();
