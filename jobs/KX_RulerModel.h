#pragma once

#include <cstdint>
#include <vector>

// A guide line across the plate to which dragged jobs snap. Orientation 0 is a vertical line
// (a position on x, held by the top ruler), 1 a horizontal line (a position on y, held by the
// left ruler). Index is the line's 1-based place in its ruler's list. Lines are values.
struct ZUI_SnapLine {
    static constexpr int kSchema = 5;
    uint8_t Orientation = 0;
    int16_t Index = 0;
    double Position = 0; // micrometres from the plate's left or top edge

    friend bool operator==(const ZUI_SnapLine&, const ZUI_SnapLine&) = default;
};

using KX_SnapLineList = std::vector<ZUI_SnapLine>;

// What a ruler knows without its window: its scale and scroll offset, the snap lines it owns and
// their capture width. The ruler bar widget shows it; the plate view asks it where to snap.
// Nothing here fails by exception: the calls that may refuse say why in their result.
class KX_RulerModel {
public:
    static constexpr int kMaxSnapLines = 255;
    static constexpr int32_t kNewRulerScale = 20;
    static constexpr double kUmPerMm = 1000.0;
    static constexpr double kUmPerInch = 25400.05;
    static constexpr double kMmStepUm = 10000.0;
    // What the plate view gives a ruler as capture width on every drawing, in pixels.
    static constexpr int32_t kSnapWidthPixels = 21;

    enum class Change { Done, Collision, Full, NotFound };

    explicit KX_RulerModel(bool horizontal = true) : m_horizontal(horizontal) {}

    bool IsHorizontal() const { return m_horizontal; }
    // The orientation of the lines this ruler holds: the top ruler the vertical ones.
    uint8_t LineOrientation() const { return m_horizontal ? 0 : 1; }

    int32_t GetScale() const { return m_scale; }
    void SetScale(int32_t scale) { m_scale = scale < 1 ? 1 : scale; }
    int32_t GetOffset() const { return m_offset; }
    // Offset := Scale x the view's scroll position on this ruler's axis.
    void SetScrollPosition(int32_t pixels) { m_offset = m_scale * pixels; }
    void SetOffset(int32_t um) { m_offset = um; }
    float GetSnapWidth() const { return m_snapWidth; }
    void SetSnapWidth(float um) { m_snapWidth = um; }

    const KX_SnapLineList& GetSnapLines() const { return m_lines; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    // Appends a copy as it stands (plate files).
    void AddSnapLine(int16_t index, double position, uint8_t orientation);
    // A new line at the position: refused when another lies within SnapWidth or the ruler
    // holds kMaxSnapLines.
    Change AddSnapLineAt(double position);
    // True when a line other than exceptIndex lies within SnapWidth (bounds inclusive).
    bool IsNearSnapLine(double position, int exceptIndex) const;
    // The position of the last line within half SnapWidth of c (bounds inclusive), or -1.0.
    double GetSnapLineNear(double c) const;
    // The index of the first line within SnapWidth of the position, 0 when none.
    int FindSnapLineAt(double position) const;
    // Moves line `index`; refused when another line lies within SnapWidth of the new place.
    Change MoveSnapLine(int index, double position);
    // Removes line `index` and numbers the rest 1..n in list order.
    Change DeleteSnapLine(int index);
    void RenumberSnapLines();
    void Clear() { m_lines.clear(); }

    // The scale: a step of 10 mm (every second labelled) or of an inch (every one labelled).
    static double StepUm(bool inch) { return inch ? kUmPerInch : kMmStepUm; }
    // The position shown in the snap line dialog: mm or inch, three decimals.
    static double ToDialogValue(double positionUm, bool inch);
    static double FromDialogValue(double value, bool inch);

private:
    ZUI_SnapLine* Find(int index);

    bool m_horizontal;
    int32_t m_scale = kNewRulerScale;
    int32_t m_offset = 0;
    float m_snapWidth = 0;
    KX_SnapLineList m_lines;
};
