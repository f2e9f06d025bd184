// SPDX-License-Identifier: Apache-2.0
// DerWriter: a small frame around mbed TLS's asn1write functions, which write
// DER backwards from the end of a buffer.  Lengths come from the write
// position itself (the writers' return values differ in what they count: the
// algorithm identifier writer includes parameters written before it), it
// remembers the first failure and wipes the buffer at the end (it may hold a
// private key).
#pragma once

#include <mbedtls/asn1write.h>
#include <mbedtls/platform_util.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

class DerWriter {
  public:
    explicit DerWriter(std::size_t capacity) : buf_(capacity), p_(buf_.data() + capacity) {}
    ~DerWriter() { mbedtls_platform_zeroize(buf_.data(), buf_.size()); }
    DerWriter(const DerWriter&) = delete;
    DerWriter& operator=(const DerWriter&) = delete;

    // Runs one mbed TLS writer: `write(&p, start)` returns a negative error
    // code on failure.
    template <typename Write>
    void Add(Write write) {
        if (ok_ && write(&p_, buf_.data()) < 0) ok_ = false;
    }

    // Length written so far: take it before the contents of a constructed
    // element, then Wrap(mark, tag) once they are written.
    std::size_t Mark() const { return Size(); }
    void Wrap(std::size_t mark, unsigned char tag) {
        const std::size_t inner = Size() - mark;
        Add([&](unsigned char** p, unsigned char* start) {
            return mbedtls_asn1_write_len(p, start, inner);
        });
        Add([&](unsigned char** p, unsigned char* start) {
            return mbedtls_asn1_write_tag(p, start, tag);
        });
    }

    bool Ok() const { return ok_; }
    const uint8_t* Data() const { return p_; }
    std::size_t Size() const { return static_cast<std::size_t>(buf_.data() + buf_.size() - p_); }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(p_, p_ + Size()); }

  private:
    std::vector<uint8_t> buf_;
    unsigned char* p_;
    bool ok_ = true;
};

}  // namespace tool
