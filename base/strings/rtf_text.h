#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vopa {

// The visible text of an RTF document, as UTF-8: what an RTF reader shows,
// without the formatting. Destinations that hold no text of the document
// (marked ignorable with \*, the font, colour and style tables, the
// information group, pictures, field instructions) are skipped; field
// results stay. \par, \line, \sect, \page and \row end a line, \tab and
// \cell give a tab. \'hh is a byte of the document's code page (\ansicpg,
// else the one of \ansi, \mac, \pc or \pca, else 1252); \uN is a UTF-16 unit
// followed by \ucN fallback characters that are dropped; \bin's bytes are
// skipped by their count. Input that is not RTF is taken as UTF-8 text.
//
// Malformed input gives the text read up to the fault, never a failure:
// bytes of broken UTF-8 are dropped, and reading stops past
// kMaxRtfGroupDepth nested groups. The text is never longer than the input.
inline constexpr size_t kMaxRtfGroupDepth = 512;

std::string RtfToText(std::string_view rtf);

}  // namespace vopa
