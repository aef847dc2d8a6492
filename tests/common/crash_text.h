// crash_text.h: how a child that dies of a segmentation fault is reported.
// Under AddressSanitizer the sanitizer catches the fault, prints its report
// and exits with status 1, so the child ends by an exit of its own.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr const char *segmentationFaultDeath = "exit status 1";
#else
constexpr const char *segmentationFaultDeath = "signal 11 (Segmentation fault)";
#endif
