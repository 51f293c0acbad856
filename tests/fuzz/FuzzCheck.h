// Marks a fuzz target's own code (its entry, its checks, the disks it makes): it is not
// instrumented for coverage, so that the fuzzer is steered by the branches of the code under test
// alone, and the checks cost no tracing.
#pragma once

#define KELVANE_FUZZ_CHECK __attribute__((no_sanitize("coverage")))
