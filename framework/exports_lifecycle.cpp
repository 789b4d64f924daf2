// Provider_FrmwInit and Provider_FrmwTerm: the framework's process-wide
// start and end (trace, catalogue, locks, registry, thread blocks).
#include <cstdlib>
#include <cstring>

#include "VRAXTrace.h"
#include "catalogue.h"
#include "catalogue_location.h"
#include "framework_state.h"
#include "kel/common.h"
#include "registry.h"
#include "thread_blocks.h"

using namespace kelfw;

namespace {

constexpr char16_t kCatalogueFile[] = u"VRAXErrMsgs_EN.xml";

struct FrmwOptions {
    const kel_utf16 *traceFile = nullptr;
    const kel_utf16 *msgDir = nullptr;
    int32_t language = 0;
    int32_t traceOption = 0;
};

// Operands left out keep their zero defaults, a later operand of the same id overrides an earlier
// one, and a message-folder operand with null text is ignored while a null trace file is taken as
// given.
FrmwOptions ReadOptions(Operand *operands, int16_t count) {
    FrmwOptions o;
    if (!operands || count <= 0) return o;
    Operand *op = operands;
    for (int16_t i = 0; i < count; ++i) {
        switch (op->id) {
        case VRAX_OPR_TRACE_FILE: o.traceFile = op->text; break;
        case VRAX_OPR_MSG_DIR:
            if (op->text) o.msgDir = op->text;
            break;
        case VRAX_OPR_LANGUAGE: o.language = op->value; break;
        case VRAX_OPR_TRACE_OPTION: o.traceOption = op->value; break;
        default: break;
        }
        if (i + 1 < count) op = kel::NextInChain(op);
    }
    return o;
}

// Folder text followed directly by the catalogue's file name (the folder
// carries its own trailing separator).
kel_utf16 *BuildCataloguePath(const kel_utf16 *folder) {
    size_t dir = kel::WLen(folder);
    size_t file = std::char_traits<char16_t>::length(kCatalogueFile);
    // Example: a 5-unit folder and the 18-unit file name give 25 zeroed units of which 23 are
    // filled; the zero fill supplies the terminator.
    auto *path = static_cast<kel_utf16 *>(std::calloc(dir + file + 2, sizeof(kel_utf16)));
    if (!path) return nullptr;
    // With an empty folder the path is just the file name.
    if (dir) std::memcpy(path, folder, dir * sizeof(kel_utf16));
    std::memcpy(path + dir, kCatalogueFile, file * sizeof(kel_utf16));
    return path;
}

// What a failed Provider_FrmwInit has created so far.
struct Created {
    bool trace = false, path = false, registry = false, catalogue = false;
    bool frameworkLock = false, messageLock = false, threadBlocks = false;
};

// Releases only what the flags mark as created, so it can follow a failure at any step of Start.
void Undo(const Created &c) {
    FrameworkState &s = State();
    if (c.registry) TerminateList();
    if (c.catalogue) CloseCatalogue();
    if (c.frameworkLock) VRAXOS_DestroyMutex(&s.frameworkLock);
    if (c.messageLock) VRAXOS_DestroyMutex(&s.messageLock);
    if (c.path) {
        std::free(s.cataloguePath);
        s.cataloguePath = nullptr;
    }
    if (c.threadBlocks) TermThBlk();
    if (c.trace) VRAXTrace_Close();
}

// Each step sets its flag only after it succeeds, so the first failure returns with flags that
// describe exactly what Undo must release.
int32_t Start(const FrmwOptions &o, Created &c) {
    FrameworkState &s = State();
    if (int32_t rc = VRAXTrace_Open(o.traceFile, o.traceOption)) return rc;
    c.trace = true;
    s.language = VRAX_LANGUAGE_EN;  // the only language, whatever was asked
    if (o.msgDir) {
        s.cataloguePath = BuildCataloguePath(o.msgDir);
    } else {
        // No folder given: the current folder, else beside this library.
        kel_utf16 *folder = DefaultCatalogueFolder(kCatalogueFile);
        // The folder is freed once copied into the path; a null folder leaves the path null, and
        // Start then fails with KEL_ERR_ALLOC_CATALOGUE_PATH.
        s.cataloguePath = folder ? BuildCataloguePath(folder) : nullptr;
        std::free(folder);
    }
    if (!s.cataloguePath) return KEL_ERR_ALLOC_CATALOGUE_PATH;
    c.path = true;
    if (int32_t rc = InitList()) return rc;
    c.registry = true;
    if (int32_t rc = OpenCatalogue(s.cataloguePath)) return rc;
    c.catalogue = true;
    if (int32_t rc = VRAXOS_CreateMutex(&s.frameworkLock)) return rc;
    c.frameworkLock = true;
    if (int32_t rc = VRAXOS_CreateMutex(&s.messageLock)) return rc;
    c.messageLock = true;
    if (int32_t rc = InitThBlk()) return rc;
    c.threadBlocks = true;
    return 0;
}

}  // namespace

extern "C" KEL_EXPORT int32_t Provider_FrmwInit(Operand *operands, int16_t operandCount) {
    FrameworkState &s = State();
    // A second start would replace the locks and tables of live instances.
    if (s.initialised) return KEL_ERR_ALREADY_INITIALISED;
    s.cataloguePath = nullptr;
    s.language = 0;
    Created created;
    if (int32_t rc = Start(ReadOptions(operands, operandCount), created)) {
        Undo(created);
        return rc;
    }
    // The counter restarts at the base, so the first instance gets KEL_TOKEN_BASE + 1; initialised
    // is set last, once every resource exists.
    s.tokenCounter = KEL_TOKEN_BASE;
    s.initialised = true;
    return 0;
}

extern "C" KEL_EXPORT int32_t Provider_FrmwTerm(void) {
    FrameworkState &s = State();
    if (!s.initialised) return KEL_ERR_NOT_INITIALISED;
    // TerminateList refuses while any provider is registered, so ending the framework with live
    // instances changes nothing.
    if (int32_t rc = TerminateList()) return rc;  // 1545: instances remain, nothing released
    s.initialised = false;

    // No other thread may use the framework any more: drain without lock.
    int16_t key = 0;
    VRAXThreadId thread = 0;
    ErrorList *list = nullptr;
    // Every remaining thread block is deleted; a block of kind kThBlkInitErrors still holds the
    // error list of a failed Provider_Init and releases that list first.
    while (GetNextBlk(&key, &thread, &list) == 0) {
        if (key == kThBlkInitErrors) kel::ReleaseErrorList(list, true);
        DeleteBlk(key, thread);
    }

    if (int32_t rc = CloseCatalogue()) return rc;
    std::free(s.cataloguePath);
    s.cataloguePath = nullptr;
    TermThBlk();
    if (int32_t rc = VRAXOS_DestroyMutex(&s.messageLock)) return rc;
    if (int32_t rc = VRAXOS_DestroyMutex(&s.frameworkLock)) return rc;
    VRAXTrace_Close();
    return 0;
}
