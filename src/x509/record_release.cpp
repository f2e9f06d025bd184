// SPDX-License-Identifier: Apache-2.0
#include "x509/record_release.h"

#include <cstdlib>
#include <cstring>

namespace hc::x509 {
namespace {

void FreeNameTail(x509_name& first) {
    x509_name* n = first.next;
    while (n != nullptr) {
        x509_name* next = n->next;
        std::free(n);
        n = next;
    }
}

}  // namespace

void ReleaseRecord(x509_cert& record) {
    std::free(record.raw.p);
    FreeNameTail(record.issuer);
    FreeNameTail(record.subject);
    std::free(record.rsa.N.p);
    std::free(record.rsa.E.p);
    std::memset(&record, 0, sizeof record);
}

}  // namespace hc::x509
