#pragma once

#include "foundation/KX_COORD.h"
#include "platform/Object.h"

#include <cstdint>

// A reference point that the operator sets on the plate (micrometres), to which jobs or the
// laser head can be moved. Owned by its plate document's marker array.
class KX_Marker : public platform::CObject {
    DECLARE_SERIAL(KX_Marker)

public:
    // The pictures of a marker (32 x 32, its pixel (9, 9) on the position).
    static constexpr int kPictureUnselected = 191;
    static constexpr int kPictureSelected = 192;
    static constexpr int kPictureHotSpot = 9;

    KX_Marker() = default;

    // x, y (micrometres, 32 bits each), then the selection as 16 bits.
    void Serialize(platform::CArchive& ar) override;

    const KX_COORD& GetPosition() const { return m_position; }
    void SetPosition(const KX_COORD& position) { m_position = position; }
    // Millimetres, each x 1000 truncated.
    void SetPositionMM(double x, double y);
    void GetPositionMM(double& x, double& y) const;
    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool on) { m_selected = on ? 1 : 0; }
    void ToggleSelected() { m_selected = m_selected != 0 ? 0 : 1; }
    int GetPicture() const { return IsSelected() ? kPictureSelected : kPictureUnselected; }

private:
    KX_COORD m_position;
    int32_t m_selected = 0;
};
