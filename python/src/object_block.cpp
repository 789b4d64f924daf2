/*
 * Allocates zero-filled object arrays in anonymous mmap memory and ties their lifetime to a
 * capsule. ObjectBlock maps the memory and wraps its address, size and item count in a Block held
 * by that capsule. The capsule becomes the numpy array's base, so the mapping outlives every view
 * of the array. When the capsule goes, Release drops each item's reference and unmaps the memory.
 */
#include "object_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <vector>

namespace kelpy {

namespace {

// 2 MiB; only blocks at least this large are advised for huge pages.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr const char *kName = "kel.object_block";

struct Block {
    void *data;
    size_t bytes, items;
};

void Release(PyObject *capsule) {
    // A capsule of another name yields null here, and such a capsule is left alone.
    auto *block = static_cast<Block *>(PyCapsule_GetPointer(capsule, kName));
    if (!block) return;
    auto **items = static_cast<PyObject **>(block->data);
    // Py_XDECREF skips NULL slots, so a block whose items were only partly set is still freed
    // without fault.
    for (size_t i = 0; i < block->items; ++i) Py_XDECREF(items[i]);
    munmap(block->data, block->bytes);
    delete block;
}

}  // namespace

pybind11::array ObjectBlock(size_t count, size_t rows) {
    size_t items = count * rows;
    // Catches a product that wrapped around. rows == 0 skips the division, so count 3 with rows 0
    // gives 0 items.
    if (rows != 0 && items / rows != count) throw std::bad_alloc();
    // Rounds up to whole 4096-byte pages, with room for at least one pointer so mmap never gets
    // length 0. For example, 1000 items of 8 bytes is 8000 bytes, which becomes 8192.
    size_t bytes = (std::max<size_t>(items, 1) * sizeof(PyObject *) + 4095) & ~size_t{4095};
    // Fresh anonymous memory reads as zeros: every item starts NULL.
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    if (bytes >= kHugePage) madvise(data, bytes, MADV_HUGEPAGE);
    auto *block = new (std::nothrow) Block{data, bytes, items};
    PyObject *capsule = block ? PyCapsule_New(block, kName, Release) : nullptr;
    // If either the Block or the capsule fails, both the mapping and the Block are released, and
    // any pending Python error is cleared before bad_alloc.
    if (!capsule) {
        munmap(data, bytes);
        delete block;
        PyErr_Clear();
        throw std::bad_alloc();
    }
    // Takes over the capsule's new reference, so the array's base owns it.
    auto base = pybind11::reinterpret_steal<pybind11::object>(capsule);
    // Empty strides give C order, and `base` keeps `data` mapped.
    return pybind11::array(pybind11::dtype("O"),
                           std::vector<pybind11::ssize_t>{static_cast<pybind11::ssize_t>(count),
                                                          static_cast<pybind11::ssize_t>(rows)},
                           std::vector<pybind11::ssize_t>{}, data, base);
}

}  // namespace kelpy
