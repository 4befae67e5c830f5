#include "jobs/KX_RulerModel.h"

#include "platform/NumericLocale.h"

#include <cmath>
#include <cstdlib>

void KX_RulerModel::AddSnapLine(int16_t index, double position, uint8_t orientation) {
    m_lines.push_back(ZUI_SnapLine{orientation, index, position});
}

KX_RulerModel::Change KX_RulerModel::AddSnapLineAt(double position) {
    // Index 0 excludes no line numbered from 1, so every line counts here; the collision test runs
    // first, so a near position reports Collision even on a full ruler.
    if (IsNearSnapLine(position, 0)) {
        return Change::Collision;
    }
    if (GetLineCount() >= kMaxSnapLines) {
        return Change::Full;
    }
    AddSnapLine(static_cast<int16_t>(GetLineCount() + 1), position, LineOrientation());
    return Change::Done;
}

bool KX_RulerModel::IsNearSnapLine(double position, int exceptIndex) const {
    for (const ZUI_SnapLine& line : m_lines) {
        if (line.Index != exceptIndex && std::fabs(line.Position - position) <= m_snapWidth) {
            return true;
        }
    }
    return false;
}

double KX_RulerModel::GetSnapLineNear(double c) const {
    double found = -1.0;
    const double half = m_snapWidth * 0.5;
    for (const ZUI_SnapLine& line : m_lines) {
        // Only this ruler's orientation counts, in a window half as wide as the other searches; a
        // later match overwrites an earlier one, so the last line in list order wins.
        if (line.Orientation == LineOrientation() && line.Position - half <= c &&
            c <= line.Position + half) {
            found = line.Position;
        }
    }
    return found;
}

int KX_RulerModel::FindSnapLineAt(double position) const {
    for (const ZUI_SnapLine& line : m_lines) {
        if (std::fabs(line.Position - position) <= m_snapWidth) {
            return line.Index;
        }
    }
    return 0;
}

ZUI_SnapLine* KX_RulerModel::Find(int index) {
    for (ZUI_SnapLine& line : m_lines) {
        if (line.Index == index) {
            return &line;
        }
    }
    return nullptr;
}

KX_RulerModel::Change KX_RulerModel::MoveSnapLine(int index, double position) {
    ZUI_SnapLine* line = Find(index);
    if (line == nullptr) {
        return Change::NotFound;
    }
    // The moved line itself is excluded, so a move by less than the capture width is allowed.
    if (IsNearSnapLine(position, index)) {
        return Change::Collision;
    }
    line->Position = position;
    return Change::Done;
}

KX_RulerModel::Change KX_RulerModel::DeleteSnapLine(int index) {
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->Index == index) {
            m_lines.erase(it);
            RenumberSnapLines();
            return Change::Done;
        }
    }
    return Change::NotFound;
}

void KX_RulerModel::RenumberSnapLines() {
    int16_t n = 0;
    for (ZUI_SnapLine& line : m_lines) {
        line.Index = ++n;
    }
}

double KX_RulerModel::ToDialogValue(double positionUm, bool inch) {
    // Three decimals through the text form, as the dialog shows them.
    const std::string text =
        platform::FormatDecimal("%.3f", positionUm / (inch ? kUmPerInch : kUmPerMm));
    // The rounding happens in the text: 12345.6 um shown in mm is formatted as "12.346" and parsed
    // back as 12.346.
    return platform::ParseDecimal(text.c_str());
}

double KX_RulerModel::FromDialogValue(double value, bool inch) {
    return value * (inch ? kUmPerInch : kUmPerMm);
}
