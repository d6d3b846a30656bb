#include "ui/captions/DominantColour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace DominantColour {

namespace {

// A box whose colours lie within this many steps on every channel reads as one colour and
// is not cut further; a gradient is cut into pieces of about this width.
constexpr int kOneColourSpan = 32;
// Enough pieces for a busy photograph; each cut sorts at most 4096 pixels.
constexpr int kMaxBoxes = 32;

struct Pixel {
    std::array<int, 3> rgb;
    int weight; // the pixel's alpha, 1 to 255
};

// A run of the pixel list: the cut sorts each box's pixels in place and splits the run.
struct Box {
    std::size_t begin;
    std::size_t end;
    int channel = 0; // the channel of the widest span
    int span = 0;
};

void Measure(const std::vector<Pixel>& pixels, Box& box)
{
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], pixels[i].rgb[c]);
            high[c] = std::max(high[c], pixels[i].rgb[c]);
        }
    box.span = -1;
    for (int c = 0; c < 3; ++c)
        if (high[c] - low[c] > box.span) {
            box.span = high[c] - low[c];
            box.channel = c;
        }
}

// Cuts the box along its widest channel where the weight is halved, moved to the nearest
// change of value, so that pixels of one colour never end up in two boxes: a picture of 70 %
// red and 30 % blue is cut into its red and its blue, not into 50 % red and a mixed rest.
std::size_t CutPoint(std::vector<Pixel>& pixels, const Box& box)
{
    const int c = box.channel;
    std::sort(pixels.begin() + std::ptrdiff_t(box.begin), pixels.begin() + std::ptrdiff_t(box.end),
              [c](const Pixel& a, const Pixel& b) { return a.rgb[c] < b.rgb[c]; });
    long long total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i)
        total += pixels[i].weight;
    long long sum = 0;
    std::size_t median = box.begin;
    while (median + 1 < box.end && (sum += pixels[median].weight) * 2 < total)
        ++median;
    const int value = pixels[median].rgb[c];
    std::size_t first = median; // the first pixel of that value
    while (first > box.begin && pixels[first - 1].rgb[c] == value)
        --first;
    std::size_t after = median; // the first pixel past that value
    while (after < box.end && pixels[after].rgb[c] == value)
        ++after;
    // The span is not zero, so at least one of the two lies inside the box.
    if (first == box.begin)
        return after;
    if (after == box.end)
        return first;
    return median - first <= after - median ? first : after;
}

} // namespace

std::optional<TColourValue> Of(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    QImage copy = picture;
    if (copy.width() > kSide || copy.height() > kSide) {
        // At least a pixel across: a picture of 10,000 x 1 fitted would be 64 x 0.
        const QSize fitted =
            copy.size().scaled(kSide, kSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        copy = copy.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    copy = copy.convertToFormat(QImage::Format_ARGB32);

    std::vector<Pixel> pixels;
    pixels.reserve(std::size_t(copy.width()) * std::size_t(copy.height()));
    for (int y = 0; y < copy.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            if (const int alpha = qAlpha(line[x]); alpha > 0)
                pixels.push_back({{qRed(line[x]), qGreen(line[x]), qBlue(line[x])}, alpha});
    }
    if (pixels.empty())
        return std::nullopt;

    std::vector<Box> boxes{{0, pixels.size()}};
    Measure(pixels, boxes.front());
    while (int(boxes.size()) < kMaxBoxes) {
        const auto widest = std::max_element(
            boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.span < b.span; });
        if (widest->span <= kOneColourSpan)
            break;
        const std::size_t cut = CutPoint(pixels, *widest);
        Box upper{cut, widest->end};
        widest->end = cut;
        Measure(pixels, *widest);
        Measure(pixels, upper);
        boxes.push_back(upper);
    }

    // The heaviest box wins (the first of equals), and its weighted mean is the colour.
    long long heaviestWeight = -1;
    std::array<long long, 3> sums{};
    for (const Box& box : boxes) {
        long long weight = 0;
        std::array<long long, 3> boxSums{};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            weight += pixels[i].weight;
            for (int c = 0; c < 3; ++c)
                boxSums[c] += (long long)pixels[i].rgb[c] * pixels[i].weight;
        }
        if (weight > heaviestWeight) {
            heaviestWeight = weight;
            sums = boxSums;
        }
    }
    const auto mean = [&](int c) {
        return uint32_t((sums[c] + heaviestWeight / 2) / heaviestWeight);
    };
    return MakeColourValue(mean(0), mean(1), mean(2));
}

} // namespace DominantColour
