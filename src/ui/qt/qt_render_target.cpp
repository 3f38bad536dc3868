/*
 * Draws the UI's fills, outlines, ellipses, pies, lines, gradients, text and images with a
 * QPainter, and loads the pictures for them. QtImageCache resolves a file through the manager's
 * resource path, reads it with a size limit, converts it to premultiplied ARGB and keeps it under
 * a key made of the file and the mask colour. QtRenderTarget draws cached images plain, tinted,
 * tiled or as nine slices. Each drawing method that changes pen, brush, hints or opacity wraps the
 * change in save and restore, so the painter is unchanged afterwards. PushClip and PopClip keep a
 * stack of nested clip rectangles that must be popped in pairs.
 */
#include "ui/qt/qt_render_target.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>

#include "platform/log.h"
#include "profile/file_helpers.h"
#include "ui/paint_manager.h"

namespace vextar::ui {

namespace {
// 64 << 20 is 67,108,864 bytes, the 64 MiB named in the warning below.
constexpr std::size_t kMaxImageBytes = 64U << 20U;
}  // namespace

QColor ToQColor(UiColor c) {
    return QColor(ColorR(c), ColorG(c), ColorB(c), ColorA(c));
}

// UiRect's right and bottom are exclusive: a rect of 0,0,10,10 becomes a 10 by 10 QRect. FromQRect
// below gives back the same edges.
QRect ToQRect(const UiRect& rc) {
    return QRect(rc.left, rc.top, rc.Width(), rc.Height());
}

UiRect FromQRect(const QRect& rc) {
    return {rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

// The cache key separates a masked from an unmasked use of one file: "a.png" with mask 255 is kept
// as "a.png#255". A missing or unreadable file is cached too, as a null image, so later calls
// return it without reading again.
const QImage& QtImageCache::Get(const std::string& file, std::optional<UiColor> mask) {
    std::string key = file;
    if (mask) {
        key += '#';
        key += std::to_string(*mask);
    }
    auto it = images_.find(key);
    if (it != images_.end()) {
        return it->second;
    }
    // The picture may be one the user named (a skin background): a FIFO, a
    // device or a huge file in its place must not hold the window. Only a
    // regular file of a bounded size is read, without blocking.
    const std::string path = manager_.ResolveResource(file);
    QImage image;
    if (const FileText read = ReadFileChecked(path, kMaxImageBytes);
        read.status == FileReadStatus::Ok) {
        image.loadFromData(reinterpret_cast<const uchar*>(read.text.data()),
                           static_cast<int>(read.text.size()));
    } else if (read.status != FileReadStatus::Missing) {
        // A missing file is left quiet; other failures are logged, and the image stays null.
        VEXTAR_LOG_WARNING("picture %s is not read: %s", path.c_str(),
                           read.status == FileReadStatus::TooLarge ? "larger than 64 MiB"
                                                                   : read.error.message().c_str());
    }
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (mask) {
            // The comparison runs on non-premultiplied pixels, so a pixel's colour is compared as
            // stored and not scaled by its alpha.
            QImage masked = image.convertToFormat(QImage::Format_ARGB32);
            // Both sides are forced to full alpha, so a pixel matches on red, green and blue
            // alone, whatever its own alpha or the mask's alpha byte.
            const QRgb transparent = 0xFF000000U | (*mask & 0x00FFFFFFU);
            for (int y = 0; y < masked.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
                for (int x = 0; x < masked.width(); ++x) {
                    if ((line[x] | 0xFF000000U) == transparent) {
                        // A matching pixel becomes fully transparent black.
                        line[x] = 0;
                    }
                }
            }
            image = masked.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return images_.emplace(key, std::move(image)).first->second;
}

// Asks Get without a mask, so the unmasked image is loaded and cached. Null means the file could
// not be read or decoded.
std::optional<UiSize> QtImageCache::Size(const std::string& file) {
    const QImage& image = Get(file);
    if (image.isNull()) {
        return std::nullopt;
    }
    return UiSize{image.width(), image.height()};
}

QtRenderTarget::QtRenderTarget(QPainter& painter, QtImageCache& images)
    : painter_(painter), images_(images) {}

void QtRenderTarget::FillRect(const UiRect& rc, UiColor color) {
    painter_.fillRect(ToQRect(rc), ToQColor(color));
}

// A Qt pen is centred on its path, so the rectangle is inset by half the width to keep the stroke
// inside rc. For rc 0,0,10,10 with width 2, the path is 1,1 sized 8 by 8, and the stroke covers 0
// to 10.
void QtRenderTarget::DrawRect(const UiRect& rc, int width, UiColor color) {
    width = std::max(width, 1);
    painter_.save();
    painter_.setPen(QPen(ToQColor(color), width));
    painter_.setBrush(Qt::NoBrush);
    const qreal half = width / 2.0;
    painter_.drawRect(
        QRectF(rc.left + half, rc.top + half, rc.Width() - width, rc.Height() - width));
    painter_.restore();
}

void QtRenderTarget::FillEllipse(const UiRect& rc, UiColor color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQColor(color));
    painter_.drawEllipse(ToQRect(rc));
    painter_.restore();
}

void QtRenderTarget::FillPie(const UiRect& rc, float startDegrees, float sweepDegrees,
                             UiColor color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQColor(color));
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    painter_.drawPie(ToQRect(rc), static_cast<int>(-startDegrees * 16),
                     static_cast<int>(-sweepDegrees * 16));
    painter_.restore();
}

void QtRenderTarget::DrawLine(UiPoint from, UiPoint to, int width, UiColor color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(QPen(ToQColor(color), std::max(width, 1)));
    painter_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
    painter_.restore();
}

void QtRenderTarget::FillGradient(const UiRect& rc, UiColor from, UiColor to, bool vertical) {
    // A vertical gradient runs from the top edge to the bottom edge; otherwise it runs from the
    // left edge to the right edge.
    QLinearGradient gradient(rc.left, rc.top, vertical ? rc.left : rc.right,
                             vertical ? rc.bottom : rc.top);
    gradient.setColorAt(0, ToQColor(from));
    gradient.setColorAt(1, ToQColor(to));
    painter_.fillRect(ToQRect(rc), gradient);
}

void QtRenderTarget::DrawText(const UiRect& rc, std::string_view text, UiColor color,
                              const FontInfo& font, unsigned style) {
    QFont f(QString::fromStdString(font.face));
    // The size is in pixels and is held at 1 or more.
    f.setPixelSize(std::max(font.size, 1));
    f.setBold(font.bold);
    f.setUnderline(font.underline);
    f.setItalic(font.italic);
    int flags = 0;
    // Centre wins over right, and vertical centre wins over bottom, when both bits are set.
    flags |= (style & kTextCenter) != 0  ? Qt::AlignHCenter
             : (style & kTextRight) != 0 ? Qt::AlignRight
                                         : Qt::AlignLeft;
    flags |= (style & kTextVCenter) != 0  ? Qt::AlignVCenter
             : (style & kTextBottom) != 0 ? Qt::AlignBottom
                                          : Qt::AlignTop;
    // Word break wins over single line.
    if ((style & kTextWordBreak) != 0) {
        flags |= Qt::TextWordWrap;
    } else if ((style & kTextSingleLine) != 0) {
        flags |= Qt::TextSingleLine;
    }
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if ((style & kTextEndEllipsis) != 0) {
        // The text is elided to the rectangle's width, measured with the same font it is drawn
        // with.
        s = QFontMetrics(f).elidedText(s, Qt::ElideRight, rc.Width());
    }
    painter_.save();
    painter_.setFont(f);
    painter_.setPen(ToQColor(color));
    painter_.drawText(ToQRect(rc), flags, s);
    painter_.restore();
}

// Returns false only when the picture could not be loaded. An empty source or destination draws
// nothing but still returns true.
bool QtRenderTarget::DrawImage(const UiRect& rc, const ImageDescription& d) {
    const QImage& original = images_.Get(d.file, d.mask);
    if (original.isNull()) {
        return false;
    }
    QImage image = original;
    if (d.tint) {
        // The image's shape in the tint colour.
        QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter p(&tinted);
        p.drawImage(0, 0, image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), ToQColor(*d.tint));
        p.end();
        image = tinted;
    }
    // The source rectangle is clipped to the image's bounds. The destination, when given, is an
    // offset from rc's top-left corner.
    const QRect source = d.source ? ToQRect(*d.source).intersected(image.rect()) : image.rect();
    const QRect dest = d.dest ? QRect(rc.left + d.dest->left, rc.top + d.dest->top, d.dest->Width(),
                                      d.dest->Height())
                              : ToQRect(rc);
    if (source.isEmpty() || dest.isEmpty()) {
        return true;
    }
    painter_.save();
    // fade is out of 255 and scales any opacity already set: a fade of 128 draws at about half.
    painter_.setOpacity(painter_.opacity() * d.fade / 255.0);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    if (d.xTiled || d.yTiled) {
        const QImage part = image.copy(source);
        // In a tiled direction the part keeps its own size and repeats. In the other direction it
        // is stretched to the destination's size before tiling.
        const QPixmap tile = QPixmap::fromImage(part.scaled(
            d.xTiled ? part.width() : dest.width(), d.yTiled ? part.height() : dest.height()));
        painter_.drawTiledPixmap(dest, tile);
    } else if (d.corner.left == 0 && d.corner.top == 0 && d.corner.right == 0 &&
               d.corner.bottom == 0) {
        painter_.drawImage(dest, image, source);
    } else {
        // Nine slices: corners keep their size, edges stretch one way, the
        // middle both ways (left out for a hole).
        const int l = d.corner.left;
        const int t = d.corner.top;
        const int r = d.corner.right;
        const int b = d.corner.bottom;
        // QRect's right() is the last pixel, hence the +1. With a 30 by 30 source, corners of 10,
        // and a 100 by 50 destination, xs is {0,10,20,30} and xd is {0,10,90,100}, so the middle
        // column's 10 pixels stretch to 80.
        const int xs[4] = {source.left(), source.left() + l, source.right() + 1 - r,
                           source.right() + 1};
        const int ys[4] = {source.top(), source.top() + t, source.bottom() + 1 - b,
                           source.bottom() + 1};
        const int xd[4] = {dest.left(), dest.left() + l, dest.right() + 1 - r, dest.right() + 1};
        const int yd[4] = {dest.top(), dest.top() + t, dest.bottom() + 1 - b, dest.bottom() + 1};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (d.hole && row == 1 && col == 1) {
                    continue;
                }
                const QRect s(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
                const QRect o(xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]);
                // A slice with no area is skipped, such as when corners meet or overlap.
                if (s.width() > 0 && s.height() > 0 && o.width() > 0 && o.height() > 0) {
                    painter_.drawImage(o, image, s);
                }
            }
        }
    }
    painter_.restore();
    return true;
}

void QtRenderTarget::PushClip(const UiRect& rc) {
    // The save here is undone by PopClip's restore, which brings back the outer clip. A nested
    // clip is intersected with the current one, so it can only shrink.
    painter_.save();
    QRect clip = ToQRect(rc);
    if (!clips_.empty()) {
        clip = clip.intersected(clips_.back());
    }
    clips_.push_back(clip);
    painter_.setClipRect(clip);
}

void QtRenderTarget::PopClip() {
    // A pop without a push does nothing, so the painter's save count stays balanced.
    if (!clips_.empty()) {
        clips_.pop_back();
        painter_.restore();
    }
}

}  // namespace vextar::ui
