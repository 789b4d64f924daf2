#include "huge_page_arenas.h"

#include <Python.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelpy {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kRegion = size_t{64} << 20;  // address space mapped at a time

// The arenas' state; only touched with the GIL held (the interpreter asks
// for and returns arenas with it).
struct Arenas {
    PyObjectArenaAllocator previous{};  // serves other sizes and the arenas made before
    size_t arenaSize = 0;               // the first size asked for that divides a huge page
    std::vector<char *> regions;        // each kRegion bytes, huge-page aligned
    char *next = nullptr, *end = nullptr;  // the unused rest of the last region
    std::vector<void *> free;           // arenas given back, to give out again
    std::vector<uint32_t> used;         // per huge page of the regions, its arenas in use
};

Arenas *g_arenas = nullptr;

// The index in Arenas::used of the huge page holding `p`, or -1 when `p`
// is in no region.
long PageOf(const Arenas &a, const void *p) {
    auto *c = static_cast<const char *>(p);
    for (size_t r = 0; r < a.regions.size(); ++r)
        if (c >= a.regions[r] && c < a.regions[r] + kRegion)
            return static_cast<long>(r * (kRegion / kHugePage) + static_cast<size_t>(c - a.regions[r]) / kHugePage);
    return -1;
}

bool NewRegion(Arenas &a) {
    size_t span = kRegion + kHugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    auto *raw = static_cast<char *>(mapped);
    auto *base = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1));
    if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
    if (raw + span > base + kRegion) munmap(base + kRegion, static_cast<size_t>(raw + span - (base + kRegion)));
    madvise(base, kRegion, MADV_HUGEPAGE);
    a.regions.push_back(base);
    a.used.resize(a.regions.size() * (kRegion / kHugePage), 0);
    a.next = base;
    a.end = base + kRegion;
    return true;
}

void *Alloc(void *ctx, size_t size) {
    auto &a = *static_cast<Arenas *>(ctx);
    if (a.arenaSize == 0 && size > 0 && size <= kHugePage && kHugePage % size == 0) a.arenaSize = size;
    if (size != a.arenaSize) return a.previous.alloc(a.previous.ctx, size);
    void *arena = nullptr;
    if (!a.free.empty()) {
        arena = a.free.back();
        a.free.pop_back();
    } else {
        if (a.next == a.end && !NewRegion(a)) return a.previous.alloc(a.previous.ctx, size);
        arena = a.next;
        a.next += size;
    }
    ++a.used[static_cast<size_t>(PageOf(a, arena))];
    return arena;
}

void Free(void *ctx, void *ptr, size_t size) {
    auto &a = *static_cast<Arenas *>(ctx);
    long page = size == a.arenaSize ? PageOf(a, ptr) : -1;
    if (page < 0) {
        a.previous.free(a.previous.ctx, ptr, size);
        return;
    }
    a.free.push_back(ptr);
    // A huge page none of whose arenas is in use may go back to the system
    // when it needs memory (its arenas stay listed: one used again before
    // that costs no fault, after it a fault of a new page).
    if (--a.used[static_cast<size_t>(page)] == 0) {
        auto *start = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(ptr) & ~(kHugePage - 1));
        if (madvise(start, kHugePage, MADV_FREE) != 0) madvise(start, kHugePage, MADV_DONTNEED);
    }
}

bool SystemHasHugePages() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return setting.find("[always]") != std::string::npos || setting.find("[madvise]") != std::string::npos;
}

}  // namespace

void UseHugePageArenas() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    // KEL_HUGE_PAGES=0 leaves the interpreter's memory as it is.
    const char *setting = std::getenv("KEL_HUGE_PAGES");
    if ((setting && std::strcmp(setting, "0") == 0) || !SystemHasHugePages()) return;
    g_arenas = new Arenas();  // lives as long as the process: arenas may be freed at its very end
    PyObject_GetArenaAllocator(&g_arenas->previous);
    PyObjectArenaAllocator mine{g_arenas, Alloc, Free};
    PyObject_SetArenaAllocator(&mine);
}

}  // namespace kelpy
