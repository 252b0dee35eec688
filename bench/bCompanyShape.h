#pragma once
// The shape of a large company's documents as the books of a real one have it, for the benchmarks
// that fill a company of tens of thousands of invoices: the documents are not entered in date order,
// and a few partners have many of them.
//
// Of the documents entered, in the order of their ids (n over two years):
// - 60 % are entered on their day or a few days later by one of several workstations;
// - 25 % come from a back office's import, in blocks of 500 entered at once, dated over the quarter
//   before the block;
// - 15 % are corrections and late documents, entered two to ten months after their day.
// Of the partners, the first 30 have 1 % of the documents each; the others share the rest evenly.

#include <QtGlobal>
#include <algorithm>
#include <cstdint>

// A fixed pseudo-random number of the document and the draw, in [0, 1): every run fills the same
// company.
inline double BenchShapeDraw(int document, int draw)
{
    std::uint64_t x =
        std::uint64_t(document) * 0x9E3779B97F4A7C15ull + std::uint64_t(draw) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return double(x >> 11) / double(1ull << 53);
}

// The day (0 to days - 1) of document i (1 to n), entered in the order of i over the days.
inline int BenchShapeDay(int i, int n, int days = 730)
{
    const double entered = double(i) * days / n;
    const double kind = BenchShapeDraw(i, 1);
    double day = entered;
    if (kind < 0.60) {
        day = entered - 4 * BenchShapeDraw(i, 2);
    } else if (kind < 0.85) {
        // The block's import is entered when its last document is due; its documents are the quarter's.
        const int block = (i - 1) / 500;
        const double blockEntered = double(std::min(n, (block + 1) * 500)) * days / n;
        day = blockEntered - 90 * BenchShapeDraw(i, 2);
    } else {
        day = entered - 60 - 240 * BenchShapeDraw(i, 2);
    }
    return std::clamp(int(day), 0, days - 1);
}

// The partner (0 to partners - 1) of document i: the first 30 of them have 1 % of the documents
// each, the others share the rest.
inline int BenchShapePartner(int i, int partners)
{
    const double draw = BenchShapeDraw(i, 3);
    if (draw < 0.30)
        return std::min(partners - 1, int(draw * 100));
    return 30 + int(BenchShapeDraw(i, 4) * (partners - 30)) % (partners - 30);
}
