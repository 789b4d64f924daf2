// Object arrays of a frame's length in memory marked for transparent huge
// pages: numpy zero-fills object arrays with 4 KiB pages, one fault each,
// which costs more than filling them where page faults are costly.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>

namespace kelpy {

// A (count, rows) array of objects, every item NULL until set; the array's
// base releases the items and the memory when the last view of it goes.
// Only code that sets every item (None for nothing) may hand it to Python.
pybind11::array ObjectBlock(size_t count, size_t rows);

}  // namespace kelpy
