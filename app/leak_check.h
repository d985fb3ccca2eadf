#pragma once
// Leaks as an exit status of their own. In the sanitizer build a run that leaked memory exits
// with kLeaked, so a script that found a leak is told apart from one whose expects failed (1) or
// that could not run (2). Elsewhere nothing is checked.

namespace app {

// The run leaked memory; the sanitizer's report is on standard error.
inline constexpr int kLeaked = 3;

// Checks for leaked memory now, once everything the run made is gone, and returns kLeaked when
// some is found, else `status`. Suppressed reports (tools/lsan.supp) do not count.
int leakCheckedStatus(int status);

}  // namespace app
