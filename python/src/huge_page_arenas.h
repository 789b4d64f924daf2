// Python keeps small objects (among them the str of every masked value) in
// arenas of 1 MiB that it maps one by one; each of their 4 KiB pages is
// faulted in on first use, and where page faults are costly (virtual
// machines) making the millions of result objects of a frame spends more
// time in faults than in anything else. Arenas taken from regions marked
// for transparent huge pages fault once per 2 MiB instead.
#pragma once

namespace kelpy {

// Has the interpreter take its arenas from huge-page regions from now on,
// when the system has transparent huge pages (enabled: always or madvise)
// and the environment does not set KEL_HUGE_PAGES=0.
// Call with the GIL held; once per process is enough (later calls do
// nothing). Arenas the interpreter made before go back the way they came.
void UseHugePageArenas();

}  // namespace kelpy
