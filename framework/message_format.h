// Formatted messages: a catalogue message and an error entry's tokens give
// the source, message and detail texts handed to the host.
#pragma once

#include <string>

#include "catalogue.h"
#include "kel_provider.h"

namespace kelfw {

// msgText with every %VRAX_TOKID_...% placeholder replaced by the text of the
// entry's first slot with that token ("[UNKNOWN TOKEN]" when none); every
// other piece between "%" characters is kept, the "%" characters dropped.
std::u16string ReplacePlaceholders(const std::u16string &text, const ErrorEntry *entry);

// The message text for an entry: msgText with its placeholders replaced, or,
// when the entry lacks a token it names, the first further text of the
// message whose every placeholder the entry answers (a code raised by
// several components with different tokens reads whole for each); when none
// does, msgText as it comes out.
std::u16string MessageText(const CatalogueMessage &msg, const ErrorEntry *entry);

// Writes the three texts, each cut to its buffer (KEL_MSG_*_UNITS units
// including the terminator). Null buffers are skipped.
void FormatMessage(const CatalogueMessage &msg, const ErrorEntry *entry, kel_utf16 *source,
                   kel_utf16 *message, kel_utf16 *detail);

}  // namespace kelfw
