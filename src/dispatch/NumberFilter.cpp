#include "NumberFilter.h"

#include <algorithm>

namespace {

// At least 8 bits a number (about 2 % of false "maybe"), at most 2^23 bits (1 MB): past a
// million numbers the false "maybe" grow, a "no" stays true.
constexpr quint64 MinFilterBits = 1 << 13;
constexpr quint64 MaxFilterBits = 1 << 23;
constexpr int FilterHashes = 4;

quint64 mixed(quint64 x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

template <typename F> void forEachBit(quint64 numero, quint64 mask, F f) {
    const quint64 h = mixed(numero);
    const quint64 step = (h >> 32) | 1;
    for (int i = 0; i < FilterHashes; ++i)
        f((h + i * step) & mask);
}

} // namespace

NumberFilter::NumberFilter(qint64 expected) {
    quint64 bits = MinFilterBits;
    while (bits < MaxFilterBits && bits < 8 * quint64(std::max<qint64>(expected, 0)))
        bits *= 2;
    m_bits.resize(bits / 64);
    m_mask = bits - 1;
}

void NumberFilter::add(quint64 numero) {
    forEachBit(numero, m_mask,
               [this](quint64 bit) { m_bits[bit / 64] |= quint64(1) << (bit % 64); });
}

bool NumberFilter::mayHave(quint64 numero) const {
    bool all = true;
    forEachBit(numero, m_mask,
               [&](quint64 bit) { all = all && (m_bits[bit / 64] >> (bit % 64)) & 1; });
    return all;
}
