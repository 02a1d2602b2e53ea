#pragma once

#include "model/unVoiceCommand.h"

#include <memory>
#include <vector>

// The one type for a list of voice commands: the open project's (TCommandList holds one), a
// file's as it is read, and what the image, the export, the upload and the save take. A
// command keeps its address while the list grows, so rows can point at it.
using TVoiceCommandList = std::vector<std::unique_ptr<TVoiceCommand>>;
