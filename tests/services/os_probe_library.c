/* A library for the library-loading tests: one exported answer. */
__attribute__((visibility("default"))) int KelOsProbeAnswer(void) { return PROBE_ANSWER; }
