// k*G (sm2::MulBase, then the affine form) against OpenSSL's EC_POINT_mul on
// its own SM2 group and against the k*G of the previous build (kept here as
// the reference: complete projective additions, entries read one by one
// through AffineCondMove) for the same secret scalars; and the constant-time
// read of one affine entry from a row of 16, as k*G does it once per row (52
// rows a call): the SSE2 form and the plain-limb form of sm2/table_scan.h,
// and the read entry by entry, on the same table and positions.  Every row
// runs both sides in the same run (counter "ratio": the first side's speed
// over the second's).
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <vector>

#include "compare.h"
#include "sm2/scalar_mult.h"
#include "sm2/table_scan.h"

namespace {

namespace s = hc::sm2;
constexpr int kEntries = 16;

struct Row {
    alignas(64) s::Affine entry[kEntries];
    Row() {
        uint64_t state = 0x243F6A8885A308D3u;
        for (s::Affine& a : entry)
            for (s::Fe* fe : {&a.x, &a.y})
                for (s::Limb& limb : fe->v) {
                    state = state * 6364136223846793005u + 1442695040888963407u;
                    limb = static_cast<s::Limb>(state >> 11);
                }
    }
};

// A reader of the row at the positions 0..16 in turn.
template <typename Read>
auto Reader(const Row& row, Read read) {
    return [&row, read, position = s::Limb{0}]() mutable {
        s::Affine chosen;
        read(chosen, row, position);
        benchmark::DoNotOptimize(chosen);
        position = position == kEntries ? 0 : position + 1;
    };
}

// Scalars below n from a fixed seed, as limbs and as OpenSSL numbers.
struct Scalars {
    static constexpr int kCount = 16;
    s::Sc limbs[kCount];
    BIGNUM* bn[kCount];
    Scalars() {
        uint64_t state = 0x13198A2E03707344u;
        for (int i = 0; i < kCount; ++i) {
            uint8_t bytes[32];
            for (uint8_t& b : bytes) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                b = static_cast<uint8_t>(state >> 56);
            }
            bytes[0] &= 0x7F;  // below n
            s::LimbsFromBytes(limbs[i], bytes);
            bn[i] = BN_bin2bn(bytes, 32, nullptr);
        }
    }
    ~Scalars() {
        for (BIGNUM* b : bn) BN_free(b);
    }
};

// The previous k*G: the same signed five-bit digits over the same table of
// j * 32^i G, every row added with the complete projective addition.
class CompleteBaseMult {
  public:
    static constexpr int kRows = 52;
    CompleteBaseMult() {
        s::Point rowBase;
        s::PointFromAffine(rowBase, s::kBasePoint);
        for (auto& row : entry_) {
            s::Point multiple = rowBase;
            for (s::Affine& e : row) {
                s::PointToAffine(e, multiple);
                s::PointAdd(multiple, multiple, rowBase);
            }
            for (int j = kEntries + 1; j < 32; ++j) s::PointAdd(multiple, multiple, rowBase);
            rowBase = multiple;
        }
    }
    void Mul(s::Point& r, const s::Sc& k) const {
        s::PointSetInfinity(r);
        s::Limb carry = 0;
        for (int i = 0; i < kRows; ++i) {
            const s::Limb w = Window(k, i) + carry;
            carry = (w + 15) >> 5;
            const s::Limb negative = s::MaskFromBit<s::Limb>(carry);
            const s::Limb magnitude = static_cast<s::Limb>((w & ~negative) | ((32 - w) & negative));
            s::Affine chosen{};
            for (int j = 0; j < kEntries; ++j)
                s::AffineCondMove(chosen, entry_[i][j],
                                  s::SmallEqualMask(magnitude, static_cast<s::Limb>(j) + 1));
            s::Fe minusY;
            s::FeSub(minusY, s::Fe{}, chosen.y);
            s::CondMove(chosen.y, minusY, negative);
            s::Point sum;
            s::PointAddAffine(sum, r, chosen);
            s::PointCondMove(r, sum, static_cast<s::Limb>(~s::SmallEqualMask(magnitude, 0)));
        }
    }

  private:
    static s::Limb Window(const s::Sc& k, int i) {
        constexpr int kBits = s::Limbs<s::Limb>::kBits;
        const int pos = 5 * i, limb = pos / kBits, shift = pos % kBits;
        s::Limb w = limb < s::Limbs<s::Limb>::kCount ? static_cast<s::Limb>(k.v[limb] >> shift) : 0;
        if (shift > kBits - 5 && limb + 1 < s::Limbs<s::Limb>::kCount)
            w = static_cast<s::Limb>(w | k.v[limb + 1] << (kBits - shift));
        return w & 31;
    }
    s::Affine entry_[kRows][kEntries];
};

void BM_MulBaseOverComplete(benchmark::State& state) {
    const Scalars scalars;
    const CompleteBaseMult complete;
    for (const s::Sc& k : scalars.limbs) {
        s::Point p, q;
        s::Affine a, b;
        s::MulBase(p, k);
        complete.Mul(q, k);
        s::PointToAffine(a, p);
        s::PointToAffine(b, q);
        if (s::EqualMask(a.x, b.x) == 0 || s::EqualMask(a.y, b.y) == 0) {
            state.SkipWithError("the two k*G disagree");
            return;
        }
    }
    int next = 0, nextRef = 0;
    auto ours = [&] {
        s::Point p;
        s::MulBase(p, scalars.limbs[next]);
        benchmark::DoNotOptimize(p);
        next = (next + 1) % Scalars::kCount;
    };
    auto reference = [&] {
        s::Point p;
        complete.Mul(p, scalars.limbs[nextRef]);
        benchmark::DoNotOptimize(p);
        nextRef = (nextRef + 1) % Scalars::kCount;
    };
    hcbench::Compare(state, ours, reference, 0);
}
HC_COMPARE(BM_MulBaseOverComplete);

void BM_MulBaseOverOpenSsl(benchmark::State& state) {
    const Scalars scalars;
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    EC_POINT* point = EC_POINT_new(group);
    BN_CTX* ctx = BN_CTX_new();
    int next = 0, nextRef = 0;
    auto ours = [&] {
        s::Point p;
        s::Affine a;
        s::MulBase(p, scalars.limbs[next]);
        s::PointToAffine(a, p);
        benchmark::DoNotOptimize(a);
        next = (next + 1) % Scalars::kCount;
    };
    auto reference = [&] {
        EC_POINT_mul(group, point, scalars.bn[nextRef], nullptr, nullptr, ctx);
        EC_POINT_make_affine(group, point, ctx);
        benchmark::DoNotOptimize(point);
        nextRef = (nextRef + 1) % Scalars::kCount;
    };
    hcbench::Compare(state, ours, reference, 0);
    BN_CTX_free(ctx);
    EC_POINT_free(point);
    EC_GROUP_free(group);
}
HC_COMPARE(BM_MulBaseOverOpenSsl);

void Portable(s::Affine& r, const Row& row, s::Limb position) {
    s::AffineScanPortable(r, row.entry, kEntries, position);
}
void ByCondMove(s::Affine& r, const Row& row, s::Limb position) {
    r = s::Affine{};
    for (int j = 0; j < kEntries; ++j)
        s::AffineCondMove(r, row.entry[j],
                          s::SmallEqualMask(position, static_cast<s::Limb>(j) + 1));
}

void BM_ScanPortableOverCondMove(benchmark::State& state) {
    const Row row;
    hcbench::Compare(state, Reader(row, Portable), Reader(row, ByCondMove), 0);
}
HC_COMPARE(BM_ScanPortableOverCondMove);

#if defined(HC_SM2_SCAN_SSE2)
void Sse2(s::Affine& r, const Row& row, s::Limb position) {
    s::AffineScanSse2(r, row.entry, kEntries, position);
}
void BM_ScanSse2OverPortable(benchmark::State& state) {
    const Row row;
    hcbench::Compare(state, Reader(row, Sse2), Reader(row, Portable), 0);
}
void BM_ScanSse2OverCondMove(benchmark::State& state) {
    const Row row;
    hcbench::Compare(state, Reader(row, Sse2), Reader(row, ByCondMove), 0);
}
HC_COMPARE(BM_ScanSse2OverPortable);
HC_COMPARE(BM_ScanSse2OverCondMove);
#endif

}  // namespace
