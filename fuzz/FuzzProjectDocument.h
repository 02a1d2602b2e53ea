#pragma once

#include <cstddef>
#include <cstdint>

// Opens arbitrary bytes as a project document with the editor's serializer and a
// settings holder, saves the project as the editor does, and reopens what was saved.
// Returns 0; aborts (a finding) when the saved document does not open again with the
// same values, or lacks an element the input held (counted from the tree itself). Anything else the input does must end in a document or an
// EProjectError, never a crash.
int FuzzProjectDocument(const uint8_t *AData, size_t ASize);
