// Drives indexing, assignment, deletion and sprintf from arbitrary bytes: every bad subscript or
// format must end in the run time's error, never in a memory fault.

#include "numrt/Numrt.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    int next() { return at_ < size_ ? data_[at_++] : 0; }
    // small signed values around the array's extent, to hit 0, negatives and one past the end
    int subscript() { return next() % 16 - 3; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

numrt::Index pick(Bytes& in)
{
    switch (in.next() % 6) {
    case 0:
        return in.subscript();
    case 1:
        return numrt::end - (in.next() % 4);
    case 2:
        return numrt::span(in.subscript(), in.next() % 3 == 0 ? -1 : 1, in.subscript());
    case 3:
        return numrt::all;
    case 4: {
        numrt::Array mask = numrt::zeros(1, in.next() % 14);
        for (int k = 1; k <= mask.numel(); ++k)
            mask(k) = in.next() % 2;
        return mask != 0;
    }
    default:
        return numrt::row(
            {static_cast<double>(in.subscript()), static_cast<double>(in.subscript())});
    }
}

void step(numrt::Array& x, Bytes& in)
{
    switch (in.next() % 9) {
    case 0:
        x(pick(in)).get();
        break;
    case 1:
        x(pick(in), pick(in)).get();
        break;
    case 2:
        x(pick(in), pick(in), pick(in)).get();
        break;
    case 3:
        x(pick(in)) = in.next() % 2 ? numrt::Array(in.next()) : numrt::row({1, 2, 3});
        break;
    case 4:
        x(pick(in), pick(in)) = in.next() % 2 ? numrt::Array(in.next()) : numrt::column({1, 2});
        break;
    case 5:
        x(pick(in)).erase();
        break;
    case 6:
        x(pick(in), pick(in)).erase();
        break;
    case 7: {
        numrt::Array c = numrt::cell(1, 2);
        c.content(pick(in)) = x;
        const numrt::Array& cc = c;
        cc.content(pick(in));
        break;
    }
    default: {
        std::string format;
        for (int k = in.next() % 12; k > 0; --k)
            format.push_back(static_cast<char>(in.next()));
        numrt::sprintf(numrt::Array(format), x, numrt::Array("text"));
        break;
    }
    }
    // keep the array small whatever the steps did
    if (x.numel() > 4096)
        x = numrt::zeros(2, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    numrt::Array x = numrt::reshape(numrt::colon(1, 12), 3, 4);
    if (in.next() % 2)
        x = numrt::zeros(2, 2, 2);
    numrt::WarningsOff quiet;
    while (in.more()) {
        try {
            step(x, in);
        } catch (const numrt::Error&) {
            // the expected end of a bad step
        }
    }
    return 0;
}
