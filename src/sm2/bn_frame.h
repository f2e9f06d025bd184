// A BN_CTX_start / BN_CTX_end frame for the temporaries of one computation.
#pragma once

#include <openssl/bn.h>

namespace hc {

class BnFrame {
  public:
    explicit BnFrame(BN_CTX* ctx) : ctx_(ctx) { BN_CTX_start(ctx_); }
    ~BnFrame() { BN_CTX_end(ctx_); }
    BnFrame(const BnFrame&) = delete;
    BnFrame& operator=(const BnFrame&) = delete;
    // A temporary from the frame, or null when allocation failed (and every
    // later call then fails too, so one check of the last one is enough).
    BIGNUM* Get() { return BN_CTX_get(ctx_); }

  private:
    BN_CTX* ctx_;
};

}  // namespace hc
