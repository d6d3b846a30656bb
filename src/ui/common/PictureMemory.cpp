#include "ui/common/PictureMemory.h"

#include <algorithm>
#include <vector>

namespace PictureMemory {

namespace {

struct Component {
    int horizontal = 1; // sampling factors
    int vertical = 1;
};

struct Frame {
    bool found = false;
    bool progressive = false;
    int width = 0;
    int height = 0;
    std::vector<Component> components;
};

int Byte(const QByteArray& bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// The frame header (SOFn) of a JPEG, read from the markers before the first scan.
Frame ReadFrame(const QByteArray& bytes)
{
    Frame frame;
    if (bytes.size() < 4 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8)
        return frame;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (Byte(bytes, at) != 0xFF)
            return frame;
        const int marker = Byte(bytes, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the first scan or the end: no frame before
            return frame;
        const int length = (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3);
        // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (at + 10 > bytes.size())
                return frame;
            frame.progressive =
                marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frame.height = (Byte(bytes, at + 5) << 8) | Byte(bytes, at + 6);
            frame.width = (Byte(bytes, at + 7) << 8) | Byte(bytes, at + 8);
            const int count = Byte(bytes, at + 9);
            for (qsizetype i = 0; i < count && at + 12 + 3 * i <= bytes.size(); ++i) {
                const int sampling = Byte(bytes, at + 11 + 3 * i);
                frame.components.push_back(
                    {std::max(1, sampling >> 4), std::max(1, sampling & 0x0F)});
            }
            frame.found = !frame.components.empty();
            return frame;
        }
        at += 2 + length;
    }
    return frame;
}

std::int64_t Blocks(std::int64_t pixels, int factor, int largest)
{
    const std::int64_t sampled = (pixels * factor + largest - 1) / largest;
    return (sampled + 7) / 8;
}

} // namespace

std::int64_t JpegCoefficients(const QByteArray& bytes)
{
    const Frame frame = ReadFrame(bytes);
    if (!frame.found)
        return 0;
    // Inside the picture data FF is always followed by 00 or a restart marker, so every
    // FF DA is a scan of its own.
    const bool severalScans = frame.progressive || bytes.count(QByteArrayView("\xFF\xDA", 2)) > 1;
    if (!severalScans)
        return 0;
    int widest = 1;
    int tallest = 1;
    for (const Component& component : frame.components) {
        widest = std::max(widest, component.horizontal);
        tallest = std::max(tallest, component.vertical);
    }
    std::int64_t total = 0;
    for (const Component& component : frame.components)
        total += Blocks(frame.width, component.horizontal, widest) *
                 Blocks(frame.height, component.vertical, tallest) * 64 * 2;
    return total;
}

std::int64_t OfDecode(const QByteArray& bytes, const QByteArray& format, QSize decoded)
{
    const std::int64_t picture =
        decoded.isValid() ? std::int64_t(decoded.width()) * decoded.height() * 4 : 0;
    return picture + (format == "jpeg" ? JpegCoefficients(bytes) : 0);
}

} // namespace PictureMemory
