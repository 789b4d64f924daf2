// Message catalogue "VRAXErrMsgs_EN.xml": read once when the framework
// starts, indexed by error code. Layout:
//   <catalogue>
//     <message retCode="4107"><msgPrefix>..</msgPrefix><msgNumber>..</msgNumber>
//       <msgSuffix>..</msgSuffix><msgText>..</msgText><msgSrc>..</msgSrc>
//       <msgExplanation>..</msgExplanation><msgSystemAction>..</msgSystemAction>
//       <msgUserResponse>..</msgUserResponse></message> ...
//   </catalogue>
// A message may carry further <msgText> elements after the first: texts for
// entries that lack a token the first one names (message_format.h).
// Field values hold at most 512 characters; longer ones are cut. When a code
// occurs twice, the first message wins. Callers serialise look-ups with the
// message lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_provider.h"

namespace kelfw {

// Maximum characters of one field value.
inline constexpr size_t kFieldChars = 512;

enum CatalogueField {
    kMsgPrefix, kMsgNumber, kMsgSuffix, kMsgText, kMsgSrc,
    kMsgExplanation, kMsgSystemAction, kMsgUserResponse, kFieldCount
};

struct CatalogueMessage {
    std::u16string field[kFieldCount];
    std::vector<std::u16string> textVariants;  // the further <msgText> elements, in order
};

// 0, 1252 (file missing or not XML), 1256 (no <catalogue> root), -1 (path copy).
int32_t OpenCatalogue(const kel_utf16 *path);
// 0 and the message, or 1257 when the catalogue has no message for the code.
int32_t LookupMessage(int32_t code, CatalogueMessage *out);
// Forgets the catalogue; 0.
int32_t CloseCatalogue();

}  // namespace kelfw
