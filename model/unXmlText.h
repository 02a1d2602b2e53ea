#pragma once

// Small text helpers that the value codec and the document check share.

#include <cstddef>
#include <string>
#include <string_view>

inline bool IsXmlSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

// The text as it appears in an error message: quoted, and cut short when long.
inline std::string Quoted(std::string_view AText)
{
    constexpr size_t cMax = 40;
    std::string s = "\"";
    s += AText.substr(0, cMax);
    if (AText.size() > cMax)
        s += "...";
    s += '"';
    return s;
}
