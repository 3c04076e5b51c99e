// Draws the console's window icon and writes it as a Windows icon file with
// two 24 by 24 images: 256 colours (8 bits a pixel, with a palette and a
// transparency mask) and 32 bits (true colour with alpha).
//
// Usage: tk52_make_icon OUTPUT.ico
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "IconArt.h"

namespace {

constexpr int kSize = 24;

QImage DrawIcon() {
    return tk52::art::DrawTk52Icon(kSize);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// BITMAPINFOHEADER of an icon image: the height counts the colour rows and
// the mask rows together.
void PutHeader(std::vector<std::uint8_t>& out, int bits, std::uint32_t imageBytes, int colours) {
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, 2 * kSize);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);  // no compression
    Put32(out, imageBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(colours));
    Put32(out, 0);
}

// The AND mask, bottom row first: 1 marks a transparent pixel. Rows are
// padded to 32 bits.
void PutMask(std::vector<std::uint8_t>& out, const QImage& argb) {
    const int rowBytes = ((kSize + 31) / 32) * 4;
    for (int y = kSize - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes), 0);
        for (int x = 0; x < kSize; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128)
                row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
}

std::vector<std::uint8_t> Image8(const QImage& argb) {
    // The palette image: opaque colours, quantised to at most 256 entries.
    QImage opaque(kSize, kSize, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, argb);
    }
    const QImage idx = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> table = idx.colorTable();
    table.resize(256, qRgb(0, 0, 0));

    std::vector<std::uint8_t> out;
    const std::uint32_t pixelBytes = kSize * kSize + kSize * 4;  // 24-byte rows need no padding
    PutHeader(out, 8, pixelBytes, 256);
    for (QRgb c : table) {
        out.push_back(static_cast<std::uint8_t>(qBlue(c)));
        out.push_back(static_cast<std::uint8_t>(qGreen(c)));
        out.push_back(static_cast<std::uint8_t>(qRed(c)));
        out.push_back(0);
    }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x)
            out.push_back(static_cast<std::uint8_t>(idx.pixelIndex(x, y)));
    PutMask(out, argb);
    return out;
}

std::vector<std::uint8_t> Image32(const QImage& argb) {
    std::vector<std::uint8_t> out;
    const std::uint32_t pixelBytes = kSize * kSize * 4 + kSize * 4;
    PutHeader(out, 32, pixelBytes, 0);
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            const QRgb c = argb.pixel(x, y);  // not premultiplied
            out.push_back(static_cast<std::uint8_t>(qBlue(c)));
            out.push_back(static_cast<std::uint8_t>(qGreen(c)));
            out.push_back(static_cast<std::uint8_t>(qRed(c)));
            out.push_back(static_cast<std::uint8_t>(qAlpha(c)));
        }
    PutMask(out, argb);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const QImage icon = DrawIcon();
    const std::vector<std::vector<std::uint8_t>> images = {Image8(icon), Image32(icon)};
    const int bits[] = {8, 32};

    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);  // icon
    Put16(file, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(kSize);
        file.push_back(kSize);
        file.push_back(0);  // 256 colours or more
        file.push_back(0);
        Put16(file, 1);
        Put16(file, static_cast<std::uint32_t>(bits[i]));
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& img : images) file.insert(file.end(), img.begin(), img.end());

    const std::string path = argv[1];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return 1;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
