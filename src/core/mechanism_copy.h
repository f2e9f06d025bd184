// SPDX-License-Identifier: Apache-2.0
// The context record's private copy of a mechanism: the same number and
// length with its own heap copy of the parameter bytes.  CBC chaining values
// are carried between update calls inside this copy, never in the caller's.
#pragma once

#include "hostcrypt/types.h"

namespace hc {

// True when `mechanism` announces parameter bytes without a pointer to them:
// such a record cannot be copied.  Starts check this before they change
// anything.
bool ParameterMissing(const CSP_CK_MECHANISM* mechanism);

// Frees the parameter bytes of a copy and zeroes it.
void ReleaseMechanism(CSP_CK_MECHANISM* pCopy);

}  // namespace hc

// CopyMechanism and AssignMechanism keep their documented names at global scope.

// Builds a copy of `source` into `*pCopy` (a null source gives {0, null, 0}).
// CKR_OK; CKR_ARGUMENTS_BAD when `source` gives a parameter length but no
// parameter bytes; CKR_HOST_MEMORY when the parameter bytes cannot be
// allocated.  On failure *pCopy is {0, null, 0}.
CSP_RV CopyMechanism(const CSP_CK_MECHANISM* source, CSP_CK_MECHANISM* pCopy);

// Replaces `*pTarget` by a copy of `source` (null clears it): the copy is built
// first, exchanged, then the old parameter bytes are freed.  The results of
// CopyMechanism; on failure the target is unchanged.
CSP_RV AssignMechanism(CSP_CK_MECHANISM* pTarget, const CSP_CK_MECHANISM* source);
