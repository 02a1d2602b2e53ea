#pragma once

#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a project document through the binding and the model,
// writes the project back as the editor saves it, and reopens what was written.
// Returns 0; aborts (a finding) when the written document does not open again with
// the same values. Anything else the input does must end in a document or an
// EProjectError, never a crash.
int FuzzProjectDocument(const uint8_t *AData, size_t ASize);
