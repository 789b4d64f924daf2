// The benchmarks drive the framework as any host does, through the host
// helper of include/kel_host.hpp, under the short names they use.
#pragma once

#include "kel_host.hpp"

namespace kelhost {
using namespace kel::host;
using Init = kel::host::InitRequest;
}  // namespace kelhost
