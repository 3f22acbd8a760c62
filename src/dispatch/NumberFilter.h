#pragma once

#include <QtGlobal>
#include <vector>

// A set of numbers that may say "maybe" of a number it never got, never "no" of one it got.
class NumberFilter {
public:
    // Sized for about `expected` numbers: a few in a hundred false "maybe" up to there.
    explicit NumberFilter(qint64 expected = 1 << 20);
    void add(quint64 numero);
    [[nodiscard]] bool mayHave(quint64 numero) const;

private:
    std::vector<quint64> m_bits;
    quint64 m_mask = 0;
};
