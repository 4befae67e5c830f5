#pragma once

#include "jobs/KX_JobGeometry.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <map>
#include <string>

class KX_Job;
class KX_ScaledDC;
class QFontMetrics;
class ZD_Material;

// The previews of the jobs one view shows, made on first use and dropped with their job. A
// preview is known by its job and the job's file, number and requested size, so a new job at the
// address of a deleted one never shows the old picture.
class KX_PreviewCache {
public:
    // The job's preview at `size` pixels, made now when missing; null without a data file.
    const QImage& Get(const KX_Job& job, const QSize& size);
    // Drops the previews of jobs other than those the predicate keeps.
    template <typename Keep> void Prune(Keep keep) {
        for (auto it = m_previews.begin(); it != m_previews.end();) {
            it = keep(it->first) ? std::next(it) : m_previews.erase(it);
        }
    }
    void Clear() { m_previews.clear(); }
    int GetCount() const { return static_cast<int>(m_previews.size()); }

private:
    struct Entry {
        std::string file;
        std::string number;
        QSize size;
        QImage image;
    };
    std::map<const KX_Job*, Entry> m_previews;
};

// How one job draws itself on the plate view and on the printout, through the scaled context.
namespace KX_JobPainter {

inline const QColor kLightGrey{0xC0, 0xC0, 0xC0};
inline const QColor kDarkRed{128, 0, 0};
// Label text starts this far right of the job's left edge.
inline constexpr int32_t kLabelIndentUm = 1000;
// Corner strokes of the WYSIWYG frame.
inline constexpr int32_t kCornerMarkUm = 5000;
// Pixel height of the label font.
inline constexpr int kLabelPixelSize = 12;
// Micrometres in an inch, for picture pixels of a resolution in dots per inch.
inline constexpr double kUmPerInch = 25400.0;
// Height of the job information text on the printout, in printer dots.
inline constexpr int32_t kInfoDots = 200;

struct Options {
    bool showNumber = false; // label with the number, else the name
    bool wysiwyg = false;    // the job's picture, else a plain frame
    QSize screen;            // previews are at most this size
    KX_PreviewCache* previews = nullptr;
    // The material whose cutting pens the contours are drawn with: the plate's; null draws
    // every pen (a job window).
    const ZD_Material* penMaterial = nullptr;
};

// Draws the job on the plate view; `clip` (micrometres) limits the frame fill when not null.
void DrawJob(const KX_Job& job, const KX_JobRect* clip, KX_ScaledDC& dc, const Options& options);
// The automatic cut line, relative to the job's corner (the caller moves the origin there).
void DrawCutLine(const KX_Job& job, KX_ScaledDC& dc, bool printing);
// The job on the printout: picture, cut line, frame and, with jobInfo, the label text.
void PrintJob(const KX_Job& job, KX_ScaledDC& dc, bool jobInfo, const std::string& numberLabel);
// The job's label: its number or its name.
QString Label(const KX_Job& job, bool showNumber);
// The label as it fits into `width` pixels: whole, or its longest beginning that fits followed by
// "…"; empty when not even one letter and "…" fit.
QString FitLabel(const QString& label, const QFontMetrics& metrics, int width);
// The part of the picture that the job occupies (its size rectangle) in the pixels of a picture
// of `dotsPerInch`, within `picture`.
QRect SizeRectPixels(const KX_Job& job, int32_t dotsPerInch, const QRect& picture);
// The picture area of the job in micrometres: the placed rectangle less the border.
KX_JobRect ImageRect(const KX_Job& job);
// The preview turned a quarter for a rotated job (as the plate shows it).
QImage TurnQuarter(const QImage& image);

} // namespace KX_JobPainter
