#pragma once

// The program's version, shown after the title and in the About card.
inline constexpr const char *VocoraVersion = "1.1.0";
