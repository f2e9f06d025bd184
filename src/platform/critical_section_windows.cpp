// SPDX-License-Identifier: Apache-2.0
// The critical section on Windows is the Win32 one itself; like the POSIX
// stand-in, its owner may enter it again.
#include <windows.h>

#include "platform/critical_section.h"

namespace hc::platform {
namespace {

CRITICAL_SECTION* Native(unsigned char* storage) {
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

}  // namespace

CriticalSection::CriticalSection() {
    static_assert(sizeof(section_) == sizeof(CRITICAL_SECTION),
                  "CriticalSection reserves exactly a CRITICAL_SECTION");
    static_assert(alignof(CRITICAL_SECTION) <= alignof(void*),
                  "CriticalSection's storage is aligned for a CRITICAL_SECTION");
    InitializeCriticalSection(Native(section_));
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Native(section_)); }

void CriticalSection::Enter() { EnterCriticalSection(Native(section_)); }

void CriticalSection::Leave() { LeaveCriticalSection(Native(section_)); }

}  // namespace hc::platform
