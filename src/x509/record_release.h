// SPDX-License-Identifier: Apache-2.0
// Releasing what the parser allocated for one x509_cert record.
#pragma once

#include "hostcrypt/x509.h"

namespace hc::x509 {

// Frees the raw copy, the linked name records and the number limbs of one
// record (not the record, not its successors) and zeroes all its bytes.
void ReleaseRecord(x509_cert& record);

}  // namespace hc::x509
